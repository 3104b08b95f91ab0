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
# The checker's own code apart from where it reads the policy file, so the tests
# can link a copy that reads one of their own.
add_library(rigscout_cli_objects OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/rigscout_main.cpp ${rigscout_arguments_cpp}
                                        ${rigscout_embedded_cpp})
set(rigscout_cli_libs rigscout_common hvx_reports)
target_compile_definitions(rigscout_cli_objects PRIVATE RIGSCOUT_POLICY_FILE="${RIGSCOUT_POLICY_FILE}")
if(TARGET hvx_signature)
  list(APPEND rigscout_cli_libs hvx_signature)
  target_compile_definitions(rigscout_cli_objects PRIVATE RIGSCOUT_CHECKER_VERIFIES)
elseif(NOT RIGSCOUT_DATABASE_PUBLIC_KEY_PEM STREQUAL "")
  target_compile_definitions(rigscout_cli_objects PRIVATE RIGSCOUT_CHECKER_NEEDS_SIGNATURES)
endif()
target_link_libraries(rigscout_cli_objects PRIVATE ${rigscout_cli_libs})
set_property(GLOBAL PROPERTY RIGSCOUT_CLI_LIBS ${rigscout_cli_libs})

# The checker from those objects and a library that names its policy file.
function(rigscout_add_checker target policy_path_library)
  get_property(libs GLOBAL PROPERTY RIGSCOUT_CLI_LIBS)
  add_executable(${target} $<TARGET_OBJECTS:rigscout_cli_objects>)
  target_link_libraries(${target} PRIVATE ${libs} ${policy_path_library})
endfunction()
rigscout_add_checker(rigscout hvx_policy_path)
if(WIN32)
  rigscout_add_windows_resources(rigscout "Halvex Compatibility Check (command line)")
endif()
