// TfrmMain, the setup program's one window: a seven-page wizard that finds
// the installed FileMaker Pro versions and their plug-in folders, and
// copies the plug-in from the data archive into each chosen folder. Win32.
//
// Unit1.cpp holds the page flow, Unit1_search.cpp the detection of the
// host and the folder search, Unit1_install.cpp the installation job.
#pragma once

#include <memory>
#include <string>

#include "Controls.h"
#include "Registry.h"

class TfrmMain : public TForm {
 public:
  TfrmMain();

  // Controls, as the form template declares them.
  TPanel pnlImage;
  TImage imgLogo;
  TPageControl tabsTabControl;
  TPanel pnlButtons;
  TButton btnExit;
  TButton btnNext;
  TButton btnBack;
  TTabSheet tabWelcome;
  TMemo txtWelcome;
  TTabSheet tabCloseFMP;
  TMemo txtCloseFMP;
  TTabSheet tabInstallInto;
  TCheckBox chkInstall4;
  TCheckBox chkInstall5;
  TLabel lblInstallInto;
  TTabSheet tabSearching;
  TLabel lblSearching;
  TLabel lblSearchPath;
  TTabSheet tabBrowse;
  TTimer tmrPause;
  TGroupBox gboxFMP4;
  TEdit edtInstall4Path;
  TGroupBox gboxFMP5;
  TEdit edtInstall5Path;
  TLabel lblWillInstall4;
  TLabel lblWillInstall5;
  TTabSheet tabInstall;
  TLabel lblInstall;
  TTabSheet tabFinished;
  TMemo txtFinished;
  TButton btnBrowse4;
  TButton btnBrowse5;
  TLabel Label1;

  // Event handlers.
  void FormCreate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void btnExitClick(TObject* Sender);
  void btnNextClick(TObject* Sender);
  void btnBackClick(TObject* Sender);
  void btnBrowse4Click(TObject* Sender);
  void tmrPauseTimer(TObject* Sender);
  void tabWelcomeShow(TObject* Sender);
  void tabCloseFMPShow(TObject* Sender);
  void tabInstallIntoShow(TObject* Sender);
  void tabSearchingShow(TObject* Sender);
  void tabBrowseShow(TObject* Sender);
  void tabInstallShow(TObject* Sender);
  void tabFinishedShow(TObject* Sender);

  void EnableInstall4Group(bool enabled);
  void EnableInstall5Group(bool enabled);

  // Host detection and folder search.
  void DetectRunningFileMaker();
  void DetectInstalledVersions();
  std::string GetFileVersionString(const std::string& path);
  void ListFixedDrives(TStrings& drives);
  void SearchFolderForFileMaker(const std::string& folder, const std::string& fileName);
  void UpdateSearchDone();
  void SearchInstallPaths();
  std::string BrowseForFolder(const std::string& title, const std::string& startFolder);

  // Installation.
  void InstallPlugin();
  void FatalSetupError(const std::string& message);

  std::string RunningText;
  bool DefaultInstall4 = false;
  bool DefaultInstall5 = false;
  std::unique_ptr<TRegistry> WorkRegistry;  // lives only inside one routine
  std::string FoundPath4;
  std::string FoundPath5;
  bool SearchRunning = false;
  bool CancelSearch = false;
  bool SearchDone = false;
  bool SetupDone = false;

 private:
  bool FolderCheck();
  void WriteInstallDirs();
};

extern TfrmMain* frmMain;

// The product's name in every text of the wizard.
extern const char* const kProductName;
// Where the fatal messages send the user.
extern const char* const kSupportAddress;
