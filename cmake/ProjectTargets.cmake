# Helpers that turn a folder of test, fuzz or benchmark sources into targets,
# so adding a file is all it takes to add a test binary.

# Compiles a GResource bundle described by XML into a C source in the build tree.
function(project_add_resources target xml prefix_name)
  get_filename_component(xml_dir ${xml} DIRECTORY)
  file(GLOB res_files CONFIGURE_DEPENDS ${xml_dir}/*.png ${xml_dir}/*.svg ${xml_dir}/*.css)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${prefix_name}-resources.c)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${GLIB_COMPILE_RESOURCES} --target=${out} --sourcedir=${xml_dir}
            --generate-source --c-name=${prefix_name} ${xml}
    DEPENDS ${xml} ${res_files}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# tests/test_*.cpp: one GoogleTest binary each, linked with LIBS and any
# tests/support/*.cpp helpers. Tests that need a display find DISPLAY set by
# the test command and skip cleanly without it. The files named in
# OWN_DISPLAY (without extension) run each case on an X server of its own,
# for tests that look at the screen itself, where other tests' windows
# would get in the way.
function(project_add_tests dir prefix)
  if(FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;OWN_DISPLAY" ${ARGN})
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  if(support)
    add_library(${prefix}_test_support STATIC ${support})
    target_include_directories(${prefix}_test_support PUBLIC ${dir})
    target_link_libraries(${prefix}_test_support PUBLIC ${ARG_LIBS} GTest::gtest)
    set(support_lib ${prefix}_test_support)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/test_*.cpp)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(t ${prefix}_${name})
    add_executable(${t} ${src})
    target_include_directories(${t} PRIVATE ${dir})
    target_link_libraries(${t} PRIVATE ${support_lib} ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${t} PRIVATE
      TEST_DATA_DIR="${dir}/data"
      BUILD_DIR="${PROJECT_BINARY_DIR}" SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    if(name IN_LIST ARG_OWN_DISPLAY)
      set_target_properties(${t} PROPERTIES
        CROSSCOMPILING_EMULATOR "xvfb-run;-a;-s;-screen 0 1600x1200x24 -noreset")
    endif()
    gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# fuzz/fuzz_*.cpp: libFuzzer targets, built only with FUZZ=ON. Each gets a short
# CTest run over its seed corpus in fuzz/corpus/<name>/ (new inputs go to the
# build tree, never the source tree).
function(project_add_fuzzers dir prefix)
  if(NOT FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SECONDS" "LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 8)
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz_*.cpp)
  foreach(src ${fuzzers})
    get_filename_component(name ${src} NAME_WE)
    set(t ${prefix}_${name})
    add_executable(${t} ${src})
    target_link_libraries(${t} PRIVATE ${ARG_LIBS})
    target_link_options(${t} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
    file(MAKE_DIRECTORY ${work})
    set(seeds ${dir}/corpus/${name})
    if(NOT EXISTS ${seeds})
      set(seeds "")
    endif()
    add_test(NAME ${t} COMMAND ${t} -max_total_time=${ARG_SECONDS} -seed=1
             -rss_limit_mb=2048 -max_len=65536 ${work} ${seeds})
    set_tests_properties(${t} PROPERTIES LABELS fuzz TIMEOUT 120)
  endforeach()
endfunction()

# bench/bench_*.cpp: Google Benchmark binaries. A short smoke run under CTest
# keeps them working; scripts/bench.sh runs them for real figures.
function(project_add_benchmarks dir prefix)
  if(FUZZ OR SANITIZE)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench_*.cpp)
  foreach(src ${benches})
    get_filename_component(name ${src} NAME_WE)
    set(t ${prefix}_${name})
    add_executable(${t} ${src})
    target_link_libraries(${t} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(${t} PRIVATE
      TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/${prefix}/tests/data")
    add_test(NAME ${t}_smoke COMMAND ${t} --benchmark_min_time=0.01)
    set_tests_properties(${t}_smoke PROPERTIES LABELS bench TIMEOUT 300)
  endforeach()
endfunction()

# Test cases (by their GoogleTest names) that measure a whole turn or a flood
# against the clock of another process: they run alone, so that a machine
# busy with the other tests does not stretch them past their bounds.
function(project_serial_tests)
  if(FUZZ)
    return()
  endif()
  string(MD5 id "${ARGN}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/serial-tests-${id}.cmake)
  file(WRITE ${script} "set_tests_properties(${ARGN} PROPERTIES RUN_SERIAL TRUE)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
