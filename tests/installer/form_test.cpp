// The wizard's detection of FileMaker Pro and its folder search, on the
// real registry, windows and files of the Wine prefix, with the form
// created in the test's own process.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "InstallerTestSupport.h"
#include "Installer_ids.h"
#include "Unit1.h"

namespace {

const std::string kRoot = "C:\\QuorixSearch\\";
const std::string kElsewhere = "C:\\QuorixElsewhere\\";
const std::string kRootExe = "C:\\FileMaker Pro.exe";

// A Unix symbolic link: what Wine shows as a folder with a reparse point.
void MakeSymlink(const std::string& target, const std::string& link) {
  // The link is made by the Unix shell, then checked from the Windows side: the later tests depend
  // on Wine reporting it as a folder with FILE_ATTRIBUTE_REPARSE_POINT, so a link that lacks the
  // attribute stops the test here instead of later.
  RunUnix("ln -s '" + UnixPath(target) + "' '" + UnixPath(link) + "'");
  DWORD attrs = GetFileAttributesA(link.c_str());
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, attrs) << link;
  ASSERT_TRUE(attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Each test gets a new TfrmMain, shown, whose search is limited to kRoot; the files and host
// registry keys of earlier runs are removed both before and after.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clean();
    SetSearchRoots(kRoot);  // the search never walks the machine's drives
    form = std::make_unique<TfrmMain>();
    form->Show();  // closing hides it
  }
  void TearDown() override {
    // The teardown is SetUp in reverse: the form goes first, then the roots are reset to none and
    // the files removed.
    form.reset();
    SetSearchRoots("");
    Clean();
  }
  // Static so that tests can call it between cases; kRootExe lies outside kRoot and needs its own
  // removal.
  static void Clean() {
    ClearHostRegistry();
    if (IsFolder(kRoot)) RunUnix("rm -rf '" + UnixPath(kRoot) + "'");  // links and all
    RemoveTree(kElsewhere);
    RemoveTree(kRootExe);
  }
  // The search and the scan look for only the versions whose boxes are ticked, so each case sets
  // both boxes.
  void Check(bool four, bool five) {
    form->chkInstall4.SetChecked(four);
    form->chkInstall5.SetChecked(five);
  }
  // Posted, not sent: the click waits in the form's queue and reaches the Exit handler only when a
  // running scan reads its messages, with the button's handle in lParam as a real click gives it.
  void PostExitClick() {
    PostMessageA(form->Handle(), WM_COMMAND, MAKEWPARAM(IDC_BTNEXIT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(form->btnExit.Handle()));
  }
  std::unique_ptr<TfrmMain> form;
};

// FMPRO3APP is the class that the expected text names FileMaker Pro 4, and FMPRO5APP names 5; a
// single version's text keeps its trailing space, as in "FileMaker Pro 4 is ".
TEST_F(FormTest, RunningVersionsAreNamedByTheirWindowClasses) {
  struct Case {
    bool four, five;
    const char* text;
  } cases[] = {
      {false, false, ""},
      {true, false, "FileMaker Pro 4 is "},
      {false, true, "FileMaker Pro 5 is "},
      {true, true, "FileMaker Pro 4 and FileMaker Pro 5 are"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The fake windows live for one case only: the unique_ptrs destroy them at the end of the
    // iteration, so the next case starts with none running.
    std::unique_ptr<FakeHostWindow> four, five;
    if (c.four) four = std::make_unique<FakeHostWindow>("FMPRO3APP");
    if (c.five) five = std::make_unique<FakeHostWindow>("FMPRO5APP");
    form->DetectRunningFileMaker();
    EXPECT_EQ(c.text, form->RunningText);
  }
}

// No key at all counts as both offered; with a single key only its version is offered. Detection
// leaves WorkRegistry at nullptr every time.
TEST_F(FormTest, InstalledVersionsComeFromTheirRegistryKeys) {
  struct Case {
    bool key4, key5;
    bool default4, default5;
  } cases[] = {
      {false, false, true, true},  // nothing known: offer both
      {true, false, true, false},
      {false, true, false, true},
      {true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key4 " << c.key4 << ", key5 " << c.key5);
    // The same form is reused, so the keys of the previous case are removed first.
    ClearHostRegistry();
    if (c.key4) CreateHklmKey(kKey4);
    if (c.key5) CreateHklmKey(kKey5);
    form->DetectInstalledVersions();
    EXPECT_EQ(c.default4, form->DefaultInstall4);
    EXPECT_EQ(c.default5, form->DefaultInstall5);
    EXPECT_EQ(nullptr, form->WorkRegistry);
  }
}

// A missing file gives an empty string, as does a file without a version resource; only versions 4
// and 5 count as matches later.
TEST_F(FormTest, FileVersionTexts) {
  struct Case {
    const char* which;
    const char* version;
  } cases[] = {
      {"4", "4.0v1"},  // US English, Windows-1252
      {"5", "5.5v2"},  // German, Unicode: the translation entry picks the block
      {"3", "3.0v4"},
      {"plain", ""},  // no version resource
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    EXPECT_EQ(c.version, form->GetFileVersionString(FixtureDir() + "fake_fmp" + c.which + ".exe"));
  }
  EXPECT_EQ("", form->GetFileVersionString(kRoot + "missing.exe"));
}

TEST_F(FormTest, FixedDrivesReplaceTheList) {
  SetSearchRoots("");
  TStringList drives;
  drives.Add("stale");
  form->ListFixedDrives(drives);
  EXPECT_EQ(-1, drives.IndexOf("stale"));
  EXPECT_NE(-1, drives.IndexOf("C:\\"));
  for (const std::string& d : drives)
    EXPECT_EQ(static_cast<UINT>(DRIVE_FIXED), GetDriveTypeA(d.c_str())) << d;
}

TEST_F(FormTest, TheSearchStopsWhenEveryCheckedVersionHasAFolder) {
  // Depth first: a folder's own file is looked at before its subfolders.
  PlaceFakeFileMaker(kRoot + "Old\\", "3");
  PlaceFakeFileMaker(kRoot + "Plain\\", "plain");
  PlaceFakeFileMaker(kRoot + "FMP4\\", "4");
  PlaceFakeFileMaker(kRoot + "FMP4\\Deeper\\FMP5\\", "5");
  const std::string found4 = kRoot + "FMP4\\System\\";
  const std::string found5 = kRoot + "FMP4\\Deeper\\FMP5\\System\\";
  // Trace for only 5 checked: FMP4\FileMaker Pro.exe is met before FMP4\Deeper, so FoundPath4 is
  // still filled; the search goes on to Deeper\FMP5. With only 4 checked it stops at FMP4 and
  // FoundPath5 stays empty.
  struct Case {
    const char* name;
    bool four, five;
    std::string path4, path5;
    bool done;
  } cases[] = {
      {"both checked: both found", true, true, found4, found5, true},
      {"only 5 checked: the 4 on the way is kept and the search goes on", false, true, found4, found5, true},
      {"only 4 checked: the search ends at the first match", true, false, found4, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The search adds to these fields and stops on SearchDone or CancelSearch, so all four are
    // reset before each case.
    form->FoundPath4.clear();
    form->FoundPath5.clear();
    form->SearchDone = false;
    form->CancelSearch = false;
    Check(c.four, c.five);
    form->SearchFolderForFileMaker(kRoot, "FileMaker Pro.exe");
    EXPECT_EQ(c.path4, form->FoundPath4);
    EXPECT_EQ(c.path5, form->FoundPath5);
    EXPECT_EQ(c.done, form->SearchDone);
  }
}

TEST_F(FormTest, OtherVersionsAndFilesWithoutVersionAreNoMatch) {
  PlaceFakeFileMaker(kRoot + "Old\\", "3");
  PlaceFakeFileMaker(kRoot + "Plain\\", "plain");
  Check(true, true);
  form->SearchFolderForFileMaker(kRoot, "FileMaker Pro.exe");
  EXPECT_EQ("", form->FoundPath4);
  EXPECT_EQ("", form->FoundPath5);
  // SearchDone stays false: the search walked the whole tree and found nothing.
  EXPECT_FALSE(form->SearchDone);
}

// The root already ends in a backslash; the expected "C:\System\" shows that it is not doubled.
TEST_F(FormTest, AProgramInTheDriveRootGivesTheRootsSystemFolder) {
  CopyOrFail(FixtureDir() + "fake_fmp5.exe", kRootExe);
  Check(false, true);
  form->SearchFolderForFileMaker("C:\\", "FileMaker Pro.exe");
  EXPECT_EQ("C:\\System\\", form->FoundPath5);
  EXPECT_TRUE(form->SearchDone);
}

TEST_F(FormTest, SearchRootsWithOrWithoutAClosingBackslash) {
  PlaceFakeFileMaker(kRoot + "FMP5\\", "5");
  MakeDirs(kElsewhere);
  // For example "C:\QuorixSearch\" becomes "C:\QuorixSearch", a root above the program's folder
  // that has no closing backslash.
  const std::string noSlash = kRoot.substr(0, kRoot.size() - 1);
  struct Case {
    const char* name;
    std::string roots;
  } cases[] = {
      {"the program's own folder", kRoot + "FMP5"},
      {"the program's own folder with its backslash", kRoot + "FMP5\\"},
      {"a folder above it", noSlash},
      {"the second of two roots", kElsewhere.substr(0, kElsewhere.size() - 1) + ";" + kRoot + "FMP5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSearchRoots(c.roots);
    Check(false, true);
    // Each case starts again from the searching page with the pause timer off, because
    // SearchInstallPaths is called directly and has to end on the folder page.
    form->tabsTabControl.SetActivePage(&form->tabSearching);  // the folder page shows anew
    form->tmrPause.SetEnabled(false);
    form->SearchInstallPaths();
    EXPECT_EQ(kRoot + "FMP5\\System\\", form->FoundPath5);
    EXPECT_EQ(kRoot + "FMP5\\System\\", form->edtInstall5Path.Text());
  }
}

TEST_F(FormTest, LinkedFoldersAreNotFollowed) {
  // A link can lead anywhere, back up the tree included.
  MakeDirs(kRoot);
  PlaceFakeFileMaker(kElsewhere, "5");
  // Link reaches kElsewhere, where a matching program lies; Loop points back at kRoot. Neither is
  // followed, so FoundPath5 stays empty and the search still ends.
  MakeSymlink(kElsewhere, kRoot + "Link");
  MakeSymlink(kRoot, kRoot + "Loop");
  Check(false, true);
  form->SearchFolderForFileMaker(kRoot, "FileMaker Pro.exe");
  EXPECT_EQ("", form->FoundPath5);
}

// Both remembered folders exist and both versions are checked, so no folder is searched: the
// search label stays empty and the folder page shows at once.
TEST_F(FormTest, RememberedFoldersThatCoverTheCheckedVersionsSkipTheScan) {
  MakeDirs(kRoot + "Four\\System\\");
  MakeDirs(kRoot + "Five\\System\\");
  WriteHklmString(kInstallerKey, "InstallDir", kRoot + "Four\\System\\");
  WriteHklmString(kInstallerKey, "InstallDir5", kRoot + "Five\\System\\");
  Check(true, true);
  form->SearchInstallPaths();
  EXPECT_EQ(kRoot + "Four\\System\\", form->FoundPath4);
  EXPECT_EQ(kRoot + "Five\\System\\", form->FoundPath5);
  EXPECT_EQ("", form->lblSearchPath.Caption());  // no folder was searched
  EXPECT_EQ(&form->tabBrowse, form->tabsTabControl.ActivePage());
  EXPECT_EQ(kRoot + "Four\\System\\", form->edtInstall4Path.Text());
  EXPECT_EQ(kRoot + "Five\\System\\", form->edtInstall5Path.Text());
}

TEST_F(FormTest, RememberedFoldersThatAreGoneOrNotTextLeaveItToTheScan) {
  PlaceFakeFileMaker(kRoot + "FMP4\\", "4");
  PlaceFakeFileMaker(kRoot + "FMP5\\", "5");
  WriteHklmString(kInstallerKey, "InstallDir", kRoot + "Removed\\System\\");
  // A DWORD instead of a string, and a folder that is gone: both are ignored without any box, and
  // the scan finds both versions.
  WriteHklmDword(kInstallerKey, "InstallDir5", 5);
  Check(true, true);
  MessageBoxWatcher boxes;
  form->SearchInstallPaths();
  EXPECT_TRUE(boxes.Texts().empty());
  EXPECT_EQ(kRoot + "FMP4\\System\\", form->FoundPath4);
  EXPECT_EQ(kRoot + "FMP5\\System\\", form->FoundPath5);
  EXPECT_FALSE(form->SearchRunning);
  EXPECT_EQ(&form->tabBrowse, form->tabsTabControl.ActivePage());
  EXPECT_TRUE(form->Visible());
}

TEST_F(FormTest, ExitWithYesDuringTheScanEndsTheWizardInsteadOfShowingTheFolders) {
  Check(true, false);  // nothing to find: the scan would go on and on
  form->tabsTabControl.SetActivePage(&form->tabSearching);
  form->tmrPause.SetEnabled(false);
  PostExitClick();  // handled by the scan's first look at the message queue
  // The watcher answers the exit question with Yes.
  MessageBoxWatcher boxes(std::vector<int>{IDYES});
  form->SearchInstallPaths();
  ASSERT_EQ(1u, boxes.Texts().size());
  EXPECT_EQ("Setup has not completed.  Are you sure you want to exit?", boxes.Texts()[0]);
  EXPECT_TRUE(form->CancelSearch);
  EXPECT_TRUE(form->SetupDone);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->SearchRunning);
  // The folder page never shows: the searching page stays active while the form is hidden.
  EXPECT_EQ(&form->tabSearching, form->tabsTabControl.ActivePage());
}

// Answering No lets the scan go on; it finds version 4 and shows the folder page.
TEST_F(FormTest, ExitWithNoDuringTheScanLetsItFinish) {
  PlaceFakeFileMaker(kRoot + "FMP4\\", "4");
  Check(true, false);
  form->tabsTabControl.SetActivePage(&form->tabSearching);
  form->tmrPause.SetEnabled(false);
  PostExitClick();
  MessageBoxWatcher boxes(std::vector<int>{IDNO});
  form->SearchInstallPaths();
  EXPECT_EQ(1u, boxes.Texts().size());
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(kRoot + "FMP4\\System\\", form->FoundPath4);
  EXPECT_EQ(&form->tabBrowse, form->tabsTabControl.ActivePage());
}

}  // namespace

namespace {

// Works the folder dialog from another thread as a user would: types into
// its edit box, presses a button, and answers the question that may follow.
struct BrowseScript {
  std::string typed;         // nothing typed when empty
  int button;                // IDOK or IDCANCEL
  std::vector<int> answers;  // for the question boxes after the button
};

// Runs on its own thread, because BrowseForFolder is modal and holds the test's thread until the
// dialog closes.
void WorkBrowseDialog(const char* title, const BrowseScript& script) {
  HWND dialog = WaitForWindow(title);
  if (!dialog) {
    ADD_FAILURE() << "no folder dialog";
    return;
  }
  WaitUntilIdle(dialog);  // it has finished opening at the start folder
  if (!script.typed.empty()) {
    HWND edit = FindWindowExA(dialog, nullptr, "Edit", nullptr);
    // Selecting the whole text makes the typed characters replace the start folder instead of
    // adding to it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // The cast keeps bytes above 0x7F from turning into negative WPARAM values.
    for (char c : script.typed) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
  }
  // The button's id goes in wParam and its handle in lParam, as a real click sends them.
  PostMessageA(dialog, WM_COMMAND, script.button,
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, script.button)));
  for (int answer : script.answers) {
    Box box;
    // Each expected question is answered in turn; a missing one is recorded as a failure but does
    // not stop the script.
    if (!AnswerBox(answer, box)) ADD_FAILURE() << "no question after the button";
  }
  // Still open after the answers (a refused folder): give up. Queued behind
  // the button, this reaches a dialog that the button closed no more.
  if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(FormTest, TheFolderDialog) {
  const char* title = "Find FileMaker Pro 5 System Directory...";
  const std::string start = kRoot + "Start";
  MakeDirs(start);
  MakeDirs(kRoot + "Other");
  struct Case {
    const char* name;
    std::string start;
    BrowseScript script;
    std::string result;
    // The folder is checked after the dialog, because BrowseForFolder asks before making it.
    bool made;  // the result did not exist before
  } cases[] = {
      {"Cancel answers the start folder", start, {"", IDCANCEL, {}}, start, false},
      {"Cancel answers it even when empty", "", {"", IDCANCEL, {}}, "", false},
      {"OK takes the selected folder", start, {"", IDOK, {}}, start, false},
      {"a drive root keeps its backslash", "C:\\", {"", IDOK, {}}, "C:\\", false},
      {"a typed folder", start, {kRoot + "Other", IDOK, {}}, kRoot + "Other", false},
      {"a typed folder that is missing is made on Yes",
       start,
       {kRoot + "New\\Deeper\\", IDOK, {IDYES}},
       kRoot + "New\\Deeper",
       true},
      {"a typed name lies below the selected folder",
       start,
       {"Named", IDOK, {IDYES}},
       start + "\\Named",
       true},
      {"No to making it keeps the dialog open", start, {kRoot + "Refused", IDOK, {IDNO}}, start, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The thread starts first, because BrowseForFolder does not return until the dialog it opens
    // is closed.
    std::thread user(WorkBrowseDialog, title, c.script);
    std::string result = form->BrowseForFolder(title, c.start);
    user.join();
    EXPECT_EQ(c.result, result);
    if (c.made) {
      EXPECT_TRUE(IsFolder(result));
    }
  }
  // After all cases: answering No never made the refused folder.
  EXPECT_FALSE(IsFolder(kRoot + "Refused"));
}

TEST_F(FormTest, BrowseButtonsFillTheirOwnEdit) {
  const std::string start = kRoot + "Start";
  MakeDirs(start);
  form->edtInstall4Path.SetText(start);
  form->edtInstall5Path.SetText("untouched");
  std::thread user(WorkBrowseDialog, "Find FileMaker Pro 4 System Directory...",
                   BrowseScript{kRoot + "Picked", IDOK, {IDYES}});
  // The handler chooses the edit by the sender, so btnBrowse4 fills edtInstall4Path and leaves the
  // other edit as it was.
  form->btnBrowse4Click(&form->btnBrowse4);
  user.join();
  EXPECT_EQ(kRoot + "Picked", form->edtInstall4Path.Text());
  EXPECT_EQ("untouched", form->edtInstall5Path.Text());

  TButton& other = form->btnNext;  // a button without tag 4 or 5 does nothing
  // The same handler called with btnNext changes nothing, and no dialog opens, since no thread is
  // there to close one.
  form->btnBrowse4Click(&other);
  EXPECT_EQ(kRoot + "Picked", form->edtInstall4Path.Text());
}

}  // namespace
