# The GUI program rigscoutgui. Everything but main() lives in libraries, so the
# tests, the start-up benchmark and the screenshot program link the same code.
find_package(Qt5 5.9 REQUIRED COMPONENTS Widgets)

# The command line and the language choice. Apart from the window, so the
# command-line tests run without the compiled-in catalogues.
add_library(hvx_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CommandLineParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLineParser.h)
target_link_libraries(hvx_app PUBLIC rigscout_common Qt5::Widgets hvx_logging PRIVATE rigscout_strict)

# The program's start-up, step by step, up to the window's event loop.
add_library(hvx_app_startup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GuiStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GuiStartup.h)
target_link_libraries(hvx_app_startup PUBLIC rigscout_common hvx_app hvx_ui hvx_logging hvx_deploy Qt5::Widgets
                                      PRIVATE rigscout_strict)
target_compile_definitions(hvx_app_startup PRIVATE RIGSCOUT_POLICY_FILE="${RIGSCOUT_POLICY_FILE}")

add_executable(rigscoutgui WIN32 ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(rigscoutgui PRIVATE rigscout_common rigscout_strict hvx_app_startup)
# Other modules of the process find the log worker's four C entry points among
# the program's exports (dlsym on the main program, GetProcAddress on Windows).
set_target_properties(rigscoutgui PROPERTIES ENABLE_EXPORTS ON)
if(WIN32)
  rigscout_add_windows_resources(rigscoutgui "Halvex Compatibility Check")
endif()
