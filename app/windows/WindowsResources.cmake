# Gives a Windows program its version information, icon and manifest (common
# controls 6, Windows 7 to 11, per-monitor DPI awareness, asInvoker).
enable_language(RC)

function(rigscout_add_windows_resources target description)
  set(RC_NAME ${target})
  set(RC_DESCRIPTION "${description}")
  set(RC_VERSION ${RIGSCOUT_TOOL_VERSION})
  set(RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(RC_MANIFEST ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/rigscout.manifest)
  set(RC_ICON ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/rigscout.ico)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${RC_MANIFEST} ${RC_ICON})
endfunction()
