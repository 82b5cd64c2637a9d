# cmake -DTOOL=<makeclientdb> -DDB=<file> -P MakeClientDbIfMissing.cmake
# Makes the build's Client.mdb on the first build; a store that exists is never touched.
if(NOT EXISTS "${DB}")
  execute_process(COMMAND "${TOOL}" "${DB}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not make ${DB}")
  endif()
endif()
