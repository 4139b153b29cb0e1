# The regular-expression engine: portable, built in every preset.
add_library(quorix_regexp_lib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_regexp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_regexp_match.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_regexp_optimize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_regexp_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_regexp_starts.cpp
)
target_include_directories(quorix_regexp_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorix_regexp_lib PUBLIC quorix_classlib_core)
