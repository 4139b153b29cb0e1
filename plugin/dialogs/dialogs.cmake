# The plug-in's dialogs beside Plugin_configdlg.cpp: the status window. The
# configuration form, its ids and the logo reach plugin/Quorix.rc through
# Plugin_configdlg.rc.
target_sources(quorix_plugin_units PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Plugin_status.cpp)
set(QUORIX_DIALOG_RESOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_configdlg.rc
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_configdlg_ids.h
  ${CMAKE_CURRENT_LIST_DIR}/Plugin_logo.bmp)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/Quorix.rc PROPERTIES
  OBJECT_DEPENDS "${QUORIX_DIALOG_RESOURCES}")
