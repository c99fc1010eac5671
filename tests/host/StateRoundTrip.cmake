# plughost end to end: a state saved with --state-out and loaded with --state-in renders the
# same file as the run that saved it.
function(run)
  execute_process(COMMAND ${PLUGHOST} ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "plughost ${ARGN} failed (${rc}): ${err}")
  endif()
endfunction()
run(render ${BUNDLE} --signal noise --seconds 0.25 --program 1 --param 0=0.9 --param 1=0.3
  --out ${DIR}/first.wav --state-out ${DIR}/state.bin)
run(render ${BUNDLE} --signal noise --seconds 0.25 --state-in ${DIR}/state.bin
  --out ${DIR}/second.wav)
run(render ${BUNDLE} --signal noise --seconds 0.25 --out ${DIR}/default.wav)
file(SHA256 ${DIR}/first.wav first)
file(SHA256 ${DIR}/second.wav second)
file(SHA256 ${DIR}/default.wav default)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the restored state renders differently")
endif()
if(first STREQUAL default)
  message(FATAL_ERROR "the state made no difference")
endif()
