# The plug-in's dialogs: the configuration dialog with the header-entry
# dialog, and the status window. The configuration form, its ids and the
# logo reach plugin/Quorix.rc through Plugin_configdlg.rc.
add_library(quorix_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_configdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_status.cpp
)
target_include_directories(quorix_dialogs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorix_dialogs PUBLIC quorix_mail quorix_settings quorix_classlib)

set(QUORIX_DIALOG_RESOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_configdlg.rc
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_configdlg_ids.h
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_logo.bmp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/Quorix.rc PROPERTIES
  OBJECT_DEPENDS "${QUORIX_DIALOG_RESOURCES}")
