# cmake -DPROGRAM=... -P ExpectRace.cmake: runs a program that races on purpose and passes only when
# the thread sanitizer stops it with a data-race report.
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the racy fixture passed: the thread sanitizer did not stop it\n${out}${err}")
endif()
if(NOT err MATCHES "WARNING: ThreadSanitizer: data race")
  message(FATAL_ERROR "the racy fixture failed without a data-race report (exit ${result})\n${out}${err}")
endif()
message(STATUS "the thread sanitizer reported the fixture's race (exit ${result})")
