// The configuration dialog as FileMaker Pro opens it: through Quorix.fmx,
// by the preferences call and by "SMTP-Version" with "ABOUT".
#include <gtest/gtest.h>

#include "PluginTestSupport.h"
#include "Plugin_configdlg_ids.h"
#include "Quorix_version.h"
#include "UiDriver.h"

namespace {

const char kTitle[] = "Quorix - A FileMaker Pro 4.x/5.x Plug-in";

class PluginDialog : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // Init(5) must answer 4 before any call can reach the dialog.
    ASSERT_EQ(4, host->Init(5));
  }
};

TEST_F(PluginDialog, PreferencesSavesOnOkAndAboutOpensOnItsPage) {
  {
    // The waiter runs the script on the titled window while Preferences blocks. Leaving the braces
    // ends the waiter before the settings are read.
    WindowWaiter waiter(kTitle, [](HWND dlg) {
      EXPECT_EQ(0, ListBoxIndex(dlg, IDC_LSTBTABS));
      SetItemText(dlg, IDC_EDTHOST, "dll.test.example");
      Click(dlg, IDOK);
    });
    host->Preferences();
    EXPECT_TRUE(waiter.Found());
  }
  EXPECT_EQ("dll.test.example", ReadSettingsString("Host"));
  // Saving with OK writes the whole set of 21 values, not only the changed Host.
  EXPECT_EQ(21u, SettingsValueNames().size());

  {
    WindowWaiter waiter(kTitle, [](HWND dlg) {
      // ABOUT opens the dialog on tab 11, the page that shows the about panel.
      EXPECT_EQ(11, ListBoxIndex(dlg, IDC_LSTBTABS));
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, IDC_PNLABOUT)));
      EXPECT_EQ("Version " QUORIX_VERSION, ItemText(dlg, IDC_LBLVERSION));
      EXPECT_NE(0, SendDlgItemMessageA(dlg, IDC_IMGLOGO, STM_GETIMAGE, IMAGE_BITMAP, 0));
      EXPECT_EQ("dll.test.example", ItemText(dlg, IDC_EDTHOST));  // filled from the settings
      SetItemText(dlg, IDC_EDTHOST, "not.saved.example");
      Screenshot("plugin_dll_about");
      Click(dlg, IDCANCEL);
    });
    EXPECT_EQ("Quorix v." QUORIX_VERSION, host->Call("SMTP-Version", "ABOUT"));
    EXPECT_TRUE(waiter.Found());
  }
  // Cancel dropped the edited host, so the stored value is still the one saved by the first
  // dialog.
  EXPECT_EQ("dll.test.example", ReadSettingsString("Host"));
}

}  // namespace
