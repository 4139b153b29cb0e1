/*
 * Runs the wizard's page flow. The constructor binds every handler and then builds the form from
 * its template. Next and Back move between pages by the active page's index. Each page's OnShow
 * fills its text and sets the buttons through ShowButtons. The two long steps, the folder search
 * and the installation, are started by the page that shows them and run later from the pause
 * timer, so the page paints first. SetupDone lets the form close without asking once the last page
 * shows or a fatal error ends setup.
 */
#include "Unit1.h"

#include "Dialogs.h"
#include "Forms.h"

TfrmMain* frmMain = nullptr;
const char* const kProductName = "Quorix";
const char* const kSupportAddress = "support@quorix.example";

namespace {

// These values are compared with ActivePageIndex, so they must follow the order of the pages in
// the page control.
enum Page { kWelcome, kCloseFMP, kInstallInto, kSearching, kBrowse, kInstall, kFinished };

const char* const kLegalWarning1 =
    "WARNING: This program is protected by copyright law and international treaties.  You may not copy, "
    "sell or distribute it, in whole or in part, without the written permission of its author.";
const char* const kLegalWarning2 =
    "Unauthorized reproduction or distribution of this program, or any portion of it, may result in severe "
    "civil and criminal penalties, and will be prosecuted to the maximum extent possible under the law.";

// Closes the routine's registry object however the routine ends.
struct RegistryScope {
  // Holds a reference to the member, not a copy, so the reset in the destructor empties the form's
  // own pointer.
  explicit RegistryScope(std::unique_ptr<TRegistry>& r) : registry(r) {}
  ~RegistryScope() { registry.reset(); }
  std::unique_ptr<TRegistry>& registry;
};

}  // namespace

// Every handler is bound before CreateFromResource, because creating the form runs OnCreate and
// may show the first page.
TfrmMain::TfrmMain() : TForm(nullptr) {
  Position = poScreenCenter;
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  btnExit.OnClick = [this](TObject* s) { btnExitClick(s); };
  btnNext.OnClick = [this](TObject* s) { btnNextClick(s); };
  btnBack.OnClick = [this](TObject* s) { btnBackClick(s); };
  btnBrowse4.OnClick = [this](TObject* s) { btnBrowse4Click(s); };
  // Both Browse buttons share one handler, which tells them apart by the Tag set below.
  btnBrowse5.OnClick = [this](TObject* s) { btnBrowse4Click(s); };
  tmrPause.OnTimer = [this](TObject* s) { tmrPauseTimer(s); };
  tabWelcome.OnShow = [this](TObject* s) { tabWelcomeShow(s); };
  tabCloseFMP.OnShow = [this](TObject* s) { tabCloseFMPShow(s); };
  tabInstallInto.OnShow = [this](TObject* s) { tabInstallIntoShow(s); };
  tabSearching.OnShow = [this](TObject* s) { tabSearchingShow(s); };
  tabBrowse.OnShow = [this](TObject* s) { tabBrowseShow(s); };
  tabInstall.OnShow = [this](TObject* s) { tabInstallShow(s); };
  tabFinished.OnShow = [this](TObject* s) { tabFinishedShow(s); };
  // The timer stays off until the searching or installing page starts it.
  tmrPause.SetEnabled(false);
  tmrPause.SetInterval(500);
  // btnBrowse4Click reads these tags: 4 selects the first path edit and 5 the second, and any
  // other value does nothing.
  btnBrowse4.Tag = 4;
  btnBrowse5.Tag = 5;
  btnExit.Cancel = true;  // Esc asks what Exit asks
  CreateFromResource("TFRMMAIN");
}

// What the template cannot say: the colours.
void TfrmMain::Loaded() {
  const COLORREF white = RGB(255, 255, 255);
  pnlImage.SetColor(white);
  imgLogo.SetColor(white);
  Label1.SetColor(white);
  Label1.SetFontColor(RGB(255, 0, 0));
  for (TMemo* memo : {&txtWelcome, &txtCloseFMP, &txtFinished}) memo->SetColor(GetSysColor(COLOR_BTNFACE));
}

void TfrmMain::FormCreate(TObject*) {
  SetCaption(std::string(kProductName) + " Installer");
  imgLogo.LoadBitmapResource("ID_LOGO");
  tabsTabControl.SetActivePage(&tabWelcome);
  SearchRunning = false;
  CancelSearch = false;
  SetupDone = false;
}

// Asks the user only while setup is unfinished. Once SetupDone is set, closing never asks.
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
    // Setting SearchDone stops the recursive search at its next check. SearchInstallPaths then
    // sees CancelSearch and closes the form with SetupDone set.
    SearchDone = true;
    CanClose = false;
    return;
  }
  CanClose = true;
}

void TfrmMain::btnExitClick(TObject*) { Close(); }

// Next checks again for a running host from either of the first two pages. Setup moves on to the
// version choice only when none is found.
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
      // Refreshes DefaultInstall4 and DefaultInstall5 before the choice page reads them into the
      // check boxes.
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
      // Going back re-detects the versions. The choice page then resets both check boxes to the
      // detected defaults, and any change the user made is lost.
      DetectInstalledVersions();
      tabsTabControl.SetActivePage(&tabInstallInto);
      return;
    default: return;
  }
}

// Only a checked version needs a path. An unchecked one may keep an empty edit.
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
  // If the dialog is cancelled, BrowseForFolder returns the start folder, so the edit keeps its
  // old text.
  edit->SetText(BrowseForFolder(title, edit->Text()));
}

void TfrmMain::tmrPauseTimer(TObject*) {
  // Disabling first makes each start fire exactly once. Tag 0 runs the search and Tag 1 the
  // installation. Both calls run for a long time and pump messages.
  tmrPause.SetEnabled(false);
  switch (tmrPause.Tag) {
    case 0: SearchInstallPaths(); break;
    case 1: InstallPlugin(); break;
    default: break;
  }
}

void TfrmMain::tabWelcomeShow(TObject*) {
  std::string product = kProductName;
  TStringList lines;
  lines.Add("Welcome to the " + product + " Installer.  This program will install " + product +
            " on to your computer.");
  lines.Add("");
  lines.Add("Please close any running version of FileMaker Pro before continuing.");
  lines.Add("");
  lines.Add(kLegalWarning1);
  lines.Add("");
  lines.Add(kLegalWarning2);
  txtWelcome.SetLines(lines);
  ShowButtons(false, true);  // Next shows on every page that leads here
}

void TfrmMain::tabCloseFMPShow(TObject*) {
  MessageBeep(MB_OK);
  // The running text ends in "is " or "are": four characters to cut.
  std::string names = RunningText.size() > 4 ? RunningText.substr(0, RunningText.size() - 4) : std::string();
  TStringList lines;
  lines.Add("Setup has detected that " + RunningText + " open.");
  lines.Add("");
  lines.Add("Please close " + names + ", and then click Next.");
  txtCloseFMP.SetLines(lines);
  ShowButtons(true, true);
}

void TfrmMain::tabInstallIntoShow(TObject*) {
  lblInstallInto.SetCaption(std::string("Which versions of FileMaker would you like to install ") +
                            kProductName + " into?");
  chkInstall4.SetChecked(DefaultInstall4);
  chkInstall5.SetChecked(DefaultInstall5);
  ShowButtons(true, true);
}

void TfrmMain::tabSearchingShow(TObject*) {
  ShowButtons(false, false);
  lblSearchPath.SetCaption("");
  // Without this, the page would still show the previous page's controls while the search blocks.
  Application->ProcessMessages();  // paint the page before the search starts
  tmrPause.Tag = 0;
  tmrPause.SetEnabled(true);
}

void TfrmMain::tabBrowseShow(TObject*) {
  std::string willInstall = std::string("Setup will install ") + kProductName + " into the following folder:";
  EnableInstall4Group(chkInstall4.Checked());
  // An unchecked version gets an empty edit and a disabled group. A checked one starts from the
  // remembered or found folder.
  edtInstall4Path.SetText(chkInstall4.Checked() ? FoundPath4 : "");
  lblWillInstall4.SetCaption(willInstall);
  EnableInstall5Group(chkInstall5.Checked());
  edtInstall5Path.SetText(chkInstall5.Checked() ? FoundPath5 : "");
  lblWillInstall5.SetCaption(willInstall);
  ShowButtons(true, true);
}

void TfrmMain::tabInstallShow(TObject*) {
  lblInstall.SetCaption(std::string("Setup is now unpacking and installing ") + kProductName);
  ShowButtons(false, false);
  Application->ProcessMessages();
  // A registry failure raises here and stops the page: the job does not start.
  WriteInstallDirs();
  // Reached only if WriteInstallDirs returned, so a registry failure never starts the copy.
  tmrPause.Tag = 1;
  tmrPause.SetEnabled(true);
}

// Records the chosen folders in the registry, where the next search reads them back as remembered
// folders.
void TfrmMain::WriteInstallDirs() {
  WorkRegistry = std::make_unique<TRegistry>();
  // The scope's destructor resets WorkRegistry even when the throw below leaves the function.
  RegistryScope scope(WorkRegistry);
  WorkRegistry->RootKey = HKEY_LOCAL_MACHINE;
  if (!WorkRegistry->OpenKey("\\SOFTWARE\\VKT!", true))
    throw ERegistryException("Failed to create the registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\VKT!");
  if (chkInstall4.Checked()) WorkRegistry->WriteString("InstallDir", edtInstall4Path.Text());
  if (chkInstall5.Checked()) WorkRegistry->WriteString("InstallDir5", edtInstall5Path.Text());
  WorkRegistry->CloseKey();
}

void TfrmMain::tabFinishedShow(TObject*) {
  std::string product = kProductName;
  TStringList lines;
  bool allInstalled = true;
  // With an empty result list, allInstalled stays true and the success line shows.
  for (const InstallResult& r : installResults_) allInstalled = allInstalled && r.problem.empty();
  if (allInstalled) {
    lines.Add("Setup has successfully installed " + product + ".");
  } else {
    // The error boxes have gone by now: the last page says what became of each version.
    for (const InstallResult& r : installResults_) {
      std::string fmp = std::string("FileMaker Pro ") + r.version;
      if (r.problem.empty())
        lines.Add("Setup has installed " + product + " for " + fmp + ".");
      else
        lines.Add("Setup has not installed " + product + " for " + fmp + ": " + r.problem);
    }
  }
  lines.Add("");
  lines.Add("Press the Finish button to exit setup.");
  txtFinished.SetLines(lines);
  btnExit.SetCaption("Finish");
  ShowButtons(false, false);
  // From here on, Finish closes the form without the confirmation box.
  SetupDone = true;
}

// Enter goes on: Next, or Finish on the last page, is the default button and
// takes the focus. A page with neither gives the focus to the page control,
// where Enter and Space do nothing. The focus moves before a button hides:
// a focused window that hides hands the focus to the first button the
// dialog finds, Exit, and Enter there would quit.
void TfrmMain::ShowButtons(bool back, bool next) {
  if (next) btnNext.SetVisible(true);
  // On the last page Next is hidden, so Finish becomes the default button. Pages that hide both
  // Back and Next keep the focus away from Exit.
  if (next || tabsTabControl.ActivePage() == &tabFinished) {
    TButton& goOn = next ? btnNext : btnExit;
    goOn.SetDefault(true);
    goOn.SetFocus();
  } else {
    tabsTabControl.SetFocus();
  }
  btnBack.SetVisible(back);
  if (!next) btnNext.SetVisible(false);
}

// Greys the group's caption along with disabling it, because the template cannot colour a disabled
// group box.
void TfrmMain::EnableInstall4Group(bool enabled) {
  gboxFMP4.SetEnabled(enabled);
  gboxFMP4.SetFontColor(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_INACTIVECAPTION));
  edtInstall4Path.SetEnabled(enabled);
  lblWillInstall4.SetEnabled(enabled);
  btnBrowse4.SetEnabled(enabled);
}

void TfrmMain::EnableInstall5Group(bool enabled) {
  gboxFMP5.SetEnabled(enabled);
  gboxFMP5.SetFontColor(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_INACTIVECAPTION));
  edtInstall5Path.SetEnabled(enabled);
  lblWillInstall5.SetEnabled(enabled);
  btnBrowse5.SetEnabled(enabled);
}
