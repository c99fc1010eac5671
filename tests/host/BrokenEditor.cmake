# plughost validate at its default level must find the rare key on which the broken editor writes
# past its buffer: the run stops there, after the seed line, without its summary.
get_filename_component(dir ${EDITOR} DIRECTORY)
get_filename_component(file ${EDITOR} NAME)
execute_process(COMMAND ${PLUGHOST} validate ${file} --seed ${SEED} WORKING_DIRECTORY ${dir}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "validate passed the broken editor:\n${out}")
endif()
if(NOT out MATCHES "^seed ${SEED}, level 5\n")
  message(FATAL_ERROR "no seed line at the start of:\n${out}")
endif()
if(NOT out MATCHES "\nPASS editor open and close [0-9]+ times\n")
  message(FATAL_ERROR "the editor did not open before the fault:\n${out}${err}")
endif()
if(out MATCHES "passed, [0-9]+ failed\n")
  message(FATAL_ERROR "the run ended normally, not at the fault:\n${out}${err}")
endif()
