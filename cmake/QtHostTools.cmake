# Qt's catalogue tools run on the build machine. A native build finds them through
# Qt's own package; a Windows cross build takes the host's (qttools5-dev-tools).
find_package(Qt5LinguistTools QUIET)
foreach(tool lrelease lupdate)
  if(NOT TARGET Qt5::${tool})
    find_program(RIGSCOUT_HOST_${tool} ${tool} PATHS /usr/lib/qt5/bin REQUIRED)
    add_executable(Qt5::${tool} IMPORTED GLOBAL)
    set_target_properties(Qt5::${tool} PROPERTIES IMPORTED_LOCATION ${RIGSCOUT_HOST_${tool}})
  endif()
endforeach()
