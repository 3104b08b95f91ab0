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
add_executable(rigscout ${CMAKE_CURRENT_SOURCE_DIR}/rigscout_main.cpp ${rigscout_arguments_cpp} ${rigscout_embedded_cpp})
target_link_libraries(rigscout PRIVATE rigscout_common hvx_reports)
if(WIN32)
  rigscout_add_windows_resources(rigscout "Halvex Compatibility Check (command line)")
endif()
