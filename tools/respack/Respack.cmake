# respack_embed(TARGET <target> SYMBOL <name> FILES [<entry>=]<file>... [NO_COMPRESS])
#
# Packs the files into a resource blob with the respack tool at build time and compiles it into
# <target> as
#     extern const char <name>[];   extern const int32_t <name>_size;
# declared in the generated header "<name>.h", which the target (and whoever links it) can
# include. An entry is named after its file unless written as entry=file. The blob itself is
# also left beside the generated source as <name>.bin. Example:
#
#     respack_embed(TARGET sulvex_editor SYMBOL kResource
#                   FILES ${ASSETS}/Background.png dial87px.png=${GEN}/dial87.png)
#     ...
#     #include "kResource.h"
#     Arbel::Resource::SetResourcePtr(kResource, kResource_size);
function(respack_embed)
  cmake_parse_arguments(ARG "NO_COMPRESS" "TARGET;SYMBOL" "FILES" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_SYMBOL OR NOT ARG_FILES)
    message(FATAL_ERROR "respack_embed needs TARGET, SYMBOL and FILES")
  endif()
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/respack/${ARG_TARGET})
  set(blob ${outdir}/${ARG_SYMBOL}.bin)
  set(source ${outdir}/${ARG_SYMBOL}.cpp)
  set(header ${outdir}/${ARG_SYMBOL}.h)
  set(args)
  set(deps)
  foreach(item IN LISTS ARG_FILES)
    string(FIND "${item}" "=" eq)
    if(eq GREATER -1)
      string(SUBSTRING "${item}" 0 ${eq} entry)
      math(EXPR from "${eq} + 1")
      string(SUBSTRING "${item}" ${from} -1 file)
    else()
      get_filename_component(entry "${item}" NAME)
      set(file "${item}")
    endif()
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND args "${entry}=${file}")
    list(APPEND deps "${file}")
  endforeach()
  if(ARG_NO_COMPRESS)
    list(APPEND args --no-compress)
  endif()
  add_custom_command(
    OUTPUT ${blob} ${source} ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND $<TARGET_FILE:respack> --symbol ${ARG_SYMBOL} --blob ${blob} --source ${source}
            --header ${header} ${args}
    DEPENDS respack ${deps}
    COMMENT "Packing resource blob ${ARG_SYMBOL}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${source})
  get_target_property(type ${ARG_TARGET} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${ARG_TARGET} INTERFACE ${outdir})
  else()
    target_include_directories(${ARG_TARGET} PUBLIC ${outdir})
  endif()
endfunction()
