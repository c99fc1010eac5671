# plughost editor on Sulvex with PLUGIN_FS_ROOT at a fresh folder: the script must leave the
# preset files FILES (comma-separated, relative to the preset folder) behind, and the run must end cleanly (under
# the address sanitizer: with nothing leaked). "@PRESETS@" in the script stands for the preset
# folder.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
set(ENV{PLUGIN_FS_ROOT} ${ROOT})
set(PRESETS ${ROOT}/Library/Audio/Plug-Ins/Brasque/sulvex/Presets)
configure_file(${EVENTS} ${ROOT}/script.events @ONLY)
execute_process(COMMAND ${PLUGHOST} editor ${BUNDLE} --api vst2 --png ${ROOT}/face.png --events ${ROOT}/script.events
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "plughost exit status ${status}")
endif()
string(REPLACE "," ";" files "${FILES}")
foreach(file IN LISTS files)
  set(preset ${PRESETS}/${file})
  if(NOT EXISTS ${preset})
    message(FATAL_ERROR "no ${preset}")
  endif()
  file(READ ${preset} head LIMIT 4 HEX)
  if(NOT head STREQUAL "43636e4b")
    message(FATAL_ERROR "${preset} is no preset file")
  endif()
  message("saved ${file}")
endforeach()
