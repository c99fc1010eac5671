# Two programs of Pravex1Demo rendered by plughost on a fresh account: HOME is an empty folder
# and PLUGIN_FS_ROOT is unset, so the instrument finds only what every account holds and installs
# its factory bank itself. The two renders differ; without the bank every program is "Init".
#   cmake -DPLUGHOST=exe -DBUNDLE=dir -DMIDI=file -DWORK=dir -P FreshAccountRenders.cmake
foreach(var PLUGHOST BUNDLE MIDI WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
foreach(program 0 1)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=PLUGIN_FS_ROOT HOME=${WORK}/home PLUGIN_TEST_SEED=1
      ${PLUGHOST} render ${BUNDLE} --api au --program ${program} --midi ${MIDI} --seconds 0.75
      --out ${WORK}/program-${program}.wav
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "render of program ${program} failed: ${status}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/program-0.wav ${WORK}/program-1.wav
  RESULT_VARIABLE same)
if(same EQUAL 0)
  message(FATAL_ERROR "programs 0 and 1 sound the same on a fresh account")
endif()
if(NOT EXISTS ${WORK}/home/Library/Preferences/OstrumDigital/Pravex1/FactoryBankDemo.fxb)
  message(FATAL_ERROR "no factory bank installed below the fresh HOME")
endif()
