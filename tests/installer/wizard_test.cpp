// The real Installer.exe, copied with its data archive into a folder of
// drive C: and worked through its window from this process: the pages and
// their texts, the checks, the exit question, the search, the installation
// and its failures; with QUORIX_SCREENSHOTS=1 pictures of the pages as well.
// Last, the README's recipe for trying the program by hand, run as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

#include "Installer_ids.h"
#include "WizardDriver.h"

namespace {

const std::string kRun = "C:\\QuorixWizard\\";   // where the copied program runs
const std::string kHosts = "C:\\QuorixHosts\\";  // stand-in FileMaker Pro installations
const std::string kReadOnly = kHosts + "ReadOnly\\System\\";
const char kSupportTail[] = "  Please email support@quorix.example with this error.  Setup will now end.";

class WizardTest : public WizardTestBase {
 protected:
  WizardTest() : WizardTestBase(kRun, kHosts) {}
  void Clean() override {
    if (IsFolder(kReadOnly)) MakeWritable(kReadOnly);
    if (IsFolder(ScanRoot())) RunUnix("rm -rf '" + UnixPath(ScanRoot()) + "'");
    WizardTestBase::Clean();
  }

  // Folders with nothing to find, in memory where the machine has a file
  // system there: 20000 of them take the scan some ten seconds, so that it
  // still runs when the test holds the wizard, even after a picture on a
  // loaded machine. It is cut short, so they cost only their making.
  // The name is drawn at random: /dev/shm is the machine's, shared by the
  // test runs of every Wine prefix, whose process ids are alike.
  static std::string ScanRoot() {
    static const std::string root = std::string(IsFolder("Z:\\dev\\shm\\") ? "Z:\\dev\\shm\\" : "C:\\") +
                                    "QuorixScan-" + std::to_string(std::random_device()()) + "-" +
                                    std::to_string(GetCurrentProcessId()) + "\\";
    return root;
  }
  static void MakeScanFolders() {
    MakeDirs(ScanRoot());
    RunUnix("cd '" + UnixPath(ScanRoot()) + "' && seq 20000 | xargs mkdir");
  }

  // The fatal box: its text, after which the wizard ends without a question.
  std::string FatalBoxAndExit() {
    Box box = wizard->WaitBox();
    EXPECT_EQ("Error", box.title);
    EXPECT_TRUE(PressBox(box, IDOK));
    EXPECT_EQ(0, wizard->WaitExit());
    return box.text;
  }
};

TEST_F(WizardTest, InstallsIntoTheFolderFoundForTheInstalledVersion) {
  CreateHklmKey(kKey5);
  PlaceFakeFileMaker(kHosts + "FMP5\\", "5");
  WriteHklmString(kInstallerKey, "InstallDir", "C:\\Elsewhere\\System\\");  // of the unchecked version: kept
  WriteBytes(TempDir() + "Quorix.fmx", "left over from an earlier run");
  Start();

  EXPECT_EQ("Quorix Installer", wizard->Caption());
  EXPECT_EQ(0, wizard->Page());
  std::string welcome = wizard->Text(IDC_TXTWELCOME);
  EXPECT_EQ(0u, welcome.find("Welcome to the Quorix Installer.  This program will install Quorix on to your "
                             "computer.\r\n\r\nPlease close any running version of FileMaker Pro before "
                             "continuing.\r\n\r\n"))
      << welcome;
  EXPECT_EQ(
      "WinZip Users:  If this installer is running automatically after you download it, you will not have "
      "the "
      "documentation and example databases.  Exit this installer now, locate the zip file and unzip it "
      "manually "
      "before running the installer.",
      wizard->Text(IDC_LABEL1));
  EXPECT_FALSE(wizard->Visible(IDC_BTNBACK));
  EXPECT_TRUE(wizard->Visible(IDC_BTNNEXT));
  EXPECT_EQ("Exit", wizard->Text(IDC_BTNEXIT));
  Screenshot("installer_page0_welcome");

  NextTo(2);
  EXPECT_EQ("Which versions of FileMaker would you like to install Quorix into?",
            wizard->Text(IDC_LBLINSTALLINTO));
  EXPECT_FALSE(wizard->Checked(IDC_CHKINSTALL4));
  EXPECT_TRUE(wizard->Checked(IDC_CHKINSTALL5));
  EXPECT_TRUE(wizard->Visible(IDC_BTNBACK));
  EXPECT_TRUE(wizard->Visible(IDC_BTNNEXT));
  Screenshot("installer_page2_install_into");

  NextTo(4);  // through the search, which finds the folder at once
  EXPECT_EQ(kHosts + "FMP5\\System\\", wizard->Text(IDC_EDTINSTALL5PATH));
  EXPECT_EQ("Setup will install Quorix into the following folder:", wizard->Text(IDC_LBLWILLINSTALL5));
  EXPECT_TRUE(wizard->Enabled(IDC_EDTINSTALL5PATH));
  EXPECT_EQ("", wizard->Text(IDC_EDTINSTALL4PATH));
  for (int id : {IDC_GBOXFMP4, IDC_EDTINSTALL4PATH, IDC_LBLWILLINSTALL4, IDC_BTNBROWSE4})
    EXPECT_FALSE(wizard->Enabled(id)) << id;
  EXPECT_EQ(" FileMaker Pro 4 ", wizard->Text(IDC_GBOXFMP4));
  Screenshot("installer_page4_browse");

  NextTo(6);  // through the installation
  EXPECT_EQ("Setup has successfully installed Quorix.\r\n\r\nPress the Finish button to exit setup.\r\n",
            wizard->Text(IDC_TXTFINISHED));
  EXPECT_EQ("Finish", wizard->Text(IDC_BTNEXIT));
  EXPECT_FALSE(wizard->Visible(IDC_BTNNEXT));
  EXPECT_FALSE(wizard->Visible(IDC_BTNBACK));
  Screenshot("installer_page6_finished");

  EXPECT_EQ(ReadPlugin(), ReadBytes(kHosts + "FMP5\\System\\Quorix.fmx"));
  EXPECT_FALSE(IsFile(TempDir() + "Quorix.fmx"));
  EXPECT_FALSE(IsFile(TempDir() + "unzip32.dll"));
  std::string value;
  EXPECT_TRUE(ReadHklmString(kInstallerKey, "InstallDir5", value));
  EXPECT_EQ(kHosts + "FMP5\\System\\", value);
  EXPECT_TRUE(ReadHklmString(kInstallerKey, "InstallDir", value));
  EXPECT_EQ("C:\\Elsewhere\\System\\", value);

  wizard->Click(IDC_BTNEXIT);  // Finish asks nothing
  EXPECT_EQ(0, wizard->WaitExit());
}

TEST_F(WizardTest, ARunningFileMakerProHoldsTheWizardOnTheClosePage) {
  auto four = std::make_unique<FakeHostWindow>("FMPRO3APP");
  Start();
  NextTo(1);
  EXPECT_EQ(
      "Setup has detected that FileMaker Pro 4 is  open.\r\n\r\nPlease close FileMaker Pro 4, and then click "
      "Next.\r\n",
      wizard->Text(IDC_TXTCLOSEFMP));
  EXPECT_TRUE(wizard->Visible(IDC_BTNBACK));
  EXPECT_TRUE(wizard->Visible(IDC_BTNNEXT));
  Screenshot("installer_page1_close_filemaker");

  // Still running, now both: Next says so and stays.
  auto five = std::make_unique<FakeHostWindow>("FMPRO5APP");
  const std::string both =
      "Setup has detected that FileMaker Pro 4 and FileMaker Pro 5 are open.\r\n\r\nPlease close FileMaker "
      "Pro 4 and FileMaker Pro 5, and then click Next.\r\n";
  // Twice: the second time the text is the same, so it is wiped first to
  // see the page write it again.
  for (int i = 0; i < 2; ++i) {
    wizard->SetText(IDC_TXTCLOSEFMP, "");
    wizard->Click(IDC_BTNNEXT);
    EXPECT_TRUE(WaitUntil([&] { return wizard->Text(IDC_TXTCLOSEFMP) == both; }, 20000))
        << wizard->Text(IDC_TXTCLOSEFMP);
    EXPECT_EQ(1, wizard->Page());
  }

  wizard->Click(IDC_BTNBACK);
  ASSERT_TRUE(wizard->WaitPage(0));
  four.reset();
  five.reset();
  NextTo(2);  // nothing runs any more: straight to the versions
  wizard->Click(IDC_BTNBACK);
  ASSERT_TRUE(wizard->WaitPage(0));
}

TEST_F(WizardTest, AtLeastOneVersionMustBeChecked) {
  Start();
  NextTo(2);
  EXPECT_TRUE(wizard->Checked(IDC_CHKINSTALL4));  // nothing installed: both offered
  EXPECT_TRUE(wizard->Checked(IDC_CHKINSTALL5));
  wizard->SetChecked(IDC_CHKINSTALL4, false);
  wizard->SetChecked(IDC_CHKINSTALL5, false);
  wizard->Click(IDC_BTNNEXT);
  Box box = wizard->WaitBox();
  EXPECT_EQ("Error", box.title);
  EXPECT_EQ("You must check at least one version to install into.", box.text);
  EXPECT_TRUE(PressBox(box, IDOK));
  wizard->Settle();
  EXPECT_EQ(2, wizard->Page());
}

TEST_F(WizardTest, EmptyFoldersAreRefusedOneVersionAtATime) {
  RememberBothFolders();
  Start();
  NextTo(2);
  NextTo(4);
  EXPECT_EQ(kHosts + "FMP4\\System\\", wizard->Text(IDC_EDTINSTALL4PATH));
  wizard->SetText(IDC_EDTINSTALL4PATH, "");
  wizard->SetText(IDC_EDTINSTALL5PATH, "");
  wizard->Click(IDC_BTNNEXT);
  Box box = wizard->WaitBox();
  EXPECT_EQ(
      "You must have an install path for FileMaker Pro 4 before continuing.  Please use the Browse button to "
      "locate "
      "the Path.",
      box.text);
  EXPECT_TRUE(PressBox(box, IDOK));
  EXPECT_FALSE(wizard->HasBox());  // only the first failing check speaks
  EXPECT_EQ(IDC_EDTINSTALL4PATH, wizard->WaitFocusedId(IDC_EDTINSTALL4PATH));

  wizard->SetText(IDC_EDTINSTALL4PATH, kHosts + "FMP4\\System\\");
  wizard->Click(IDC_BTNNEXT);
  box = wizard->WaitBox();
  EXPECT_EQ(
      "You must have an install path for FileMaker Pro 5 before continuing.  Please use the Browse button to "
      "locate "
      "the Path.",
      box.text);
  EXPECT_TRUE(PressBox(box, IDOK));
  EXPECT_EQ(IDC_EDTINSTALL5PATH, wizard->WaitFocusedId(IDC_EDTINSTALL5PATH));
  EXPECT_EQ(4, wizard->Page());
}

TEST_F(WizardTest, BackFromTheFoldersRestoresTheDetectedVersions) {
  RememberBothFolders();
  DeleteHklmTree(kKey4);  // only 5 installed
  Start();
  NextTo(2);
  EXPECT_FALSE(wizard->Checked(IDC_CHKINSTALL4));
  wizard->SetChecked(IDC_CHKINSTALL4, true);
  NextTo(4);
  EXPECT_TRUE(wizard->Enabled(IDC_EDTINSTALL4PATH));
  EXPECT_EQ(kHosts + "FMP4\\System\\", wizard->Text(IDC_EDTINSTALL4PATH));
  wizard->Click(IDC_BTNBACK);
  ASSERT_TRUE(wizard->WaitPage(2));
  EXPECT_FALSE(wizard->Checked(IDC_CHKINSTALL4));
  EXPECT_TRUE(wizard->Checked(IDC_CHKINSTALL5));
}

TEST_F(WizardTest, ExitAsksFirstAndNoKeepsTheWizard) {
  Start();
  wizard->Click(IDC_BTNEXIT);
  Box box = wizard->WaitBox();
  EXPECT_EQ("Confirm", box.title);
  EXPECT_EQ("Setup has not completed.  Are you sure you want to exit?", box.text);
  EXPECT_TRUE(PressBox(box, IDNO));
  wizard->Settle();
  EXPECT_TRUE(wizard->Running());
  EXPECT_EQ(0, wizard->Page());

  PostMessageA(wizard->Form(), WM_CLOSE, 0, 0);  // the title bar's close asks the same
  box = wizard->WaitBox();
  EXPECT_EQ("Setup has not completed.  Are you sure you want to exit?", box.text);
  EXPECT_TRUE(PressBox(box, IDYES));
  EXPECT_EQ(0, wizard->WaitExit());
}

TEST_F(WizardTest, ExitWithYesDuringTheScanEndsTheProgramBeforeTheFoldersShow) {
  CreateHklmKey(kKey4);  // and no FileMaker Pro 4 anywhere: the scan goes on
  MakeScanFolders();
  SetSearchRoots(ScanRoot());
  const struct Case {
    const char* name;
    bool esc;  // else Exit is clicked
  } cases[] = {{"Exit clicked", false}, {"Esc pressed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    NextTo(2);
    wizard->Click(IDC_BTNNEXT);
    // The search path shows once the scan runs. Held there, the wizard takes
    // the click or key at the scan's next look at its messages, while it
    // still scans.
    auto scanning = [&] { return wizard->Page() == 3 && !wizard->StaticText(IDC_LBLSEARCHPATH).empty(); };
    ASSERT_TRUE(WaitUntil(scanning, 20000));
    Screenshot("installer_page3_searching");  // not while the wizard is held: it may hold the display
    ASSERT_TRUE(WaitUntil(scanning, 20000));
    {
      // Nothing in here waits on the wizard, and the hold ends with the block.
      auto hold = wizard->HoldThread();
      ASSERT_TRUE(hold->Held());
      EXPECT_EQ(3, wizard->Page());
      EXPECT_FALSE(wizard->Visible(IDC_BTNBACK));
      EXPECT_FALSE(wizard->Visible(IDC_BTNNEXT));
      EXPECT_EQ(IDC_TABSTABCONTROL, wizard->FocusedId());  // not Exit: Enter does nothing here
      EXPECT_EQ("Searching For Install Paths", wizard->StaticText(IDC_LBLSEARCHING));
      EXPECT_EQ(0u, wizard->StaticText(IDC_LBLSEARCHPATH).find(ScanRoot()));
      if (c.esc)
        wizard->Key(VK_ESCAPE);
      else
        wizard->Click(IDC_BTNEXIT);
    }

    Box box = wizard->WaitBox();
    EXPECT_EQ("Setup has not completed.  Are you sure you want to exit?", box.text);
    EXPECT_TRUE(PressBox(box, IDYES));
    int pageSeen = 3;
    WaitUntil(
        [&] {
          pageSeen = std::max(pageSeen, wizard->Page());
          return !wizard->Running();
        },
        20000);
    EXPECT_EQ(0, wizard->WaitExit(0));
    EXPECT_EQ(3, pageSeen);
    EXPECT_FALSE(HklmKeyExists(kInstallerKey));  // nothing was installed
    wizard.reset();
  }
}

TEST_F(WizardTest, TheArchiveIsNamedAfterTheProgram) {
  RememberBothFolders();
  Start("Setup.exe", "Setup.dat");
  NextTo(2);
  NextTo(4);
  NextTo(6);
  EXPECT_EQ(ReadPlugin(), ReadBytes(kHosts + "FMP4\\System\\Quorix.fmx"));
  EXPECT_EQ(ReadPlugin(), ReadBytes(kHosts + "FMP5\\System\\Quorix.fmx"));
}

TEST_F(WizardTest, FailuresThatEndTheSetup) {
  struct Case {
    const char* name;
    std::string program, archiveName, archiveSource;
    bool blockLibrary;  // a folder where the unzip library would be written
    std::string message;
  } cases[] = {
      {"no data archive", "Installer.exe", "", "", false,
       "Setup Data file not found.  (This is usually a cause of running the installer within an unzipping "
       "program "
       "like WinZip.  You must unzip the Quorix.zip file into a folder and run the installer from there.)"},
      {"the archive of another program name", "Setup.exe", "Installer.dat", BinDir() + "Installer.dat", false,
       "Setup Data file not found.  (This is usually a cause of running the installer within an unzipping "
       "program "
       "like WinZip.  You must unzip the Quorix.zip file into a folder and run the installer from there.)"},
      {"an archive without the plug-in", "Installer.exe", "Installer.dat", FixtureDir() + "noentry.zip",
       false, "Setup had an error unzipping the file: 11."},
      {"a damaged archive", "Installer.exe", "Installer.dat", FixtureDir() + "corrupt.zip", false,
       "Setup had an error unzipping the file: 2."},
      {"the unzip library cannot be written", "Installer.exe", "Installer.dat", BinDir() + "Installer.dat",
       true, "There was an error loading the Unzip DLL."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    RememberBothFolders();
    if (c.blockLibrary) MakeDirs(TempDir() + "unzip32.dll");
    Start(c.program, c.archiveName.empty() ? "unused" : c.archiveName, c.archiveSource);
    NextTo(2);
    NextTo(4);
    NextTo(5);
    EXPECT_EQ(c.message + kSupportTail, FatalBoxAndExit());
    EXPECT_FALSE(IsFile(kHosts + "FMP4\\System\\Quorix.fmx"));
    EXPECT_FALSE(IsFile(kHosts + "FMP5\\System\\Quorix.fmx"));
    EXPECT_FALSE(IsFile(TempDir() + "Quorix.fmx"));
    EXPECT_FALSE(IsFile(TempDir() + "unzip32.dll"));
    wizard.reset();
  }
}

TEST_F(WizardTest, AFolderThatCannotBeMadeSkipsOnlyItsVersion) {
  RememberBothFolders();
  Start();
  NextTo(2);
  NextTo(4);
  const std::string deep = kHosts + "Missing\\Parent\\System";
  wizard->SetText(IDC_EDTINSTALL4PATH, deep);
  wizard->SetText(IDC_EDTINSTALL5PATH, kHosts + "FMP5\\New\\");  // one level below an existing folder
  NextTo(5);
  Box box = wizard->WaitBox();  // it holds the installation's page
  EXPECT_EQ("Setup is now unpacking and installing Quorix", wizard->StaticText(IDC_LBLINSTALL));
  EXPECT_FALSE(wizard->Visible(IDC_BTNBACK));
  EXPECT_FALSE(wizard->Visible(IDC_BTNNEXT));
  Screenshot("installer_page5_install");
  EXPECT_EQ("Error", box.title);
  EXPECT_EQ("Setup could not find the path \"" + deep +
                "\", and could not create it.  Quorix will not be installed for FileMaker Pro 4.",
            box.text);
  EXPECT_TRUE(PressBox(box, IDOK));
  ASSERT_TRUE(wizard->WaitPage(6));
  EXPECT_EQ(
      "Setup has not installed Quorix for FileMaker Pro 4: the path \"" + deep +
          "\" could not be found or created (Path not found).\r\n"
          "Setup has installed Quorix for FileMaker Pro 5.\r\n\r\nPress the Finish button to exit setup.\r\n",
      wizard->Text(IDC_TXTFINISHED));
  EXPECT_FALSE(IsFolder(kHosts + "Missing"));
  EXPECT_EQ(ReadPlugin(), ReadBytes(kHosts + "FMP5\\New\\Quorix.fmx"));
  std::string value;
  EXPECT_TRUE(ReadHklmString(kInstallerKey, "InstallDir", value));
  EXPECT_EQ(deep, value);
}

TEST_F(WizardTest, AFailedCopyIsReportedAndTheOtherVersionIsInstalled) {
  RememberBothFolders();
  MakeDirs(kHosts + "Picked\\");
  WriteBytes(kHosts + "Picked\\Quorix.fmx", "an older plug-in");
  MakeDirs(kHosts + "Blocked\\Quorix.fmx\\");  // a folder where the file would go
  Start();
  NextTo(2);
  NextTo(4);
  wizard->SetText(IDC_EDTINSTALL4PATH, kHosts + "Picked");  // as the Browse button gives it: no "\"
  wizard->SetText(IDC_EDTINSTALL5PATH, kHosts + "Blocked");
  NextTo(5);
  Box box = wizard->WaitBox();
  EXPECT_EQ("Setup could not copy the Quorix to " + kHosts + "Blocked!", box.text);
  EXPECT_TRUE(PressBox(box, IDOK));
  ASSERT_TRUE(wizard->WaitPage(6));
  EXPECT_EQ(
      "Setup has installed Quorix for FileMaker Pro 4.\r\nSetup has not installed Quorix for FileMaker "
      "Pro 5: it could not be copied to " +
          kHosts + "Blocked (Access denied).\r\n\r\nPress the Finish button to exit setup.\r\n",
      wizard->Text(IDC_TXTFINISHED));
  EXPECT_EQ(ReadPlugin(), ReadBytes(kHosts + "Picked\\Quorix.fmx"));
  EXPECT_FALSE(IsFile(TempDir() + "Quorix.fmx"));
  EXPECT_FALSE(IsFile(TempDir() + "unzip32.dll"));
}

TEST_F(WizardTest, TheOnlyChosenVersionInAReadOnlyFolderIsNotReportedAsInstalled) {
  CreateHklmKey(kKey5);  // only FileMaker Pro 5 is offered
  MakeDirs(kReadOnly);
  WriteHklmString(kInstallerKey, "InstallDir5", kReadOnly);
  MakeReadOnly(kReadOnly);
  Start();
  NextTo(2);
  ASSERT_FALSE(wizard->Checked(IDC_CHKINSTALL4));
  NextTo(4);
  EXPECT_EQ(kReadOnly, wizard->Text(IDC_EDTINSTALL5PATH));
  NextTo(5);
  Box box = wizard->WaitBox();
  EXPECT_EQ("Setup could not copy the Quorix to " + kReadOnly + "!", box.text);
  EXPECT_TRUE(PressBox(box, IDOK));
  ASSERT_TRUE(wizard->WaitPage(6));
  std::string finished = wizard->Text(IDC_TXTFINISHED);
  EXPECT_EQ(std::string::npos, finished.find("successfully")) << finished;
  EXPECT_EQ("Setup has not installed Quorix for FileMaker Pro 5: it could not be copied to " + kReadOnly +
                " (Access denied).\r\n\r\nPress the Finish button to exit setup.\r\n",
            finished);
  EXPECT_EQ("Finish", wizard->Text(IDC_BTNEXIT));
  Screenshot("installer_page6_not_installed");
  EXPECT_FALSE(IsFile(kReadOnly + "Quorix.fmx"));
  EXPECT_FALSE(IsFile(TempDir() + "Quorix.fmx"));
  wizard->Click(IDC_BTNEXIT);  // the setup is over: Finish asks nothing
  EXPECT_EQ(0, wizard->WaitExit());
}

// The README's commands that start the setup program by hand: the indented
// block that runs Installer.exe. Empty when the README has none.
std::string ReadmeRecipe(const std::string& readme) {
  std::istringstream lines(readme);
  std::string line, block;
  for (bool more = true; more;) {
    more = static_cast<bool>(std::getline(lines, line));
    if (more && line.compare(0, 4, "    ") == 0) {
      block += line.substr(4) + "\n";
    } else {
      if (block.find("bin/Installer.exe") != std::string::npos) return block;
      block.clear();
    }
  }
  return std::string();
}

// The recipe as this build runs it: the README names the 64-bit build's
// programs (build/win64/bin/Installer.exe), the test takes its own build's,
// as a reader of the 32-bit build would.
std::string OwnBuildRecipe(std::string recipe) {
  const struct {
    std::string from, to;
  } moves[] = {{"build/win64/bin/", QUORIX_RECIPE_BIN_DIR}, {"build/win64/", QUORIX_RECIPE_BUILD_DIR}};
  for (const auto& m : moves)
    for (size_t at = 0; (at = recipe.find(m.from, at)) != std::string::npos; at += m.to.size())
      recipe.replace(at, m.from.size(), m.to);
  return recipe;
}

// Where the README says the recipe's wizard puts the plug-in: the path
// quoted in "It installs into `...`".
std::string ReadmeTarget(const std::string& readme) {
  const std::string lead = "installs into `";
  size_t start = readme.find(lead);
  if (start == std::string::npos) return std::string();
  start += lead.size();
  size_t end = readme.find('`', start);
  return end == std::string::npos ? std::string() : readme.substr(start, end - start);
}

class ReadmeRecipeTest : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();  // a prefix that knows no FileMaker Pro, as a new one
    SetSearchRoots("");   // the recipe names its own
    readme = ReadBytes(WindowsPath(SourceDir()) + "\\README.md");
    recipe = OwnBuildRecipe(ReadmeRecipe(readme));
    target = ReadmeTarget(readme);
    ASSERT_FALSE(recipe.empty()) << "README.md has no indented block that runs bin/Installer.exe";
    ASSERT_EQ(0u, target.find("C:\\")) << "README.md names no target on drive C: (\"installs into `...`\")";
    // The recipe's top folder on C:, which its commands make.
    made = target.substr(0, target.find('\\', 3));
    ASSERT_NE(target, made) << target;
    RemoveTree(made);
  }
  void TearDown() override {
    WizardTest::TearDown();
    RemoveTree(made);
  }
  std::string readme, recipe, target, made;
};

TEST_F(ReadmeRecipeTest, TheSetupProgramInstallsThePluginWhereTheReadmeSays) {
  // Run as a reader would after the README's eval: from the clone's root,
  // with this test's prefix and display in the environment.
  const std::string script = TempDir() + "readme-recipe.sh";
  const std::string log = TempDir() + "readme-recipe.log";
  WriteBytes(script, "cd '" + SourceDir() + "' || exit 1\n" + recipe);
  RunUnix("bash '" + UnixPath(script) + "' >'" + UnixPath(log) + "' 2>&1 </dev/null");

  HWND form = nullptr;
  WaitUntil(
      [&] {
        form = FindWindowA(nullptr, "Quorix Installer");
        return form && IsWindowVisible(form) && GetDlgItem(form, IDC_TABSTABCONTROL);
      },
      20000);
  ASSERT_NE(nullptr, form) << "no wizard from the recipe:\n" << recipe << "its output:\n" << ReadBytes(log);
  wizard = std::make_unique<WizardProcess>(form);
  ASSERT_TRUE(wizard->Started());
  ASSERT_TRUE(wizard->WaitPage(0));

  NextTo(2);
  // Neither version is known to a new prefix: both come ticked, and there
  // is no FileMaker Pro 4 to find.
  EXPECT_TRUE(wizard->Checked(IDC_CHKINSTALL4));
  EXPECT_TRUE(wizard->Checked(IDC_CHKINSTALL5));
  wizard->SetChecked(IDC_CHKINSTALL4, false);
  NextTo(4);
  const std::string folder = target.substr(0, target.rfind('\\') + 1);
  EXPECT_EQ(folder, wizard->Text(IDC_EDTINSTALL5PATH));
  EXPECT_FALSE(wizard->Enabled(IDC_EDTINSTALL4PATH));
  NextTo(6);
  EXPECT_EQ("Setup has successfully installed Quorix.\r\n\r\nPress the Finish button to exit setup.\r\n",
            wizard->Text(IDC_TXTFINISHED));
  wizard->Click(IDC_BTNEXIT);
  EXPECT_EQ(0, wizard->WaitExit());

  EXPECT_EQ(ReadPlugin(), ReadBytes(target));
  DeleteFileA(script.c_str());
  DeleteFileA(log.c_str());
}

}  // namespace
