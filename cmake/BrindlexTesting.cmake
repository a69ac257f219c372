# The test programs are most of the build's steps, so what each one costs
# counts about seventy times. Measured on tst_mainwindow (CPU seconds, no
# compiler cache): linking with ld.bfd 4.4, gold 2.0, lld 1.0; compiling the
# test's own source at -O2 9.4, at -O0 7.2 (the code under test keeps the
# build's flags in its libraries). Precompiled Qt headers were measured too:
# a 200 MB .gch saved 1.1 s a source but cost 14 s to build and slowed every
# small generated source, so there are none.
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
  target_compile_options(${target} PRIVATE -O0)
  target_link_options(${target} PRIVATE ${BRINDLEX_TEST_LINK_OPTIONS})
endfunction()

# brindlex_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [TIMEOUT s])
# One QtTest executable per call, run headless from its own build folder.
function(brindlex_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt5::Test testsupport ${T_LIBS})
  brindlex_test_build_options(${T_NAME})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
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
