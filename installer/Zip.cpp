/*
 * Carries the unzip library as the program's resource "UNZIP", writes it to the temporary folder,
 * loads it, and extracts one archive entry at a time through the library's single extraction call.
 * Every function here shares the module-level path, handle, two records and call pointer.
 * InitUnzipDll must succeed before UnzipEntry; otherwise UnzipEntry answers 3. UnloadUnzipDll
 * frees the library, deletes the written file and resets the handle, the call pointer and the
 * path. The callbacks discard the library's text and answer its replace and password requests with
 * 1, leaving the buffers untouched.
 */
#include "Zip.h"

#include <vector>

#include "Forms.h"
#include "SysUtils.h"

std::string UnzipDllPath;
HMODULE UnzipDllHandle = nullptr;
USERFUNCTIONS UnzipCallbacks = {};
DCL UnzipOptions = {};
WizSingleEntryUnzipProc UnzipEntryProc = nullptr;

void InitUnzipDllPath() { UnzipDllPath.clear(); }
void FreeUnzipDllPath() { UnzipDllPath.clear(); }

namespace {
struct ZipUnit {
  // The namespace-scope object runs these at static initialisation and at exit.
  ZipUnit() { InitUnzipDllPath(); }
  ~ZipUnit() { FreeUnzipDllPath(); }
} zipUnit;
}  // namespace

bool WriteResourceToFile(const std::string& resourceName, const std::string& path) {
  HMODULE module = ModuleInstance();
  HRSRC info = FindResourceA(module, resourceName.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  DWORD size = SizeofResource(module, info);
  if (!bytes) return false;
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file we could not write must not be loaded: whatever lies there under
  // that name is not our library.
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as failure, for example 4000 bytes written of 4096.
  bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
  // The handle is closed even after a failed write, and a failed close also fails the result.
  ok = CloseHandle(file) && ok;
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}

std::string ExtractUnzipDll() {
  // The cached path keeps the file from being rewritten until UnloadUnzipDll or a failed load
  // clears it.
  if (!UnzipDllPath.empty()) return UnzipDllPath;
  char temp[MAX_PATH + 1] = {};
  // GetTempPathA answers 0 on failure, or a length above the buffer when the buffer is too small,
  // and the test below rejects both.
  DWORD n = GetTempPathA(sizeof temp, temp);
  // No temporary folder: the bare name.
  std::string path = JoinPath(n > 0 && n < sizeof temp ? std::string(temp, n) : std::string(), "unzip32.dll");
  // On failure the path stays empty, so the next call tries again.
  if (!WriteResourceToFile("UNZIP", path)) return std::string();
  UnzipDllPath = path;
  return path;
}

bool LoadUnzipDll() {
  if (UnzipDllHandle) return true;
  std::string path = ExtractUnzipDll();
  if (path.empty()) return false;
  UnzipDllHandle = LoadLibraryA(path.c_str());
  if (!UnzipDllHandle) {
    // Leave nothing behind in the temporary folder.
    DeleteFileA(path.c_str());
    // Clearing the path makes the next LoadUnzipDll write the file anew.
    UnzipDllPath.clear();
  }
  return UnzipDllHandle != nullptr;
}

void UnloadUnzipDll() {
  if (!UnzipDllHandle) return;
  FreeLibrary(UnzipDllHandle);
  UnzipDllHandle = nullptr;
  // The call pointer points into the freed module, and with it cleared UnzipEntry answers 3.
  UnzipEntryProc = nullptr;
  if (!UnzipDllPath.empty()) {
    DeleteFileA(UnzipDllPath.c_str());
    UnzipDllPath.clear();
  }
}

bool InitUnzipDll() {
  if (!LoadUnzipDll()) return false;

  UnzipCallbacks = {};
  UnzipCallbacks.print = UnzipPrintCallback;
  UnzipCallbacks.sound = nullptr;
  UnzipCallbacks.replace = UnzipReplaceCallback;
  UnzipCallbacks.password = UnzipPasswordCallback;
  UnzipCallbacks.SendApplicationMessage = UnzipMessageCallback;
  UnzipCallbacks.ServCallBk = nullptr;

  // Everything else stays 0: no prompts, no listing, no test, no
  // conversions, timestamps restored.
  UnzipOptions = {};
  UnzipOptions.StructVersID = UZ_DCL_STRUCTVER;
  UnzipOptions.fQuiet = 0;
  UnzipOptions.ncflag = 0;
  UnzipOptions.ntflag = 0;
  UnzipOptions.nvflag = 0;
  UnzipOptions.nfflag = 0;
  UnzipOptions.nzflag = 0;
  UnzipOptions.ndflag = 1;
  UnzipOptions.noflag = 1;
  UnzipOptions.naflag = 0;

  UnzipEntryProc = reinterpret_cast<WizSingleEntryUnzipProc>(
      reinterpret_cast<void*>(GetProcAddress(UnzipDllHandle, "Wiz_SingleEntryUnzip")));
  // On false the library stays loaded, and UnloadUnzipDll still frees it.
  return UnzipEntryProc != nullptr;
}

int UnzipEntry(const std::string& archive, const std::string& entryName, const std::string& folder) {
  const int kBadError = 3;  // the library's own code for "cannot run"
  if (!UnzipEntryProc) return kBadError;
  // The copies are writable NUL-ended buffers, because the record and the name list take non-const
  // char pointers.
  std::vector<char> archiveCopy(archive.begin(), archive.end());
  archiveCopy.push_back('\0');
  std::vector<char> entryCopy(entryName.begin(), entryName.end());
  entryCopy.push_back('\0');
  std::vector<char> folderCopy(folder.begin(), folder.end());
  folderCopy.push_back('\0');
  // The call receives one entry name to include and none to exclude.
  char* names[1] = {entryCopy.data()};

  UnzipOptions.lpszZipFN = archiveCopy.data();
  UnzipOptions.lpszExtractDir = folderCopy.data();
  int result = UnzipEntryProc(1, names, 0, nullptr, &UnzipOptions, &UnzipCallbacks);
  // The copies die here: the record must not keep pointers to them.
  UnzipOptions.lpszZipFN = nullptr;
  UnzipOptions.lpszExtractDir = nullptr;
  return result;
}

// Reports the whole length as handled and drops the text.
int WINAPI UnzipPrintCallback(LPSTR, unsigned long size) { return static_cast<int>(size); }

int WINAPI UnzipReplaceCallback(LPSTR, unsigned) { return 1; }

int WINAPI UnzipPasswordCallback(LPSTR, int, LPCSTR, LPCSTR) { return 1; }

void WINAPI UnzipMessageCallback(z_uint8, z_uint8, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned,
                                 char, LPCSTR, LPCSTR, unsigned long, char) {}
