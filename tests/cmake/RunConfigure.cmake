# Configures the source tree in a fresh folder and judges the outcome.
#   cmake -DSOURCE=<dir> -DBINARY=<dir> -DARGS=<a|b|...> -DEXPECT=success|failure -DMATCH=<regex>
#         -P RunConfigure.cmake
# MATCH must occur in cmake's output (stdout and stderr together).
file(REMOVE_RECURSE "${BINARY}")
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" ${args}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(EXPECT STREQUAL "success" AND NOT result EQUAL 0)
  message(FATAL_ERROR "configure failed (${result}) where it should succeed:\n${text}")
elseif(EXPECT STREQUAL "failure" AND result EQUAL 0)
  message(FATAL_ERROR "configure succeeded where it should fail:\n${text}")
endif()
if(NOT text MATCHES "${MATCH}")
  message(FATAL_ERROR "configure output lacks \"${MATCH}\":\n${text}")
endif()
# The fresh folders are large; only a failing case keeps its folder for a look.
file(REMOVE_RECURSE "${BINARY}")
