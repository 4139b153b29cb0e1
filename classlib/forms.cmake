# Forms, controls and the timer of the class library (Win32).
target_sources(quorix_classlib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/StdCtrls.cpp ${CMAKE_CURRENT_LIST_DIR}/ComCtrls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExtCtrls.cpp ${CMAKE_CURRENT_LIST_DIR}/FileCtrl.cpp)
# The folder browser's resizable dialog needs OLE.
target_link_libraries(quorix_classlib PUBLIC ole32)
