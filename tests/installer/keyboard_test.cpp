// The real Installer.exe worked with the keyboard alone, keys pressed as on
// the keyboard: Enter goes on from every page, Tab and Space reach Back and
// the check boxes, a folder field takes what is typed, Esc asks what Exit
// asks, and the message boxes keep their own keys. After every page change
// Next (Finish on the last page) has the focus and the default frame, never
// Exit, where Enter would quit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Installer_ids.h"
#include "WizardDriver.h"

namespace {

const std::string kRun = "C:\\QuorixKeys\\";
const std::string kHosts = "C:\\QuorixKeysHosts\\";
const char kQuestion[] = "Setup has not completed.  Are you sure you want to exit?";

class KeyboardTest : public WizardTestBase {
 protected:
  KeyboardTest() : WizardTestBase(kRun, kHosts) {}

  // Presses the key, which leads to the page, where the button that goes
  // on has the focus.
  void KeyTo(WORD vk, int page, bool shift = false) {
    wizard->Key(vk, shift);
    ASSERT_TRUE(wizard->WaitPage(page)) << "page " << wizard->Page() << " instead of " << page;
    ExpectGoOn(page);
  }
  // The button that goes on has the focus and is the only one drawn as the default.
  void ExpectGoOn(int page) {
    const int goOn = page == 6 ? IDC_BTNEXIT : IDC_BTNNEXT;
    EXPECT_EQ(goOn, wizard->WaitFocusedId(goOn)) << "on page " << page;
    EXPECT_EQ(std::vector<std::string>{wizard->StaticText(goOn)}, wizard->DefaultButtons())
        << "on page " << page;
  }
  void KeyFocuses(WORD vk, int id, bool shift = false) {
    wizard->Key(vk, shift);
    EXPECT_EQ(id, wizard->WaitFocusedId(id));
  }
  // The box's own key, once the box has taken the keyboard.
  void KeyInBox(const Box& box, WORD vk) {
    ASSERT_TRUE(WaitUntilIdle(box.wnd));
    wizard->Key(vk);
    EXPECT_TRUE(WaitUntilGone(box.wnd)) << box.text;
  }
};

TEST_F(KeyboardTest, EnterGoesOnFromEveryPage) {
  auto running = std::make_unique<FakeHostWindow>("FMPRO3APP");
  CreateHklmKey(kKey5);
  PlaceFakeFileMaker(kHosts + "FMP5\\", "5");
  Start();
  ASSERT_TRUE(wizard->WaitPage(0));
  ExpectGoOn(0);

  KeyTo(VK_RETURN, 1);
  // Still running: Enter says so again (the text wiped to see it written) and stays.
  wizard->SetText(IDC_TXTCLOSEFMP, "");
  wizard->Key(VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return !wizard->Text(IDC_TXTCLOSEFMP).empty(); }, 20000));
  EXPECT_EQ(1, wizard->Page());
  EXPECT_EQ(IDC_BTNNEXT, wizard->FocusedId());
  running.reset();
  KeyTo(VK_RETURN, 2);

  // Back, which hides on the page it leads to.
  KeyFocuses(VK_TAB, IDC_BTNBACK, true);
  KeyTo(VK_SPACE, 0);
  KeyTo(VK_RETURN, 2);

  // Tab passes Exit on the way to the first check box; Space ticks it and
  // Enter goes on from there.
  KeyFocuses(VK_TAB, IDC_BTNEXIT);
  KeyFocuses(VK_TAB, IDC_CHKINSTALL4);
  ASSERT_FALSE(wizard->Checked(IDC_CHKINSTALL4));
  wizard->Key(VK_SPACE);
  EXPECT_TRUE(WaitUntil([&] { return wizard->Checked(IDC_CHKINSTALL4); }));
  EXPECT_TRUE(wizard->Checked(IDC_CHKINSTALL5));
  KeyTo(VK_RETURN, 4);  // through the search, which finds only FileMaker Pro 5
  Screenshot("installer_page4_focus_on_next");
  EXPECT_EQ(kHosts + "FMP5\\System\\", wizard->Text(IDC_EDTINSTALL5PATH));
  EXPECT_EQ("", wizard->Text(IDC_EDTINSTALL4PATH));

  // No folder for version 4: Enter closes the box, not the wizard, and the
  // field has the focus. What it holds by then (written while the box
  // shows) is all selected, so that what is typed replaces it.
  wizard->Key(VK_RETURN);
  Box box = wizard->WaitBox();
  EXPECT_EQ(
      "You must have an install path for FileMaker Pro 4 before continuing.  Please use the Browse button to "
      "locate the Path.",
      box.text);
  const std::string written = kHosts + "Meanwhile";
  wizard->SetText(IDC_EDTINSTALL4PATH, written);
  KeyInBox(box, VK_RETURN);
  EXPECT_EQ(IDC_EDTINSTALL4PATH, wizard->WaitFocusedId(IDC_EDTINSTALL4PATH));
  EXPECT_EQ(std::make_pair(0, static_cast<int>(written.size())), wizard->Selection(IDC_EDTINSTALL4PATH))
      << "what was selected of \"" << written << "\" when the focus came back";
  Screenshot("installer_page4_field_text_selected");
  EXPECT_EQ(4, wizard->Page());
  EXPECT_FALSE(wizard->HasBox());

  const std::string typed = kHosts + "Typed";  // made by the installation, one level below
  wizard->Type(typed);
  ASSERT_TRUE(WaitUntil([&] { return wizard->Text(IDC_EDTINSTALL4PATH) == typed; }))
      << wizard->Text(IDC_EDTINSTALL4PATH);
  KeyTo(VK_RETURN, 6);  // from inside the field, through the installation
  EXPECT_EQ("Finish", wizard->Text(IDC_BTNEXIT));
  EXPECT_EQ("Setup has successfully installed Quorix.\r\n\r\nPress the Finish button to exit setup.\r\n",
            wizard->Text(IDC_TXTFINISHED));
  Screenshot("installer_page6_focus_on_finish");
  wizard->Key(VK_RETURN);
  EXPECT_EQ(0, wizard->WaitExit());
  EXPECT_EQ(ReadPlugin(), ReadBytes(typed + "\\Quorix.fmx"));
  EXPECT_EQ(ReadPlugin(), ReadBytes(kHosts + "FMP5\\System\\Quorix.fmx"));
}

TEST_F(KeyboardTest, EscAsksWhatExitAsks) {
  RememberBothFolders();
  Start();
  ASSERT_TRUE(wizard->WaitPage(0));
  wizard->Key(VK_ESCAPE);
  Box box = wizard->WaitBox();
  EXPECT_EQ("Confirm", box.title);
  EXPECT_EQ(kQuestion, box.text);
  KeyInBox(box, VK_ESCAPE);  // the question's own Esc is not its Yes
  wizard->Settle();
  EXPECT_TRUE(wizard->Running());
  EXPECT_EQ(0, wizard->Page());
  EXPECT_EQ(IDC_BTNNEXT, wizard->WaitFocusedId(IDC_BTNNEXT));

  // From inside a folder field; Enter in the question is its Yes.
  KeyTo(VK_RETURN, 2);
  KeyTo(VK_RETURN, 4);
  KeyFocuses(VK_TAB, IDC_BTNEXIT);
  KeyFocuses(VK_TAB, IDC_EDTINSTALL4PATH);
  wizard->Key(VK_ESCAPE);
  box = wizard->WaitBox();
  EXPECT_EQ(kQuestion, box.text);
  KeyInBox(box, VK_RETURN);
  EXPECT_EQ(0, wizard->WaitExit());
  EXPECT_FALSE(IsFile(kHosts + "FMP4\\System\\Quorix.fmx"));
}

TEST_F(KeyboardTest, EscOnTheLastPageFinishesWithoutAQuestion) {
  RememberBothFolders();
  Start();
  ASSERT_TRUE(wizard->WaitPage(0));
  KeyTo(VK_RETURN, 2);
  KeyTo(VK_RETURN, 4);
  KeyTo(VK_RETURN, 6);
  wizard->Key(VK_ESCAPE);
  EXPECT_EQ(0, wizard->WaitExit());
  EXPECT_EQ(ReadPlugin(), ReadBytes(kHosts + "FMP5\\System\\Quorix.fmx"));
}

}  // namespace
