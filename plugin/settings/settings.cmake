# The stored settings and the process-wide state with the debug log: below
# the mail and the dialogs, above nothing but the class library.
add_library(quorix_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_prefs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_globals.cpp
)
target_include_directories(quorix_settings PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorix_settings PUBLIC quorix_classlib crypt32)
