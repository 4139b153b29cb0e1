#include "Unit1.h"

#include "Dialogs.h"
#include "Forms.h"
#include "Installer_ids.h"

TfrmMain* frmMain = nullptr;
const char* const kProductName = "Quorix";
const char* const kSupportAddress = "support@quorix.example";

namespace {

enum Page { kWelcome, kCloseFMP, kInstallInto, kSearching, kBrowse, kInstall, kFinished };

const char* const kLegalWarning1 =
    "WARNING: This program is protected by copyright law and international treaties.  You may not copy, "
    "sell or distribute it, in whole or in part, without the written permission of its author.";
const char* const kLegalWarning2 =
    "Unauthorized reproduction or distribution of this program, or any portion of it, may result in severe "
    "civil and criminal penalties, and will be prosecuted to the maximum extent possible under the law.";

// Closes the routine's registry object however the routine ends.
struct RegistryScope {
  explicit RegistryScope(std::unique_ptr<TRegistry>& r) : registry(r) {}
  ~RegistryScope() { registry.reset(); }
  std::unique_ptr<TRegistry>& registry;
};

}  // namespace

TfrmMain::TfrmMain()
    : TForm("TFRMMAIN"),
      pnlImage(*this, IDC_PNLIMAGE),
      imgLogo(*this, IDC_IMGLOGO),
      tabsTabControl(*this, IDC_TABSTABCONTROL),
      pnlButtons(*this, IDC_PNLBUTTONS),
      btnExit(*this, IDC_BTNEXIT),
      btnNext(*this, IDC_BTNNEXT),
      btnBack(*this, IDC_BTNBACK),
      tabWelcome({&txtWelcome, &Label1}),
      txtWelcome(*this, IDC_TXTWELCOME),
      tabCloseFMP({&txtCloseFMP}),
      txtCloseFMP(*this, IDC_TXTCLOSEFMP),
      tabInstallInto({&lblInstallInto, &chkInstall4, &chkInstall5}),
      chkInstall4(*this, IDC_CHKINSTALL4),
      chkInstall5(*this, IDC_CHKINSTALL5),
      lblInstallInto(*this, IDC_LBLINSTALLINTO),
      tabSearching({&lblSearching, &lblSearchPath}),
      lblSearching(*this, IDC_LBLSEARCHING),
      lblSearchPath(*this, IDC_LBLSEARCHPATH),
      tabBrowse({&gboxFMP4, &lblWillInstall4, &edtInstall4Path, &btnBrowse4, &gboxFMP5, &lblWillInstall5,
                 &edtInstall5Path, &btnBrowse5}),
      tmrPause(*this),
      gboxFMP4(*this, IDC_GBOXFMP4),
      edtInstall4Path(*this, IDC_EDTINSTALL4PATH),
      gboxFMP5(*this, IDC_GBOXFMP5),
      edtInstall5Path(*this, IDC_EDTINSTALL5PATH),
      lblWillInstall4(*this, IDC_LBLWILLINSTALL4),
      lblWillInstall5(*this, IDC_LBLWILLINSTALL5),
      tabInstall({&lblInstall}),
      lblInstall(*this, IDC_LBLINSTALL),
      tabFinished({&txtFinished}),
      txtFinished(*this, IDC_TXTFINISHED),
      btnBrowse4(*this, IDC_BTNBROWSE4),
      btnBrowse5(*this, IDC_BTNBROWSE5),
      Label1(*this, IDC_LABEL1) {
  // What the template cannot say: colours, tags, the timer, the handlers.
  const COLORREF kWhite = RGB(255, 255, 255);
  pnlImage.SetColors(CLR_INVALID, kWhite);
  imgLogo.SetColors(CLR_INVALID, kWhite);
  Label1.SetColors(RGB(255, 0, 0), kWhite);
  for (TMemo* memo : {&txtWelcome, &txtCloseFMP, &txtFinished})
    memo->SetColors(CLR_INVALID, GetSysColor(COLOR_BTNFACE));
  btnBrowse4.Tag = 4;
  btnBrowse5.Tag = 5;
  tmrPause.Interval = 500;

  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  btnExit.OnClick = [this](TObject* s) { btnExitClick(s); };
  btnNext.OnClick = [this](TObject* s) { btnNextClick(s); };
  btnBack.OnClick = [this](TObject* s) { btnBackClick(s); };
  btnBrowse4.OnClick = [this](TObject* s) { btnBrowse4Click(s); };
  btnBrowse5.OnClick = [this](TObject* s) { btnBrowse4Click(s); };
  tmrPause.OnTimer = [this](TObject* s) { tmrPauseTimer(s); };
  tabWelcome.OnShow = [this](TObject* s) { tabWelcomeShow(s); };
  tabCloseFMP.OnShow = [this](TObject* s) { tabCloseFMPShow(s); };
  tabInstallInto.OnShow = [this](TObject* s) { tabInstallIntoShow(s); };
  tabSearching.OnShow = [this](TObject* s) { tabSearchingShow(s); };
  tabBrowse.OnShow = [this](TObject* s) { tabBrowseShow(s); };
  tabInstall.OnShow = [this](TObject* s) { tabInstallShow(s); };
  tabFinished.OnShow = [this](TObject* s) { tabFinishedShow(s); };
  for (TTabSheet* page :
       {&tabWelcome, &tabCloseFMP, &tabInstallInto, &tabSearching, &tabBrowse, &tabInstall, &tabFinished})
    tabsTabControl.AddPage(page);

  FormCreate(this);
}

void TfrmMain::FormCreate(TObject*) {
  SetCaption(std::string(kProductName) + " Installer");
  imgLogo.LoadBitmapResource("ID_LOGO");
  tabsTabControl.SetActivePage(&tabWelcome);
  SearchRunning = false;
  CancelSearch = false;
  SetupDone = false;
}

void TfrmMain::FormCloseQuery(TObject*, bool& CanClose) {
  if (SetupDone) {
    CanClose = true;
    return;
  }
  if (MessageDlg("Setup has not completed.  Are you sure you want to exit?", mtConfirmation, mbYes | mbNo) !=
      mrYes) {
    CanClose = false;
    return;
  }
  if (SearchRunning) {
    // The search notices at its next entry and closes the wizard itself.
    CancelSearch = true;
    SearchDone = true;
    CanClose = false;
    return;
  }
  CanClose = true;
}

void TfrmMain::btnExitClick(TObject*) { Close(); }

void TfrmMain::btnNextClick(TObject*) {
  switch (tabsTabControl.ActivePageIndex()) {
    case kWelcome:
    case kCloseFMP:
      DetectRunningFileMaker();
      if (!RunningText.empty()) {
        if (tabsTabControl.ActivePage() == &tabCloseFMP)
          tabCloseFMPShow(this);  // still running: beep and say it again
        else
          tabsTabControl.SetActivePage(&tabCloseFMP);
        return;
      }
      DetectInstalledVersions();
      tabsTabControl.SetActivePage(&tabInstallInto);
      return;
    case kInstallInto:
      if (!chkInstall4.Checked() && !chkInstall5.Checked()) {
        MessageDlg("You must check at least one version to install into.", mtError, mbOK);
        return;
      }
      tabsTabControl.SetActivePage(&tabSearching);
      return;
    case kBrowse:
      if (FolderCheck()) tabsTabControl.SetActivePage(&tabInstall);
      return;
    default: return;
  }
}

void TfrmMain::btnBackClick(TObject*) {
  switch (tabsTabControl.ActivePageIndex()) {
    case kCloseFMP:
    case kInstallInto: tabsTabControl.SetActivePage(&tabWelcome); return;
    case kBrowse:
      DetectInstalledVersions();
      tabsTabControl.SetActivePage(&tabInstallInto);
      return;
    default: return;
  }
}

bool TfrmMain::FolderCheck() {
  if (chkInstall4.Checked() && edtInstall4Path.Text().empty()) {
    MessageDlg(
        "You must have an install path for FileMaker Pro 4 before continuing.  Please use the Browse button "
        "to "
        "locate the Path.",
        mtError, mbOK);
    edtInstall4Path.SetFocus();
    return false;
  }
  if (chkInstall5.Checked() && edtInstall5Path.Text().empty()) {
    MessageDlg(
        "You must have an install path for FileMaker Pro 5 before continuing.  Please use the Browse button "
        "to "
        "locate the Path.",
        mtError, mbOK);
    edtInstall5Path.SetFocus();
    return false;
  }
  // Whether the folder exists is the installation's concern: it creates a missing one.
  return true;
}

void TfrmMain::btnBrowse4Click(TObject* Sender) {
  auto* button = dynamic_cast<TButton*>(Sender);
  if (!button) return;
  const char* title;
  TEdit* edit;
  switch (button->Tag) {
    case 4:
      title = "Find FileMaker Pro 4 System Directory...";
      edit = &edtInstall4Path;
      break;
    case 5:
      title = "Find FileMaker Pro 5 System Directory...";
      edit = &edtInstall5Path;
      break;
    default: return;
  }
  edit->SetText(BrowseForFolder(title, edit->Text()));
}

void TfrmMain::tmrPauseTimer(TObject*) {
  tmrPause.SetEnabled(false);
  switch (tmrPause.Tag) {
    case 0: SearchInstallPaths(); break;
    case 1: InstallPlugin(); break;
    default: break;
  }
}

void TfrmMain::tabWelcomeShow(TObject*) {
  std::string product = kProductName;
  txtWelcome.Lines.Clear();
  txtWelcome.Lines.Add("Welcome to the " + product + " Installer.  This program will install " + product +
                       " on to your computer.");
  txtWelcome.Lines.Add("");
  txtWelcome.Lines.Add("Please close any running version of FileMaker Pro before continuing.");
  txtWelcome.Lines.Add("");
  txtWelcome.Lines.Add(kLegalWarning1);
  txtWelcome.Lines.Add("");
  txtWelcome.Lines.Add(kLegalWarning2);
  btnBack.SetVisible(false);
}

void TfrmMain::tabCloseFMPShow(TObject*) {
  MessageBeep(MB_OK);
  // The running text ends in "is " or "are": four characters to cut.
  std::string names = RunningText.size() > 4 ? RunningText.substr(0, RunningText.size() - 4) : std::string();
  txtCloseFMP.Lines.Clear();
  txtCloseFMP.Lines.Add("Setup has detected that " + RunningText + " open.");
  txtCloseFMP.Lines.Add("");
  txtCloseFMP.Lines.Add("Please close " + names + ", and then click Next.");
  btnBack.SetVisible(true);
}

void TfrmMain::tabInstallIntoShow(TObject*) {
  lblInstallInto.SetCaption(std::string("Which versions of FileMaker would you like to install ") +
                            kProductName + " into?");
  chkInstall4.SetChecked(DefaultInstall4);
  chkInstall5.SetChecked(DefaultInstall5);
  btnBack.SetVisible(true);
  btnNext.SetVisible(true);
}

void TfrmMain::tabSearchingShow(TObject*) {
  btnNext.SetVisible(false);
  btnBack.SetVisible(false);
  lblSearchPath.SetCaption("");
  Application->ProcessMessages();  // paint the page before the search starts
  tmrPause.Tag = 0;
  tmrPause.SetEnabled(true);
}

void TfrmMain::tabBrowseShow(TObject*) {
  std::string willInstall = std::string("Setup will install ") + kProductName + " into the following folder:";
  EnableInstall4Group(chkInstall4.Checked());
  edtInstall4Path.SetText(chkInstall4.Checked() ? FoundPath4 : "");
  lblWillInstall4.SetCaption(willInstall);
  EnableInstall5Group(chkInstall5.Checked());
  edtInstall5Path.SetText(chkInstall5.Checked() ? FoundPath5 : "");
  lblWillInstall5.SetCaption(willInstall);
  btnBack.SetVisible(true);
  btnNext.SetVisible(true);
}

void TfrmMain::tabInstallShow(TObject*) {
  lblInstall.SetCaption(std::string("Setup is now unpacking and installing ") + kProductName);
  btnBack.SetVisible(false);
  btnNext.SetVisible(false);
  Application->ProcessMessages();
  // A registry failure raises here and stops the page: the job does not start.
  WriteInstallDirs();
  tmrPause.Tag = 1;
  tmrPause.SetEnabled(true);
}

void TfrmMain::WriteInstallDirs() {
  WorkRegistry = std::make_unique<TRegistry>();
  RegistryScope scope(WorkRegistry);
  WorkRegistry->RootKey = HKEY_LOCAL_MACHINE;
  if (!WorkRegistry->OpenKey("\\SOFTWARE\\VKT!", true))
    throw ERegistryException("Failed to create the registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\VKT!");
  if (chkInstall4.Checked()) WorkRegistry->WriteString("InstallDir", edtInstall4Path.Text());
  if (chkInstall5.Checked()) WorkRegistry->WriteString("InstallDir5", edtInstall5Path.Text());
  WorkRegistry->CloseKey();
}

void TfrmMain::tabFinishedShow(TObject*) {
  txtFinished.Lines.Clear();
  txtFinished.Lines.Add(std::string("Setup has successfully installed ") + kProductName + ".");
  txtFinished.Lines.Add("");
  txtFinished.Lines.Add("Press the Finish button to exit setup.");
  btnNext.SetVisible(false);
  btnBack.SetVisible(false);
  btnExit.SetCaption("Finish");
  SetupDone = true;
}

void TfrmMain::EnableInstall4Group(bool enabled) {
  gboxFMP4.SetEnabled(enabled);
  gboxFMP4.SetColors(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_INACTIVECAPTION), CLR_INVALID);
  edtInstall4Path.SetEnabled(enabled);
  lblWillInstall4.SetEnabled(enabled);
  btnBrowse4.SetEnabled(enabled);
}

void TfrmMain::EnableInstall5Group(bool enabled) {
  gboxFMP5.SetEnabled(enabled);
  gboxFMP5.SetColors(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_INACTIVECAPTION), CLR_INVALID);
  edtInstall5Path.SetEnabled(enabled);
  lblWillInstall5.SetEnabled(enabled);
  btnBrowse5.SetEnabled(enabled);
}
