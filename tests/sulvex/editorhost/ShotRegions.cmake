# plughost editor on Sulvex through API twice: once only waiting (before.png), once playing
# EVENTS (after.png), both in DIR; then CHECK compares the two shots by the regions in REGIONS
# (its options, space-separated). The run fails when plughost or the check does.
file(MAKE_DIRECTORY ${DIR})
file(WRITE ${DIR}/wait.events "wait 400\n")
foreach(shot before after)
  if(shot STREQUAL "before")
    set(events ${DIR}/wait.events)
  else()
    set(events ${EVENTS})
  endif()
  execute_process(COMMAND ${PLUGHOST} editor ${BUNDLE} --api ${API} --png ${DIR}/${shot}.png --events ${events}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "plughost exit status ${status}")
  endif()
endforeach()
separate_arguments(regions UNIX_COMMAND "${REGIONS}")
execute_process(COMMAND ${CHECK} ${DIR}/before.png ${DIR}/after.png ${regions}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the shots do not hold the regions")
endif()
