// Finding FileMaker Pro: running copies by their window classes, installed
// versions by their registry keys, and the plug-in folder beside each
// "FileMaker Pro.exe" by a depth-first search of the fixed drives.
#include <cstdio>
#include <memory>
#include <vector>

#include "FileCtrl.h"
#include "Forms.h"
#include "SysUtils.h"
#include "Unit1.h"

namespace {

// A remembered folder: a string value naming an existing folder. A value of
// another type is passed over like a missing one rather than stopping the search.
std::string RememberedFolder(const TRegistry& registry, const std::string& name) {
  TRegDataType type = registry.GetDataType(name);
  if (type != rdString && type != rdExpandString) return std::string();
  std::string folder = registry.ReadString(name);
  return !folder.empty() && DirectoryExists(folder) ? folder : std::string();
}

#ifdef QUORIX_TEST_BUILD
// Only the test build reads this: the tests give the search folders of their
// own (";" between them), so that it never walks the machine's drives (under
// Wine, Z: is the host's whole file system).
bool TestSearchRoots(TStrings& roots) {
  char value[4096] = {};
  DWORD n = GetEnvironmentVariableA("QUORIX_TEST_SEARCH_ROOTS", value, sizeof value);
  if (n == 0 || n >= sizeof value) return false;
  std::string rest = value;
  for (size_t end; !rest.empty(); rest.erase(0, end == std::string::npos ? rest.size() : end + 1)) {
    end = rest.find(';');
    if (end != 0) roots.Add(rest.substr(0, end));
  }
  return true;
}
#endif

}  // namespace

void TfrmMain::DetectRunningFileMaker() {
  RunningText.clear();
  if (FindWindowA("FMPRO3APP", nullptr)) RunningText = "FileMaker Pro 4 is ";
  if (FindWindowA("FMPRO5APP", nullptr))
    RunningText = RunningText.empty() ? "FileMaker Pro 5 is " : "FileMaker Pro 4 and FileMaker Pro 5 are";
}

void TfrmMain::DetectInstalledVersions() {
  WorkRegistry = std::make_unique<TRegistry>(KEY_READ);
  WorkRegistry->RootKey = HKEY_LOCAL_MACHINE;
  DefaultInstall4 = WorkRegistry->KeyExists("SOFTWARE\\Claris Corp.\\FileMaker Pro\\4.0");
  DefaultInstall5 = WorkRegistry->KeyExists("SOFTWARE\\FileMaker Inc.\\FileMaker Pro\\5.0");
  if (!DefaultInstall4 && !DefaultInstall5) DefaultInstall4 = DefaultInstall5 = true;
  WorkRegistry.reset();
}

std::string TfrmMain::GetFileVersionString(const std::string& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return std::string();
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data())) return std::string();
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
    return std::string();
  const WORD* translation = static_cast<const WORD*>(value);
  char query[64];
  snprintf(query, sizeof query, "\\StringFileInfo\\%08lx\\FileVersion",
           static_cast<unsigned long>(translation[0]) * 65536ul + translation[1]);
  if (!VerQueryValueA(info.data(), query, &value, &length) || length == 0) return std::string();
  // The length counts the terminator, when there is one.
  const char* text = static_cast<const char*>(value);
  return std::string(text, strnlen(text, length));
}

void TfrmMain::ListFixedDrives(TStrings& drives) {
  drives.Clear();
#ifdef QUORIX_TEST_BUILD
  if (TestSearchRoots(drives)) return;
#endif
  DWORD present = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(present & (1u << i))) continue;
    std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
    if (GetDriveTypeA(root.c_str()) == DRIVE_FIXED) drives.Add(root);
  }
}

void TfrmMain::SearchFolderForFileMaker(const std::string& folder, const std::string& fileName) {
  lblSearchPath.SetCaption(folder);

  // A root given by hand may lack its closing backslash.
  const std::string program = JoinPath(folder, fileName);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(program.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    std::string version = GetFileVersionString(program);
    if (!version.empty() && version[0] == '4') FoundPath4 = JoinPath(folder, "System\\");
    if (!version.empty() && version[0] == '5') FoundPath5 = JoinPath(folder, "System\\");
    UpdateSearchDone();
    Application->ProcessMessages();
  }

  if (!SearchDone) {
    search = FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        // Links and junctions are passed over: they can lead back up the
        // tree and the search would not end.
        bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (isFolder && name != "." && name != "..")
          SearchFolderForFileMaker(JoinPath(folder, name) + "\\", fileName);
        Application->ProcessMessages();
      } while (!SearchDone && FindNextFileA(search, &found));
      FindClose(search);
    }
  }
  Application->ProcessMessages();
}

void TfrmMain::UpdateSearchDone() {
  SearchDone =
      ((!chkInstall4.Checked() || !FoundPath4.empty()) && (!chkInstall5.Checked() || !FoundPath5.empty())) ||
      CancelSearch;
}

void TfrmMain::SearchInstallPaths() {
  FoundPath4.clear();
  FoundPath5.clear();

  WorkRegistry = std::make_unique<TRegistry>(KEY_READ);
  WorkRegistry->RootKey = HKEY_LOCAL_MACHINE;
  if (WorkRegistry->KeyExists("\\SOFTWARE\\VKT!") && WorkRegistry->OpenKeyReadOnly("\\SOFTWARE\\VKT!")) {
    FoundPath4 = RememberedFolder(*WorkRegistry, "InstallDir");
    FoundPath5 = RememberedFolder(*WorkRegistry, "InstallDir5");
    WorkRegistry->CloseKey();
  }
  WorkRegistry.reset();

  UpdateSearchDone();
  if (!SearchDone) {
    CancelSearch = false;
    SearchDone = false;
    SearchRunning = true;
    auto drives = std::make_unique<TStringList>();
    ListFixedDrives(*drives);
    for (int i = 0; i < drives->Count() && !SearchDone; ++i)
      SearchFolderForFileMaker((*drives)[i], "FileMaker Pro.exe");
    drives.reset();
    SearchRunning = false;
  }

  if (CancelSearch) {
    SetupDone = true;
    Close();
    return;
  }
  tabsTabControl.SetActivePage(&tabBrowse);
}

std::string TfrmMain::BrowseForFolder(const std::string& title, const std::string& startFolder) {
  std::string folder;
  return SelectDirectory(title, startFolder, folder) ? folder : startFolder;
}
