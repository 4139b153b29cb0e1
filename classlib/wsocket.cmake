# The asynchronous socket (Winsock loaded at run time, never imported).
target_sources(quorix_classlib PRIVATE ${CMAKE_CURRENT_LIST_DIR}/WSocket.cpp)
