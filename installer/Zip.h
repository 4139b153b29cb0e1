// The unzip library the setup program carries as its resource "UNZIP":
// written to the temporary folder as "unzip32.dll", loaded from there,
// used to extract one named entry of a ZIP archive, and deleted again.
// Win32.
#pragma once

#include <windows.h>

#include <string>

#include "UnzipApi.h"

extern std::string UnzipDllPath;      // the library file this run wrote; empty when none
extern HMODULE UnzipDllHandle;        // the loaded library
extern USERFUNCTIONS UnzipCallbacks;  // filled by InitUnzipDll
extern DCL UnzipOptions;              // filled by InitUnzipDll and UnzipEntry
extern WizSingleEntryUnzipProc UnzipEntryProc;

// The unit's start and end: the path starts and ends empty.
void InitUnzipDllPath();
void FreeUnzipDllPath();

// Writes the program's RCDATA resource of that name to the file, replacing
// it; false when there is no such resource or the file was not written whole.
bool WriteResourceToFile(const std::string& resourceName, const std::string& path);
// The library file's path, written at most once per run; empty on failure.
std::string ExtractUnzipDll();
// Loads the library at most once.
bool LoadUnzipDll();
// Frees the library and deletes the file this run wrote; again does nothing.
void UnloadUnzipDll();
// Loads the library, fills the two records and finds the extraction call.
bool InitUnzipDll();
// Extracts the entry of the archive into the folder, overwriting; the
// library's result, 0 or below meaning success.
int UnzipEntry(const std::string& archive, const std::string& entryName, const std::string& folder);

int WINAPI UnzipPrintCallback(LPSTR text, unsigned long size);
int WINAPI UnzipReplaceCallback(LPSTR fileName, unsigned bufferSize);
int WINAPI UnzipPasswordCallback(LPSTR buffer, int bufferSize, LPCSTR prompt, LPCSTR entryName);
void WINAPI UnzipMessageCallback(z_uint8 ucsize, z_uint8 csize, unsigned cfactor, unsigned mo, unsigned dy,
                                 unsigned yr, unsigned hh, unsigned mm, char c, LPCSTR filename,
                                 LPCSTR methbuf, unsigned long crc, char fCrypt);
