# "rigscout": the command-line checker. Same core as the window, no Qt; the
# requirements database is compiled in as a byte array.
set(rigscout_embedded_db ${PROJECT_SOURCE_DIR}/ui/resources/Compatibility.json)
set(rigscout_embedded_cpp ${CMAKE_CURRENT_BINARY_DIR}/EmbeddedDatabase.cpp)
add_custom_command(
  OUTPUT ${rigscout_embedded_cpp}
  COMMAND ${CMAKE_COMMAND} -DIN=${rigscout_embedded_db} -DOUT=${rigscout_embedded_cpp}
          -DNAME=kEmbeddedDatabase -P ${CMAKE_CURRENT_SOURCE_DIR}/EmbedFile.cmake
  DEPENDS ${rigscout_embedded_db} ${CMAKE_CURRENT_SOURCE_DIR}/EmbedFile.cmake
  COMMENT "Embedding Compatibility.json into rigscout"
  VERBATIM)

if(WIN32)
  set(rigscout_arguments_cpp ${CMAKE_CURRENT_SOURCE_DIR}/Utf8Arguments_win.cpp)
else()
  set(rigscout_arguments_cpp ${CMAKE_CURRENT_SOURCE_DIR}/Utf8Arguments_linux.cpp)
endif()
set(rigscout_cli_libs rigscout_common hvx_reports)
set(rigscout_cli_definitions)
if(TARGET hvx_signature)
  list(APPEND rigscout_cli_libs hvx_signature)
  list(APPEND rigscout_cli_definitions RIGSCOUT_CHECKER_VERIFIES)
elseif(NOT RIGSCOUT_DATABASE_PUBLIC_KEY_PEM STREQUAL "")
  list(APPEND rigscout_cli_definitions RIGSCOUT_CHECKER_NEEDS_SIGNATURES)
endif()
# Built once for every copy of the checker.
add_library(rigscout_embedded_db OBJECT ${rigscout_embedded_cpp})
set_property(GLOBAL PROPERTY RIGSCOUT_CLI_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rigscout_main.cpp ${rigscout_arguments_cpp}
                                                  $<TARGET_OBJECTS:rigscout_embedded_db>)
set_property(GLOBAL PROPERTY RIGSCOUT_CLI_LIBS ${rigscout_cli_libs})
set_property(GLOBAL PROPERTY RIGSCOUT_CLI_DEFINITIONS ${rigscout_cli_definitions})

# The checker, reading the JSON form of the machine-wide policy from `policy_file`;
# the tests build a copy that reads a file of their own.
function(rigscout_add_checker target policy_file)
  get_property(sources GLOBAL PROPERTY RIGSCOUT_CLI_SOURCES)
  get_property(libs GLOBAL PROPERTY RIGSCOUT_CLI_LIBS)
  get_property(definitions GLOBAL PROPERTY RIGSCOUT_CLI_DEFINITIONS)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${libs})
  target_compile_definitions(${target} PRIVATE ${definitions} RIGSCOUT_POLICY_FILE="${policy_file}")
endfunction()
rigscout_add_checker(rigscout ${RIGSCOUT_POLICY_FILE})
if(WIN32)
  rigscout_add_windows_resources(rigscout "Halvex Compatibility Check (command line)")
endif()
