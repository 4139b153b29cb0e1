# The plug-in core: host entry, dispatch, text exchange, the message under
# construction and its functions. The text exchange and the script queue are
# portable; the rest needs the system and sits on top of the other folders.
add_library(quorix_core_portable STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_scripts.cpp
)
target_include_directories(quorix_core_portable PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorix_core_portable PUBLIC quorix_classlib_core)

if(WIN32)
  add_library(quorix_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Plugin_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Plugin_functions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Plugin_content.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Plugin_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Plugin_address.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Plugin_values.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Plugin_send.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Plugin_statusfns.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Plugin_system.cpp
  )
  target_include_directories(quorix_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(quorix_core PUBLIC
    quorix_core_portable quorix_regexp_lib quorix_dialogs quorix_mail quorix_settings quorix_classlib)
endif()
