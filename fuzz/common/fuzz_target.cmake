# quorix_fuzz_target(NAME SOURCES ... [LIBS ...] [OPTIONS ...]) builds one
# libFuzzer target and its two CTest tests, each run by fuzz-run in a fresh
# temporary folder, starting from the committed corpus/ alone:
#   fuzz_NAME_corpus   replays every input of corpus/ once, checking every property;
#   fuzz_NAME_explore  a few seconds of fresh inputs (dropped afterwards),
#                      tolerating the properties listed in known_failing.
# OPTIONS are libFuzzer options for both (-max_len=...). known_failing holds
# one property name a line (# starts a comment): properties that today's code
# is known to break. scripts/fuzz-long reads the same file.
include_guard(GLOBAL)

add_library(quorix_fuzz_support STATIC ${CMAKE_CURRENT_LIST_DIR}/Fuzz_check.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/Mime_parse.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/Part_checks.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/Mail_decode.cpp)
target_include_directories(quorix_fuzz_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(quorix_fuzz_support PRIVATE -fsanitize=fuzzer-no-link)

set(QUORIX_FUZZ_EXPLORE_SECONDS 3 CACHE STRING "Seconds of fresh inputs per fuzz target in the test run")

function(quorix_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;OPTIONS" ${ARGN})
  set(target quorix_${name}_fuzz)
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE quorix_fuzz_support ${ARG_LIBS})

  set(known "")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/known_failing)
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/known_failing lines)
    foreach(line ${lines})
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" line)
      if(line)
        list(APPEND known ${line})
      endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/known_failing)
  endif()
  string(REPLACE ";" "," known "${known}")

  set(run ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fuzz-run $<TARGET_FILE:${target}> ${CMAKE_CURRENT_SOURCE_DIR}/corpus
          ${CMAKE_CURRENT_BINARY_DIR})
  add_test(NAME fuzz_${name}_corpus COMMAND ${run} -runs=0 -rss_limit_mb=2048 ${ARG_OPTIONS})
  add_test(NAME fuzz_${name}_explore
    COMMAND ${run} -max_total_time=${QUORIX_FUZZ_EXPLORE_SECONDS} -timeout=10 -rss_limit_mb=2048 ${ARG_OPTIONS})
  set_tests_properties(fuzz_${name}_corpus PROPERTIES TIMEOUT 60 LABELS fuzz)
  set_tests_properties(fuzz_${name}_explore PROPERTIES TIMEOUT 60 LABELS fuzz
                       ENVIRONMENT "QUORIX_FUZZ_TOLERATE=${known}")
endfunction()
