# Forms and controls of the class library (Win32).
target_sources(quorix_classlib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/StdCtrls.cpp ${CMAKE_CURRENT_LIST_DIR}/ComCtrls.cpp)
