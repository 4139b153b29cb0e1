#include "InstallerTestSupport.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

// An empty path stays empty instead of becoming a lone backslash.
std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

LRESULT CALLBACK FakeHostProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

// Drive Z: maps the Unix root, so "/home/a/b" becomes "Z:\home\a\b".
std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// QUORIX_INSTALLER_BIN is pasted as a string literal, so it must be one at compile time.
std::string BinDir() { return BuildDir() + QUORIX_INSTALLER_BIN "\\"; }
std::string FixtureDir() { return BuildDir() + "tests\\installer\\fixtures\\"; }

std::string TempDir() {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  return WithBackslash(temp);
}

// A missing path makes both IsFile and IsFolder false.
bool IsFile(const std::string& path) {
  DWORD attrs = GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string& path) {
  DWORD attrs = GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadBytes(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A missing or unreadable file gives an empty string, indistinguishable from an empty file.
  if (f == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(f);
  return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS replaces any existing file, so the file holds exactly the given bytes.
  HANDLE f =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f) << path;
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

void MakeDirs(const std::string& path) {
  int rc = SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
  // An existing folder is not an error, so MakeDirs can be repeated.
  ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_ALREADY_EXISTS) << path << ": " << rc;
}

void RemoveTree(const std::string& path) {
  std::string trimmed = path;
  // A whole backslash only: in Shift_JIS 0x5C is also the second byte of some characters.
  while (trimmed.size() > 3 && *CharPrevA(trimmed.c_str(), trimmed.c_str() + trimmed.size()) == '\\')
    trimmed.pop_back();
  DWORD attrs = GetFileAttributesA(trimmed.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return;
  // Files and reparse points are removed as single entries and never walked, so a link's target is
  // left alone; RemoveDirectoryA covers directory links, which DeleteFileA refuses.
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (!DeleteFileA(trimmed.c_str())) RemoveDirectoryA(trimmed.c_str());
    return;
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((trimmed + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      // Children go first, because RemoveDirectoryA only removes an empty folder.
      if (name != "." && name != "..") RemoveTree(trimmed + "\\" + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(trimmed.c_str());
}

void CopyOrFail(const std::string& from, const std::string& to) {
  ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from << " -> " << to << ": " << GetLastError();
}

// Creating and deleting a real file tells whether the folder takes new files. Permission bits
// alone do not, since root may bypass them.
static bool CanMakeFileIn(const std::string& folder) {
  std::string probe = WithBackslash(folder) + "probe.tmp";
  HANDLE f =
      CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  DeleteFileA(probe.c_str());
  return true;
}

void MakeReadOnly(const std::string& folder) {
  std::string unixFolder = UnixPath(folder);
  RunUnix("chmod a-w '" + unixFolder + "'");
  // chattr +i is tried only when chmod alone still lets a file be made, and the assertion then
  // checks the combined result.
  if (CanMakeFileIn(folder)) RunUnix("chattr +i '" + unixFolder + "'");
  ASSERT_FALSE(CanMakeFileIn(folder)) << folder << " still takes files";
}

void MakeWritable(const std::string& folder) {
  std::string unixFolder = UnixPath(folder);
  // The immutable flag is cleared first, since chmod on an immutable folder fails; its error is
  // discarded for folders that never had the flag.
  RunUnix("chattr -i '" + unixFolder + "' 2>/dev/null; chmod u+w '" + unixFolder + "'");
}

void SetSearchRoots(const std::string& roots) {
  // An empty list passes nullptr, which removes the variable so that the search falls back to the
  // drives; child processes inherit the process environment.
  SetEnvironmentVariableA("QUORIX_TEST_SEARCH_ROOTS", roots.empty() ? nullptr : roots.c_str());
}

void PlaceFakeFileMaker(const std::string& folder, const std::string& which) {
  MakeDirs(folder);
  CopyOrFail(FixtureDir() + "fake_fmp" + which + ".exe", folder + "FileMaker Pro.exe");
}

void CreateHklmKey(const std::string& key) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &k, nullptr))
      << key;
  RegCloseKey(k);
}

void DeleteHklmTree(const std::string& key) { SHDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str()); }

bool HklmKeyExists(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

static void WriteHklmValue(const std::string& key, const std::string& name, DWORD type, const void* data,
                           DWORD size) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &k, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), size));
  RegCloseKey(k);
}

void WriteHklmString(const std::string& key, const std::string& name, const std::string& value) {
  // The size counts the terminating zero, as REG_SZ data should.
  WriteHklmValue(key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void WriteHklmDword(const std::string& key, const std::string& name, DWORD value) {
  WriteHklmValue(key, name, REG_DWORD, &value, sizeof value);
}

bool ReadHklmString(const std::string& key, const std::string& name, std::string& value) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  char data[1024] = {};
  // One byte less than the buffer is offered, so the zeroed last byte always terminates the
  // string; a value of more than 1023 bytes fails the query and returns false.
  DWORD size = sizeof data - 1;
  DWORD type = 0;
  LONG rc = RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
  value = data;
  return true;
}

// SHDeleteKeyA removes each key with all its subkeys, and missing keys are ignored.
void ClearHostRegistry() {
  DeleteHklmTree("SOFTWARE\\Claris Corp.");
  DeleteHklmTree("SOFTWARE\\FileMaker Inc.");
  DeleteHklmTree(kInstallerKey);
}

FakeHostWindow::FakeHostWindow(const char* className) : class_(className) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = FakeHostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  // WS_VISIBLE is not among the styles, so the window stays hidden.
  wnd_ = CreateWindowExA(0, className, "FileMaker Pro", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                         wc.hInstance, nullptr);
  EXPECT_NE(nullptr, wnd_);
}

// The window is destroyed before its class is unregistered, since a class with live windows cannot
// be unregistered.
FakeHostWindow::~FakeHostWindow() {
  DestroyWindow(wnd_);
  UnregisterClassA(class_.c_str(), GetModuleHandleA(nullptr));
}

std::string UnixPath(const std::string& windowsPath) {
  using Convert = char*(CDECL*)(const WCHAR*);
  // The converter is looked up at run time; outside Wine kernel32 lacks it and the result is an
  // empty string.
  auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return std::string();
  // Each byte is widened on its own, so only ASCII paths convert as written.
  std::wstring wide(windowsPath.begin(), windowsPath.end());
  char* unix = convert(wide.c_str());
  std::string path = unix ? unix : "";
  HeapFree(GetProcessHeap(), 0, unix);
  return path;
}

void RunUnix(const std::string& command) {
  // The process id and a counter make each marker name unique, so an old marker is never mistaken
  // for a new command's end.
  static int serial = 0;
  std::string marker =
      TempDir() + "unix-done-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
  // The marker is touched after the command in the same shell, so its appearance means the command
  // has finished; the command is wrapped in double quotes and must not contain its own.
  std::string line = "Z:\\bin\\sh -c \"" + command + "; touch '" + UnixPath(marker) + "'\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // The command line goes in as a writable buffer, as CreateProcessA requires.
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "could not run " << command << ": " << GetLastError();
    return;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The marker is polled through WaitUntil for up to 30000 ms; on timeout the failure is recorded
  // and the marker is left in place.
  if (!WaitUntil([&] { return IsFile(marker); }, 30000)) {
    ADD_FAILURE() << "no end of " << command;
    return;
  }
  DeleteFileA(marker.c_str());
}
