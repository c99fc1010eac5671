# plughost validate must fail the broken probe with a FAIL line for each of its faults (given as
# a bare .so by a relative path, from its own folder).
get_filename_component(dir ${PROBE} DIRECTORY)
get_filename_component(file ${PROBE} NAME)
execute_process(COMMAND ${PLUGHOST} validate ${file} --seed 1 WORKING_DIRECTORY ${dir}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "validate passed the broken probe:\n${out}")
endif()
foreach(fault
    "FAIL name: the name is blank"
    "FAIL effect: output differs from silence for a signal:"
    "FAIL a parameter changes the output: no parameter changes the output"
    "FAIL no allocation or lock on the render thread: [1-9][0-9]* allocations")
  if(NOT out MATCHES "${fault}")
    message(FATAL_ERROR "no line \"${fault}\" in:\n${out}${err}")
  endif()
endforeach()
if(NOT out MATCHES "\n[0-9]+ passed, [1-9][0-9]* failed\n$")
  message(FATAL_ERROR "no summary line at the end of:\n${out}")
endif()
