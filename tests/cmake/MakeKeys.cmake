# Makes the keys of the database-key cases with the openssl command, as a maker would:
#   cmake -DOPENSSL=<openssl> -DDIR=<dir> -P MakeKeys.cmake
# maker.key / maker.pub.pem (Ed25519) and ec.pub.pem (a P-256 public key).
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
foreach(command
        "genpkey|-algorithm|ed25519|-out|maker.key"
        "pkey|-in|maker.key|-pubout|-out|maker.pub.pem"
        "genpkey|-algorithm|EC|-pkeyopt|ec_paramgen_curve:P-256|-out|ec.key"
        "pkey|-in|ec.key|-pubout|-out|ec.pub.pem")
  string(REPLACE "|" ";" args "${command}")
  execute_process(COMMAND "${OPENSSL}" ${args} WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE result
                  ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "openssl ${args} failed (${result}): ${err}")
  endif()
endforeach()
