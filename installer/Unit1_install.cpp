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
  size_t nameStart = program.find_last_of("\\/:");
  size_t dot = program.find_last_of('.');
  if (dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart)) program.resize(dot);
  return program + ".dat";
}

std::string TemporaryFolder() {
  char temp[256] = {};
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n >= sizeof temp) return "c:\\";
  std::string folder(temp, n);
  if (folder.back() != '\\') folder += '\\';
  return folder;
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
  std::string extracted = temp + kPluginFile;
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
  for (const Target& t : {Target{chkInstall4.Checked(), edtInstall4Path.Text(), "4"},
                          Target{chkInstall5.Checked(), edtInstall5Path.Text(), "5"}}) {
    if (!t.checked) continue;
    // One level only: a folder whose parent is missing is not made.
    if (!DirectoryExists(t.folder) && !CreateDirectoryA(t.folder.c_str(), nullptr)) {
      MessageDlg("Setup could not find the path \"" + t.folder + "\", and could not create it.  " + product +
                     " will not be installed for FileMaker Pro " + t.version + ".",
                 mtError, mbOK);
      continue;
    }
    std::string target = t.folder;
    if (target.empty() || target.back() != '\\') target += '\\';
    target += kPluginFile;
    if (!CopyFileA(extracted.c_str(), target.c_str(), FALSE))
      MessageDlg("Setup could not copy the " + product + " to " + t.folder + "!", mtError, mbOK);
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
