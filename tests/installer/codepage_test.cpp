// What the setup program shows that follows the system's ANSI code page, in
// a test program that runs under Japanese (932) or Polish (1250) Windows;
// CTest runs it once in each of those locales (QUORIX_WINE_LOCALE,
// cmake/wine-run), and the real Installer.exe it starts runs in the same
// one. Folders named in the code page, found by the search or typed, and the
// system's own words for a failure, on the pages and in the boxes as the
// user reads them (compared in UTF-8).
#include "CodePage.h"

#include <gtest/gtest.h>

#include "Installer_ids.h"
#include "WizardDriver.h"

namespace {

const std::string kRun = "C:\\QuorixCodePage\\";         // where the copied program runs
const std::string kHosts = "C:\\QuorixCodePageHosts\\";  // stand-in FileMaker Pro installations

struct CodePageCase {
  UINT codePage;
  const char* found;         // the folder that holds FileMaker Pro 5 (UTF-8)
  const char* typed;         // the folder typed for FileMaker Pro 4
  const char* accessDenied;  // the system's words, as Wine gives them
};

// In Shift_JIS the second byte of ソ and 表 is 0x5C, the backslash of ASCII:
// a folder whose name ends in 表 still needs a backslash before the file.
const CodePageCase kCases[] = {
    {932, "ソフト", "予定表", "アクセスが拒否されました。"},
    {1250, "Programy użytkowe", "Zażółć", "Odmówiono dostępu"},
};

class CodePageWizardTest : public WizardTestBase {
 protected:
  CodePageWizardTest() : WizardTestBase(kRun, kHosts) {}
  void SetUp() override {
    cp = CaseOfThisCodePage(kCases);
    ASSERT_NE(nullptr, cp);
    WizardTestBase::SetUp();
  }

  const CodePageCase* cp = nullptr;
};

TEST_F(CodePageWizardTest, FoldersAndTheSystemsWordsReadInTheCodePage) {
  const std::string found = kHosts + cp->found + "\\System\\", typed = kHosts + cp->typed;
  CreateHklmKey(kKey4);
  CreateHklmKey(kKey5);
  PlaceFakeFileMaker(ToCodePage(kHosts + cp->found + "\\"), "5");
  MakeDirs(ToCodePage(found + "Quorix.fmx\\"));  // a folder where the plug-in would go
  Start();
  NextTo(2);
  NextTo(4);  // through the search, which finds only FileMaker Pro 5
  EXPECT_EQ(found, ToUtf8(wizard->Text(IDC_EDTINSTALL5PATH)));
  wizard->SetText(IDC_EDTINSTALL4PATH, ToCodePage(typed));
  NextTo(5);
  Box box = wizard->WaitBox();
  EXPECT_EQ("Setup could not copy the Quorix to " + found + "!", ToUtf8(box.text));
  EXPECT_TRUE(PressBox(box, IDOK));
  ASSERT_TRUE(wizard->WaitPage(6));
  EXPECT_EQ(
      "Setup has installed Quorix for FileMaker Pro 4.\r\nSetup has not installed Quorix for FileMaker "
      "Pro 5: it could not be copied to " +
          found + " (" + cp->accessDenied + ").\r\n\r\nPress the Finish button to exit setup.\r\n",
      ToUtf8(wizard->Text(IDC_TXTFINISHED)));
  Screenshot("installer_page6_codepage_" + std::to_string(cp->codePage));
  EXPECT_TRUE(ReadBytes(BinDir() + "Quorix.fmx") == ReadBytes(ToCodePage(typed + "\\Quorix.fmx")))
      << "no plug-in in " << typed;
}

}  // namespace
