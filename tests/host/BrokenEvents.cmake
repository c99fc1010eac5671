# plughost validate's events group must fail each broken fixture with the FAIL line of its fault
# and end with its summary line. FIXTURE names the fixture, BUNDLE is its bundle.
if(FIXTURE STREQUAL "BrokenRamp")
  # The engine keeps the level of the ramp's last slice.
  set(fault "\nFAIL events: a scheduled fade ends at the level of its last value: parameter 0 \\(Gain\\) faded to 0 by a ramp that ends with its render still sounds [^\n]* after the fade")
elseif(FIXTURE STREQUAL "BrokenNotes")
  # The held note falls silent in the block after the flood began.
  set(fault "\nFAIL events: a note that fits sounds through a flood until its release: a note struck first in a block and held through floods of fillers peaks at [^\n]* before its release, where it peaks at [^\n]* played alone: it was cut short\n")
else()
  message(FATAL_ERROR "unknown fixture ${FIXTURE}")
endif()
execute_process(COMMAND ${PLUGHOST} validate ${BUNDLE} --group events --seed 1
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "validate passed ${FIXTURE}:\n${out}")
endif()
if(NOT out MATCHES "${fault}")
  message(FATAL_ERROR "no line matching \"${fault}\" in:\n${out}${err}")
endif()
if(NOT out MATCHES "\n[0-9]+ passed, [1-9][0-9]* failed\n$")
  message(FATAL_ERROR "no summary line at the end of:\n${out}")
endif()
