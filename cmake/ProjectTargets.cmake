# Helpers shared by every folder's CMakeLists.

# project_library(NAME DIR [DEPS ...]): a static library of the .cpp files in DIR (not recursive),
# with the project root as include root.
function(project_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;SOURCES" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
  list(APPEND srcs ${ARG_SOURCES})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
  endif()
endfunction()

# project_tests(NAME DIR [LIBS ...] [THREADS tests...]): one GoogleTest binary of the .cpp files in
# DIR. THREADS lists (as GoogleTest filters, "Suite.Name" or "Suite.*") the tests that run two
# threads at once: render beside main-thread changes, editors opened and closed while rendering,
# learning, state loads during a render. They carry the label "threads", which the
# thread-sanitizer leg runs (ctest --preset tsan-threads).
function(project_tests name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS;SOURCES;THREADS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  list(APPEND srcs ${ARG_SOURCES})
  if(NOT srcs)
    message(STATUS "${name}: no test sources yet")
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${PLUGINS_TEST_COMPILE_OPTIONS})
  if(TARGET test_pch)
    target_precompile_headers(${name} REUSE_FROM test_pch)
  endif()
  target_compile_definitions(${name} PRIVATE
    PLUGINS_BUNDLE_DIR="${PLUGINS_BUNDLE_DIR}"
    PLUGINS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PLUGINS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_THREADS)
    list(JOIN ARG_THREADS ":" threads)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${threads}"
      PROPERTIES ENVIRONMENT "PLUGIN_TEST_SEED=1")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${threads}"
      PROPERTIES ENVIRONMENT "PLUGIN_TEST_SEED=1" LABELS threads)
    set_property(GLOBAL APPEND PROPERTY PLUGINS_THREAD_TEST_BINARIES ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "PLUGIN_TEST_SEED=1")
  endif()
endfunction()

# project_command_test(NAME [STATUS N] [PASS regex] [FAIL regexes...] COMMAND command args...):
# a ctest case that runs the command (a target's name stands for its file) and checks its output
# against PASS and FAIL as CTest does, and besides fails unless the command exits with status N
# (0 by default), which CTest alone does not check once a test has a pass pattern.
function(project_command_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "STATUS;PASS" "FAIL;COMMAND")
  if(NOT ARG_COMMAND)
    message(FATAL_ERROR "project_command_test(${name}): no COMMAND")
  endif()
  if(NOT DEFINED ARG_STATUS)
    set(ARG_STATUS 0)
  endif()
  list(POP_FRONT ARG_COMMAND command)
  if(TARGET ${command})
    set(command $<TARGET_FILE:${command}>)
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DSTATUS=${ARG_STATUS}
    -P ${PROJECT_SOURCE_DIR}/cmake/ExitStatus.cmake -- ${command} ${ARG_COMMAND})
  set(fail "exit status [^\n]*, expected [0-9]+" ${ARG_FAIL})
  set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "${fail}")
  if(DEFINED ARG_PASS)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${ARG_PASS}")
  endif()
endfunction()

set(PLUGINS_BUNDLE_DIR ${PROJECT_BINARY_DIR}/bundles CACHE INTERNAL "")

# project_bundle(NAME PLIST file [SOURCES ...] [LIBS ...] [RESOURCES files...] [RESOURCE_DIRS dirs...]
#                [EXPORTS symbols...])
# Builds <bundles>/<NAME>.bundle/Contents/{Info.plist,MacOS/NAME.so,Resources/,Frameworks/libmacos.so}.
# Only the listed entry symbols are exported; static libraries' symbols stay inside.
function(project_bundle name)
  cmake_parse_arguments(ARG "" "PLIST" "SOURCES;LIBS;RESOURCES;RESOURCE_DIRS;EXPORTS;DEPENDS" ${ARGN})
  set(contents ${PLUGINS_BUNDLE_DIR}/${name}.bundle/Contents)
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} macos)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set(vscript ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  set(body "{\n  global:\n")
  foreach(sym IN LISTS ARG_EXPORTS)
    string(APPEND body "    ${sym};\n")
  endforeach()
  string(APPEND body "  local: *;\n};\n")
  file(WRITE ${vscript} "${body}")
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${contents}/MacOS
    BUILD_RPATH "$ORIGIN/../Frameworks"
    INSTALL_RPATH "$ORIGIN/../Frameworks"
    BUILD_WITH_INSTALL_RPATH ON
    LINK_DEPENDS ${vscript})
  target_link_options(${name} PRIVATE "-Wl,--version-script=${vscript}" "-Wl,--exclude-libs,ALL")
  # Every symbol a bundle uses must resolve at link time, except where the sanitizer runtime is
  # not linked into shared objects (clang links it into the executable, which exports it to the
  # bundles it loads).
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_MODULE_LINKER_FLAGS MATCHES "-fsanitize="))
    target_link_options(${name} PRIVATE "-Wl,--no-undefined")
  endif()
  # The bundle's files outside the executable are refreshed on every build (a separate target that
  # is always out of date), so that a changed picture or bank reaches the bundle even when the
  # executable itself does not relink.
  set(copies
    COMMAND ${CMAKE_COMMAND} -E make_directory ${contents}/Resources ${contents}/Frameworks
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARG_PLIST} ${contents}/Info.plist
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:macos> ${contents}/Frameworks/)
  foreach(res IN LISTS ARG_RESOURCES)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${res} ${contents}/Resources/)
  endforeach()
  foreach(dir IN LISTS ARG_RESOURCE_DIRS)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_directory ${dir} ${contents}/Resources)
  endforeach()
  add_custom_target(${name}_contents ${copies} DEPENDS ${ARG_PLIST} ${ARG_RESOURCES}
    COMMENT "Bundle contents of ${name}" VERBATIM)
  add_dependencies(${name}_contents macos)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
    add_dependencies(${name}_contents ${ARG_DEPENDS})
  endif()
  add_dependencies(${name} ${name}_contents)
  set_property(GLOBAL APPEND PROPERTY PLUGINS_ALL_BUNDLES ${name})
endfunction()

# project_fuzz_target(NAME SOURCES files... [LIBS ...] CORPUS dirs... [SEEDS seeder]): a libFuzzer
# binary fuzz_NAME (fuzz preset only) and a ctest case "fuzz.NAME" that runs it for
# PLUGINS_FUZZ_SECONDS from the seed corpus folders (new inputs go to a copy in the build tree).
# With SEEDS, the seeds project_fuzz_seeds(seeder) writes into its folder NAME come first; the
# seeder's ctest case runs before. The target writes its scratch files under FUZZ_SCRATCH_DIR.
function(project_fuzz_target name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS;CORPUS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(fuzz_${name} PRIVATE
    FUZZ_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/scratch_${name}"
    PLUGINS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus_${name})
  file(MAKE_DIRECTORY ${work})
  set(seeds)
  if(ARG_SEEDS)
    get_property(seed_dir GLOBAL PROPERTY PLUGINS_FUZZ_SEEDS_${ARG_SEEDS})
    set(seeds ${seed_dir}/${name})
  endif()
  add_test(NAME fuzz.${name} COMMAND fuzz_${name} -max_total_time=${PLUGINS_FUZZ_SECONDS}
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${work} ${seeds} ${ARG_CORPUS})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz ENVIRONMENT "PLUGIN_TEST_SEED=1")
  if(ARG_SEEDS)
    set_tests_properties(fuzz.${name} PROPERTIES FIXTURES_REQUIRED fuzz_seeds_${ARG_SEEDS})
  endif()
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers fuzz_${name})
endfunction()

# project_fuzz_seeds(NAME SOURCES files... [LIBS ...]): a program fuzz_seeds_NAME that writes seed
# inputs (real chunks and files made by the code under test) into one folder per fuzz target
# below the folder it is given, and the ctest case "fuzz.seeds.NAME" that runs it before the
# targets naming it in SEEDS.
function(project_fuzz_seeds name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_seeds_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_seeds_${name} PRIVATE ${ARG_LIBS})
  target_include_directories(fuzz_seeds_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(fuzz_seeds_${name} PRIVATE PLUGINS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/seeds_${name})
  set_property(GLOBAL PROPERTY PLUGINS_FUZZ_SEEDS_${name} ${dir})
  add_test(NAME fuzz.seeds.${name} COMMAND fuzz_seeds_${name} ${dir})
  set_tests_properties(fuzz.seeds.${name} PROPERTIES LABELS fuzz FIXTURES_SETUP fuzz_seeds_${name})
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers fuzz_seeds_${name})
endfunction()

# project_cpu_feature_tests(NAME FILTER pattern): the tests of NAME that match the gtest filter
# also run with the processor's features capped (PLUGIN_CPU_FEATURES) at SSE2 and at AVX2 with FMA,
# so that every vector form the machine has is tested; each cap's names take it as a suffix.
function(project_cpu_feature_tests name)
  cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
  foreach(cap sse2 sse2,sse3,avx2,fma)
    string(REPLACE "," "_" suffix "${cap}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${ARG_FILTER}" TEST_SUFFIX ".cpu_${suffix}"
      PROPERTIES ENVIRONMENT "PLUGIN_TEST_SEED=1" ENVIRONMENT_MODIFICATION "PLUGIN_CPU_FEATURES=set:${cap}")
  endforeach()
endfunction()
