# Copies BUNDLE into DIR with its view component renamed to another type, so that the unit names a
# view no registry holds, then runs plughost editor on the copy and checks its exit status.
get_filename_component(name ${BUNDLE} NAME)
file(REMOVE_RECURSE ${DIR}/${name})
file(COPY ${BUNDLE} DESTINATION ${DIR})
file(READ ${DIR}/${name}/Contents/Info.plist plist)
string(REPLACE "<string>auvw</string>" "<string>auvx</string>" plist "${plist}")
file(WRITE ${DIR}/${name}/Contents/Info.plist "${plist}")
execute_process(COMMAND ${PLUGHOST} editor ${DIR}/${name} --png ${DIR}/none.png
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status}, expected 1")
endif()
