// The installation job: the plug-in comes out of the data archive beside
// the program into the temporary folder and is copied into each chosen
// folder; a failure that stops the job ends the program.
#include "Dialogs.h"
#include "SysUtils.h"
#include "Unit1.h"
#include "Zip.h"

namespace {

const char kPluginFile[] = "Quorix.fmx";

// The running program's path with ".dat" for its extension.
std::string DataArchivePath() {
  char path[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string program(path, n);
  size_t nameStart = LastDelimiter("\\/:", program);
  size_t dot = program.find_last_of('.');
  if (dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart)) program.resize(dot);
  return program + ".dat";
}

// The system's description of an error code, without its closing full stop.
std::string SystemErrorText(DWORD code) {
  char text[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  std::string s(text, n);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return s.empty() ? "error " + std::to_string(code) : s;
}

std::string TemporaryFolder() {
  char temp[256] = {};
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n >= sizeof temp) return "c:\\";
  return IncludeTrailingBackslash(std::string(temp, n));
}

}  // namespace

void TfrmMain::InstallPlugin() {
  std::string product = kProductName;
  if (!LoadUnzipDll()) {
    FatalSetupError("There was an error loading the Unzip DLL.");
    return;
  }
  if (!InitUnzipDll()) {
    UnloadUnzipDll();
    FatalSetupError("There was an error initializing the Unzip DLL.");
    return;
  }
  std::string archive = DataArchivePath();
  if (!FileExists(archive)) {
    UnloadUnzipDll();
    FatalSetupError(
        "Setup Data file not found.  (This is usually a cause of running the installer within an unzipping "
        "program "
        "like WinZip.  You must unzip the " +
        product + ".zip file into a folder and run the installer from there.)");
    return;
  }

  std::string temp = TemporaryFolder();
  std::string extracted = JoinPath(temp, kPluginFile);
  int result = UnzipEntry(archive, kPluginFile, temp);
  if (result > 0) {
    UnloadUnzipDll();
    // What a failed extraction left behind is of no use.
    DeleteFileA(extracted.c_str());
    FatalSetupError("Setup had an error unzipping the file: " + IntToStr(result) + ".");
    return;
  }
  if (!FileExists(extracted)) {
    UnloadUnzipDll();
    FatalSetupError("Unzipped file no longer exists!");
    return;
  }

  struct Target {
    bool checked;
    std::string folder;
    const char* version;
  };
  installResults_.clear();
  for (const Target& t : {Target{chkInstall4.Checked(), edtInstall4Path.Text(), "4"},
                          Target{chkInstall5.Checked(), edtInstall5Path.Text(), "5"}}) {
    if (!t.checked) continue;
    installResults_.push_back({t.version, ""});
    std::string& problem = installResults_.back().problem;
    // One level only: a folder whose parent is missing is not made.
    if (!DirectoryExists(t.folder) && !CreateDirectoryA(t.folder.c_str(), nullptr)) {
      DWORD error = GetLastError();
      problem =
          "the path \"" + t.folder + "\" could not be found or created (" + SystemErrorText(error) + ").";
      MessageDlg("Setup could not find the path \"" + t.folder + "\", and could not create it.  " + product +
                     " will not be installed for FileMaker Pro " + t.version + ".",
                 mtError, mbOK);
      continue;
    }
    std::string target = JoinPath(t.folder, kPluginFile);
    if (!CopyFileA(extracted.c_str(), target.c_str(), FALSE)) {
      DWORD error = GetLastError();
      problem = "it could not be copied to " + t.folder + " (" + SystemErrorText(error) + ").";
      MessageDlg("Setup could not copy the " + product + " to " + t.folder + "!", mtError, mbOK);
    }
  }

  DeleteFileA(extracted.c_str());
  UnloadUnzipDll();
  tabsTabControl.SetActivePage(&tabFinished);
}

void TfrmMain::FatalSetupError(const std::string& message) {
  MessageDlg(message + "  Please email " + kSupportAddress + " with this error.  Setup will now end.",
             mtError, mbOK);
  SetupDone = true;
  Close();
}
