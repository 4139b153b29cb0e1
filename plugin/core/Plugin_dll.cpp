// Loading the library does nothing but report success: all set-up happens
// in the host's initialise call.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
