# GoogleTest from Debian's sources, built with each preset's own compiler.
if(QUORIX_RUN_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

set(QUORIX_CRASH_MARK "wine: Unhandled|Unhandled exception:")

# quorix_wine_test(NAME): what every Windows test has. A crash fails it, and
# what it leaves for a look afterwards (Wine's messages from cmake/wine-run,
# the test SMTP server's folder from tests/smtpd/with_server.py) goes to
# test-logs/NAME/ in the build folder, kept only when the test fails.
function(quorix_wine_test name)
  # Wine ends a program that crashes with exit code 0 once its debugger has
  # printed the fault: without this a crash would count as a pass.
  set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "${QUORIX_CRASH_MARK}")
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "QUORIX_TEST_LOGS=${CMAKE_BINARY_DIR}/test-logs/${name}" "QUORIX_CRASH_MARK=${QUORIX_CRASH_MARK}")
endfunction()

# quorix_add_gtest(NAME SOURCES src... [LIBS lib...] [LABELS label...] [TIMEOUT s] [PARALLEL])
# One test executable is one CTest test; under win64 CTest runs it through
# the wine runner (CMAKE_CROSSCOMPILING_EMULATOR). A Windows test owns the
# WINEPREFIX it runs in (registry, desktop, windows), so each takes one of the
# test lanes of cmake/wine-lanes.json (a prefix and a display of its own)
# unless marked PARALLEL (pure computation). TIMEOUT is a few times the test's own
# time on a loaded machine, so a hang fails in minutes rather than ten.
function(quorix_add_gtest name)
  cmake_parse_arguments(T "PARALLEL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  # Screenshots (PNG, only with QUORIX_SCREENSHOTS=1) go here.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QUORIX_SHOTS=${CMAKE_BINARY_DIR}/screenshots")
  if(WIN32 AND NOT T_PARALLEL)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS wineprefix:1)
  endif()
  if(WIN32)
    quorix_wine_test(${name})
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
