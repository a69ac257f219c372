# The test programs are most of the build's steps, so what each one costs
# counts about ninety times. Measured on tst_mainwindow (CPU seconds, no
# compiler cache): linking with ld.bfd 4.4, gold 2.0, lld 1.0; compiling the
# test's own source at -O2 9.4, at -O0 7.2 (the code under test keeps the
# build's flags in its libraries). The test sources then spend most of their
# time in the Qt headers every one of them parses again; a precompiled header
# shared by all of them pays only with line-table debug information (-g1):
# with full -g it is a 290 MB file whose loading ate most of the gain.
# tst_accountrules / tst_throttle / tst_mainwindow, CPU s: -g 3.9 / 6.1 / 6.5,
# -g1 3.8 / 5.4 / 6.2, -g1 and the shared header 2.6 / 4.0 / 4.0 (it costs
# 13 s once). Line tables keep backtraces with files and lines.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld BRINDLEX_LINKER_LLD)
if(BRINDLEX_LINKER_LLD)
  set(BRINDLEX_TEST_LINK_OPTIONS -fuse-ld=lld)
else()
  check_linker_flag(CXX -fuse-ld=gold BRINDLEX_LINKER_GOLD)
  if(BRINDLEX_LINKER_GOLD)
    set(BRINDLEX_TEST_LINK_OPTIONS -fuse-ld=gold)
  endif()
endif()

# Test programs (and the helpers they start) build like this.
function(brindlex_test_build_options target)
  target_compile_options(${target} PRIVATE -O0 -g1)
  target_link_options(${target} PRIVATE ${BRINDLEX_TEST_LINK_OPTIONS})
endfunction()

# ctest -j2 starts the tests that took longest last time first; a build folder
# without that record (a fresh clone) starts them in the order they are
# declared, and the service's, declared last, then ran alone at the end (a
# 20 s tail on a 2-minute suite). These took 8 s or more; the figures only
# order the start. Set at the end of each folder's list, where the test (and
# its `_pg` twin) exists.
set(BRINDLEX_SLOW_TESTS
    service_throttle_pg:20 cli_endtoend:15 service_throttle:14 service_connections_pg:12 download_retry:11
    service_connections:9 download_transfer:8 catalogue_batchtask:8)
function(brindlex_order_slow_tests)
  foreach(slow ${BRINDLEX_SLOW_TESTS})
    string(REPLACE ":" ";" slow "${slow}")
    list(GET slow 0 name)
    list(GET slow 1 cost)
    if(TEST ${name})
      set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# brindlex_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [TIMEOUT s])
# One QtTest executable per call, run headless from its own build folder.
# The tests' moc, run by hand: tests/ builds without AUTOMOC. Every test
# source with a Q_OBJECT includes its own .moc at the end, so AUTOMOC gave
# each test program an autogen step (0.9 s: compiler predefines, a scan, then
# moc) and an empty mocs_compilation.cpp that, compiled with the shared
# precompiled header, took 2.1 s to say nothing: 86 tests, about 255 of the
# clean build's 1,200 CPU seconds. moc itself takes 0.2 s a source. A source
# that starts to include its .moc needs CMake to run again (a new source
# does anyway).
function(brindlex_test_moc target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  foreach(source ${ARGN})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE)
    file(STRINGS ${path} includes REGEX "^#include \"[^\"]+\\.moc\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" moc ${line})
      qt5_generate_moc(${path} ${dir}/${moc} TARGET ${target})
      target_sources(${target} PRIVATE ${dir}/${moc})
      target_include_directories(${target} PRIVATE ${dir})
    endforeach()
  endforeach()
endfunction()

function(brindlex_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  brindlex_test_moc(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt5::Test testsupport ${T_LIBS})
  brindlex_test_build_options(${T_NAME})
  if(TARGET brindlex_test_pch)
    target_precompile_headers(${T_NAME} REUSE_FROM brindlex_test_pch)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  get_directory_property(ordered BRINDLEX_SLOW_TESTS_ORDERED)
  if(NOT ordered)
    set_directory_properties(PROPERTIES BRINDLEX_SLOW_TESTS_ORDERED ON)
    cmake_language(DEFER CALL brindlex_order_slow_tests)
  endif()
  # A bound for a test that hangs, not a speed goal (speed is measured in
  # bench/): with several builds beside the suite (load 25 on 2 cores) the
  # main window's test took over 120 s and was cut off while passing.
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Each test has its own user configuration folder: Qt's file choosers keep
  # their last folder there, and tests running side by side must not steer
  # each other's choosers.
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox;BRINDLEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};BRINDLEX_BIN_DIR=${CMAKE_BINARY_DIR}/bin;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${T_NAME};BRINDLEX_PG_TEMPLATE=${CMAKE_BINARY_DIR}/pg-template")
endfunction()
