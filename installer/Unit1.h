// TfrmMain, the setup program's one window: a seven-page wizard that finds
// the installed FileMaker Pro versions and their plug-in folders, and
// copies the plug-in from the data archive into each chosen folder. Win32.
//
// Unit1.cpp holds the page flow, Unit1_search.cpp the detection of the
// host and the folder search, Unit1_install.cpp the installation job.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Installer_ids.h"
#include "Registry.h"
#include "StdCtrls.h"

class TfrmMain : public TForm {
 public:
  // Builds the form from its resource; the creation handler has run when
  // this returns.
  TfrmMain();

  // Controls, as the form template declares them.
  TPanel pnlImage{*this, IDC_PNLIMAGE};
  TImage imgLogo{*this, IDC_IMGLOGO};
  TPageControl tabsTabControl{*this, IDC_TABSTABCONTROL};
  TPanel pnlButtons{*this, IDC_PNLBUTTONS};
  TButton btnExit{*this, IDC_BTNEXIT};
  TButton btnNext{*this, IDC_BTNNEXT};
  TButton btnBack{*this, IDC_BTNBACK};
  TTabSheet tabWelcome{tabsTabControl, PageFirstId(0), PageLastId(0)};
  TMemo txtWelcome{*this, IDC_TXTWELCOME};
  TTabSheet tabCloseFMP{tabsTabControl, PageFirstId(1), PageLastId(1)};
  TMemo txtCloseFMP{*this, IDC_TXTCLOSEFMP};
  TTabSheet tabInstallInto{tabsTabControl, PageFirstId(2), PageLastId(2)};
  TCheckBox chkInstall4{*this, IDC_CHKINSTALL4};
  TCheckBox chkInstall5{*this, IDC_CHKINSTALL5};
  TLabel lblInstallInto{*this, IDC_LBLINSTALLINTO};
  TTabSheet tabSearching{tabsTabControl, PageFirstId(3), PageLastId(3)};
  TLabel lblSearching{*this, IDC_LBLSEARCHING};
  TLabel lblSearchPath{*this, IDC_LBLSEARCHPATH};
  TTabSheet tabBrowse{tabsTabControl, PageFirstId(4), PageLastId(4)};
  TTimer tmrPause{this};
  TGroupBox gboxFMP4{*this, IDC_GBOXFMP4};
  TEdit edtInstall4Path{*this, IDC_EDTINSTALL4PATH};
  TGroupBox gboxFMP5{*this, IDC_GBOXFMP5};
  TEdit edtInstall5Path{*this, IDC_EDTINSTALL5PATH};
  TLabel lblWillInstall4{*this, IDC_LBLWILLINSTALL4};
  TLabel lblWillInstall5{*this, IDC_LBLWILLINSTALL5};
  TTabSheet tabInstall{tabsTabControl, PageFirstId(5), PageLastId(5)};
  TLabel lblInstall{*this, IDC_LBLINSTALL};
  TTabSheet tabFinished{tabsTabControl, PageFirstId(6), PageLastId(6)};
  TMemo txtFinished{*this, IDC_TXTFINISHED};
  TButton btnBrowse4{*this, IDC_BTNBROWSE4};
  TButton btnBrowse5{*this, IDC_BTNBROWSE5};
  TLabel Label1{*this, IDC_LABEL1};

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

 protected:
  void Loaded() override;

 private:
  static constexpr int PageFirstId(int page) { return IDC_PAGE_FIRST + IDC_PAGE_SPAN * page; }
  static constexpr int PageLastId(int page) { return PageFirstId(page) + IDC_PAGE_SPAN - 1; }
  bool FolderCheck();
  void ShowButtons(bool back, bool next);
  void WriteInstallDirs();

  // What the installation did for one chosen version, for the last page.
  struct InstallResult {
    const char* version;
    std::string problem;  // empty when the plug-in was copied
  };
  std::vector<InstallResult> installResults_;
};

extern TfrmMain* frmMain;

// The product's name in every text of the wizard.
extern const char* const kProductName;
// Where the fatal messages send the user.
extern const char* const kSupportAddress;
