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
  # The event messages (deploy/EventLog.h): windmc, of the binutils beside windres, makes
  # a message table per language, UTF-16 from the UTF-8 source; the installer names
  # rigscout.exe as the event source's message file.
  get_filename_component(rigscout_windres_name ${CMAKE_RC_COMPILER} NAME)
  string(REPLACE windres windmc rigscout_windmc_name ${rigscout_windres_name})
  find_program(RIGSCOUT_WINDMC ${rigscout_windmc_name} REQUIRED)
  set(rigscout_mc ${CMAKE_CURRENT_SOURCE_DIR}/windows/Rigscout.mc)
  set(rigscout_mc_dir ${CMAKE_CURRENT_BINARY_DIR}/messages)
  add_custom_command(
    OUTPUT ${rigscout_mc_dir}/Rigscout.rc ${rigscout_mc_dir}/Rigscout.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${rigscout_mc_dir}
    COMMAND ${RIGSCOUT_WINDMC} -C 65001 -U -h ${rigscout_mc_dir} -r ${rigscout_mc_dir} ${rigscout_mc}
    DEPENDS ${rigscout_mc}
    COMMENT "Compiling the event messages of rigscout.exe"
    VERBATIM)
  target_sources(rigscout PRIVATE ${rigscout_mc_dir}/Rigscout.rc)
  # The table's .bin files are found beside the generated script.
  set_property(SOURCE ${rigscout_mc_dir}/Rigscout.rc APPEND PROPERTY COMPILE_OPTIONS -I${rigscout_mc_dir})
endif()
