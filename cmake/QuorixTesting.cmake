# GoogleTest from Debian's sources, built with each preset's own compiler.
if(QUORIX_RUN_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

set(QUORIX_CRASH_MARK "wine: Unhandled|Unhandled exception:")

# Under emulation (the 32-bit lane, scripts/vm32) everything takes many
# times longer: the Windows tests' own limits (tests/support/TimeScale.h) and
# CTest's stretch by this factor; what they wait on stays the same.
set(QUORIX_TIME_SCALE "$ENV{QUORIX_TIME_SCALE}" CACHE STRING "Factor for the Windows tests' time limits")
if(NOT QUORIX_TIME_SCALE MATCHES "^[1-9][0-9]*$")
  set(QUORIX_TIME_SCALE 1 CACHE STRING "Factor for the Windows tests' time limits" FORCE)
endif()
# The Wine loader of the build's bitness: cmake/wine-run starts programs with it.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(QUORIX_WINE_LOADER /usr/lib/wine/wine)
else()
  set(QUORIX_WINE_LOADER /usr/lib/wine/wine64)
endif()

# quorix_scale_time_limits(): the Windows tests of this folder get their
# TIMEOUT times QUORIX_TIME_SCALE once the folder is read (when their
# limits are set). quorix_wine_test calls it; a folder with tests that do
# not go through it calls it itself.
function(quorix_scale_time_limits)
  get_property(done DIRECTORY PROPERTY QUORIX_SCALED SET)
  if(NOT done)
    set_property(DIRECTORY PROPERTY QUORIX_SCALED ON)
    cmake_language(DEFER CALL quorix_scale_time_limits_now)
  endif()
endfunction()
function(quorix_scale_time_limits_now)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "QUORIX_TIME_SCALE=${QUORIX_TIME_SCALE}" "QUORIX_WINE_LOADER=${QUORIX_WINE_LOADER}")
    get_test_property(${test} TIMEOUT limit)
    if(limit AND NOT QUORIX_TIME_SCALE EQUAL 1)
      math(EXPR limit "${limit} * ${QUORIX_TIME_SCALE}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
    endif()
  endforeach()
endfunction()

# quorix_wine_test(NAME): what every Windows test has. A crash fails it, and
# what it leaves for a look afterwards (Wine's messages from cmake/wine-run,
# the test SMTP server's folder from tests/smtpd/with_server.py) goes to
# test-logs/NAME/ in the build folder, kept only when the test fails. The
# source tree's path reaches the test when it runs, in QUORIX_SOURCE_DIR
# (tests/support/TestPaths.h), never compiled in: a compile that held it
# would miss the compiler cache in every new clone.
function(quorix_wine_test name)
  # Wine ends a program that crashes with exit code 0 once its debugger has
  # printed the fault: without this a crash would count as a pass.
  set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "${QUORIX_CRASH_MARK}")
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "QUORIX_TEST_LOGS=${CMAKE_BINARY_DIR}/test-logs/${name}" "QUORIX_CRASH_MARK=${QUORIX_CRASH_MARK}"
    "QUORIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  quorix_scale_time_limits()
endfunction()

# quorix_wine_locale(TEST LOCALE): cmake/wine-run runs the test's Windows
# programs in LOCALE instead of C.UTF-8 (ja_JP.UTF-8 gives code page 932,
# pl_PL.UTF-8 gives 1250); scripts/setup makes the locales. A test run in
# one gets the name NAME_ll_CC (quorix_locale_test_name).
function(quorix_wine_locale test locale)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QUORIX_WINE_LOCALE=${locale}")
endfunction()
function(quorix_locale_test_name out name locale)
  string(REGEX REPLACE "\\..*" "" short ${locale})
  set(${out} ${name}_${short} PARENT_SCOPE)
endfunction()

# quorix_add_gtest(NAME SOURCES src... [LIBS lib...] [LABELS label...] [TIMEOUT s] [PARALLEL]
#                  [LOCALES locale...])
# One test executable is one CTest test; under win64 CTest runs it through
# the wine runner (CMAKE_CROSSCOMPILING_EMULATOR). A Windows test owns the
# WINEPREFIX it runs in (registry, desktop, windows), so each takes one of the
# test lanes of cmake/wine-lanes.json (a prefix and a display of its own)
# unless marked PARALLEL (pure computation). TIMEOUT is a few times the test's own
# time on a loaded machine, so a hang fails in minutes rather than ten. With
# LOCALES the executable is one test per locale instead, run in it.
function(quorix_add_gtest name)
  cmake_parse_arguments(T "PARALLEL" "TIMEOUT" "SOURCES;LIBS;LABELS;LOCALES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  # Screenshots (PNG, only with QUORIX_SCREENSHOTS=1) go here.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots)
  set(locales ${T_LOCALES})
  if(NOT locales)
    set(locales default)
  endif()
  foreach(locale ${locales})
    set(test ${name})
    if(T_LOCALES)
      quorix_locale_test_name(test ${name} ${locale})
    endif()
    add_test(NAME ${test} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${test} PROPERTIES TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QUORIX_SHOTS=${CMAKE_BINARY_DIR}/screenshots")
    if(T_LOCALES)
      quorix_wine_locale(${test} ${locale})
    endif()
    if(WIN32 AND NOT T_PARALLEL)
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS wineprefix:1)
    endif()
    if(WIN32)
      quorix_wine_test(${test})
    endif()
    if(T_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${T_LABELS}")
    endif()
  endforeach()
endfunction()
