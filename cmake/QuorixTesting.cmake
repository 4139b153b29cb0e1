# GoogleTest from Debian's sources, built with each preset's own compiler.
if(QUORIX_RUN_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# quorix_add_gtest(NAME SOURCES src... [LIBS lib...] [LABELS label...] [PARALLEL])
# One test executable is one CTest test; under win64 CTest runs it through
# the wine runner (CMAKE_CROSSCOMPILING_EMULATOR). Windows tests share one
# WINEPREFIX (registry, desktop, windows), so they run one at a time unless
# marked PARALLEL (pure computation).
function(quorix_add_gtest name)
  cmake_parse_arguments(T "PARALLEL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  # UI tests save their screenshots (PNG) here.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "QUORIX_SHOTS=${CMAKE_BINARY_DIR}/screenshots")
  if(WIN32 AND NOT T_PARALLEL)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wineprefix)
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
