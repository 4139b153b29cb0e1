// The configuration dialog as the host's preferences call and "SMTP-Version"
// open it: every control against its setting both ways, the page list, the
// list editing handlers with their questions, the window's limits and the
// About page.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMHost.h"
#include "PluginTestSupport.h"
#include "Plugin_configdlg.h"
#include "Plugin_globals.h"
#include "Plugin_main.h"
#include "Plugin_prefs.h"
#include "Quorix_version.h"
#include "UiDriver.h"

namespace {

// WindowWaiter matches this caption to find the configuration dialog.
const char kTitle[] = "Quorix - A FileMaker Pro 4.x/5.x Plug-in";
using Lines = std::vector<std::string>;

// Each test starts from an empty settings tree. The host is released before the tree is deleted,
// so values written while it goes away are deleted as well.
class ConfigDialog : public ::testing::Test {
 protected:
  void SetUp() override { DeleteSettingsTree(); }
  void TearDown() override {
    host.reset();
    DeleteSettingsTree();
  }
  // Initialises the plug-in, which reads the settings key as it is now.
  void Start() {
    // A new host replaces any earlier one, so a test can call Start once per loop run.
    host = std::make_unique<FMHost>(&FMExternCallProc);
    ASSERT_EQ(4, host->Init(5));
  }
  // The host's preferences call, with the script driving the dialog from
  // a second thread; the script closes it.
  void Preferences(const std::function<void(HWND)>& script) {
    Run([this] { host->Preferences(); }, script);
  }
  std::string Version(const std::string& keyword, const std::function<void(HWND)>& script) {
    std::string answer;
    Run([&] { answer = host->Call(0, keyword); }, script);
    return answer;
  }
  // The waiter runs the script on its own thread once a window titled kTitle appears, while call()
  // blocks in the dialog's modal loop. If the script leaves the dialog open for 5 s, a failure is
  // recorded and a cancel is posted, so call() returns instead of hanging.
  void Run(const std::function<void()>& call, const std::function<void(HWND)>& script) {
    WindowWaiter waiter(kTitle, [&](HWND dlg) {
      script(dlg);
      if (!WaitUntilGone(dlg, 5000)) {
        ADD_FAILURE() << "the dialog was left open";
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
      }
    });
    call();
    // Found() is false when call() returned without the titled window ever appearing.
    EXPECT_TRUE(waiter.Found()) << "no dialog came";
  }

  std::unique_ptr<FMHost> host;
};

// Every line ends with CR LF, the last one included: {"a","b"} gives "a\r\nb\r\n", and an empty
// list gives an empty string.
std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// Pairs a 1-based position in the 20-char Clears2 string with its check box caption. The box id is
// IDC_CHKCLEAR plus the position, and position 3 has no entry here.
struct ClearBox {
  int position;
  const char* caption;
};
const ClearBox kClearBoxes[] = {
    {1, "To"},         {2, "From"},         {4, "Subject"},      {5, "CC"},           {6, "BCC"},
    {7, "Body"},       {8, "Header"},       {9, "Footer"},       {10, "Attachments"}, {11, "Email Headers"},
    {12, "HTML Body"}, {13, "HTML Header"}, {14, "HTML Footer"}, {15, "HTML Images"}, {16, "Priority"},
    {17, "Port"},      {18, "Auth Type"},   {19, "Username"},    {20, "Password"},
};

TEST_F(ConfigDialog, LoadsEverySettingIntoItsControlAndCancelWritesNothing) {
  WriteSettingsDword("DisableCharConv", 1);
  WriteSettingsDword("CharConvType", 1);
  WriteSettingsString("Host", "mail.test.example");
  WriteSettingsString("Port", "2525");
  WriteSettingsDword("AuthType", 3);
  WriteSettingsString("Username", "joe");
  WriteSettingsString("Password", "s3cret");  // a plain text value is still read
  WriteSettingsString("From", "Joe <joe@test.example>");
  WriteSettingsString("Subject", "Hello");
  WriteSettingsDword("Timeout", 45);
  WriteSettingsDword("Priority", 2);
  WriteSettingsDword("PopupSent", 1);
  WriteSettingsDword("LineBreak", 100);
  // Positions 1, 2 and 20 hold '1'; the loop below expects exactly those boxes checked.
  WriteSettingsString("Clears2", "11000000000000000001");
  WriteSettingsString("Attach2", "C:\\one.txt\r\nC:\\two.txt\r\n");
  WriteSettingsString("InlineAttach2", "C:\\logo.gif\r\n");
  WriteSettingsString("EHead2", "X-One=1\r\nX-Two=a b\r\n");
  WriteSettingsString("Header", "h1\r\nh2\r\n");
  WriteSettingsString("Footer", "f1\r\n");
  WriteSettingsString("HTMLHeader", "<p>hh</p>\r\n");
  WriteSettingsString("HTMLFooter", "<p>ff</p>\r\n\r\n");
  const std::vector<std::string> before = SettingsValueNames();
  Start();

  Preferences([](HWND dlg) {
    EXPECT_TRUE(IsChecked(dlg, IDC_CHKDISABLECHARCONV));
    EXPECT_EQ(1, ComboIndex(dlg, IDC_CBOXCONVERTTO));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_CBOXCONVERTTO)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_LBLCONVERTTO)));
    EXPECT_EQ("2525", ItemText(dlg, IDC_EDTPORT));
    EXPECT_EQ("mail.test.example", ItemText(dlg, IDC_EDTHOST));
    EXPECT_EQ(3, ComboIndex(dlg, IDC_CBOXAUTHTYPE));
    EXPECT_EQ("joe", ItemText(dlg, IDC_EDTUSERNAME));
    EXPECT_EQ("s3cret", ItemText(dlg, IDC_EDTPASSWORD));
    EXPECT_NE(0, GetWindowLongA(GetDlgItem(dlg, IDC_EDTPASSWORD), GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ("Joe <joe@test.example>", ItemText(dlg, IDC_EDTFROM));
    EXPECT_EQ("Hello", ItemText(dlg, IDC_EDTSUBJECT));
    // A stored Priority of 2 shows as combo index 1, so the stored value is one above the index.
    EXPECT_EQ(1, ComboIndex(dlg, IDC_CBOXPRIORITY));
    EXPECT_EQ("45", ItemText(dlg, IDC_EDTTIMEOUT));
    EXPECT_EQ("100", ItemText(dlg, IDC_EDTLINEBREAK));
    EXPECT_EQ("h1\r\nh2\r\n", ItemText(dlg, IDC_TXTHEADER));
    EXPECT_EQ("f1\r\n", ItemText(dlg, IDC_TXTFOOTER));
    EXPECT_EQ("<p>hh</p>\r\n", ItemText(dlg, IDC_TXTHTMLHEADER));
    EXPECT_EQ("<p>ff</p>\r\n\r\n", ItemText(dlg, IDC_TXTHTMLFOOTER));
    EXPECT_EQ((Lines{"C:\\one.txt", "C:\\two.txt"}), ListBoxItems(dlg, IDC_LSTBATTACHMENTS));
    EXPECT_EQ((Lines{"C:\\logo.gif"}), ListBoxItems(dlg, IDC_LSTBHTMLIMAGES));
    EXPECT_EQ((std::vector<Row>{{"X-One", "1"}, {"X-Two", "a b"}}), ListViewRows(dlg, IDC_LSTVEMAILHEADERS));
    EXPECT_TRUE(IsChecked(dlg, IDC_CHKPOPUPSENT));
    for (const ClearBox& b : kClearBoxes)
      EXPECT_EQ(b.position <= 2 || b.position == 20, IsChecked(dlg, IDC_CHKCLEAR + b.position)) << b.caption;
    Click(dlg, IDCANCEL);
  });

  // Cancel adds no value names. Password still being REG_SZ shows it was not rewritten either.
  EXPECT_EQ(before.size(), SettingsValueNames().size());
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(ReadSettingsValue("Password", type, data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);  // a save would have protected it
  EXPECT_EQ("mail.test.example", ReadSettingsString("Host"));
}

TEST_F(ConfigDialog, OkSavesEveryControlExactlyAsTyped) {
  Start();
  Preferences([](HWND dlg) {
    SetChecked(dlg, IDC_CHKDISABLECHARCONV, true);
    SelectCombo(dlg, IDC_CBOXCONVERTTO, 2);
    SetItemText(dlg, IDC_EDTPORT, "587");
    SetItemText(dlg, IDC_EDTHOST, " smtp.test.example ");
    SelectCombo(dlg, IDC_CBOXAUTHTYPE, 2);
    SetItemText(dlg, IDC_EDTUSERNAME, "ann ");
    SetItemText(dlg, IDC_EDTPASSWORD, "pa ss");
    SetItemText(dlg, IDC_EDTFROM, "Ann <ann@test.example>");
    SetItemText(dlg, IDC_EDTSUBJECT, "Re: news");
    SelectCombo(dlg, IDC_CBOXPRIORITY, 4);
    SetItemText(dlg, IDC_EDTTIMEOUT, "120");
    SetItemText(dlg, IDC_EDTLINEBREAK, "200");
    SetItemText(dlg, IDC_TXTHEADER, "line one\r\n\r\nline three");
    SetItemText(dlg, IDC_TXTFOOTER, "");
    SetItemText(dlg, IDC_TXTHTMLHEADER, "<b>top</b>\r\n");
    SetItemText(dlg, IDC_TXTHTMLFOOTER, "<i>end</i>");
    SetChecked(dlg, IDC_CHKPOPUPSENT, true);
    SetChecked(dlg, IDC_CHKCLEAR + 4, true);
    SetChecked(dlg, IDC_CHKCLEAR + 20, true);
    Click(dlg, IDOK);
  });

  // From an empty tree, OK writes 21 value names.
  EXPECT_EQ(21u, SettingsValueNames().size());
  EXPECT_EQ(1u, ReadSettingsDword("DisableCharConv"));
  EXPECT_EQ(2u, ReadSettingsDword("CharConvType"));
  EXPECT_EQ("587", ReadSettingsString("Port"));
  EXPECT_EQ(" smtp.test.example ", ReadSettingsString("Host"));
  EXPECT_EQ(2u, ReadSettingsDword("AuthType"));
  EXPECT_EQ("ann ", ReadSettingsString("Username"));
  // The prefs keep the plain password, while the stored value is REG_BINARY and decrypts for this
  // user back to the typed text.
  EXPECT_EQ("pa ss", PluginPrefs->Password);
  DWORD type = 0;
  std::string blob, plain;
  ASSERT_TRUE(ReadSettingsValue("Password", type, blob));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  ASSERT_TRUE(UnprotectForUser(blob, plain));
  EXPECT_EQ("pa ss", plain);
  EXPECT_EQ("Ann <ann@test.example>", ReadSettingsString("From"));
  EXPECT_EQ("Re: news", ReadSettingsString("Subject"));
  // Combo index 4 is saved as 5, the same offset of one seen when loading.
  EXPECT_EQ(5u, ReadSettingsDword("Priority"));
  EXPECT_EQ(120u, ReadSettingsDword("Timeout"));
  EXPECT_EQ(200u, ReadSettingsDword("LineBreak"));
  // A text lacking a final CR LF gains one on save, while an empty footer stays empty.
  EXPECT_EQ("line one\r\n\r\nline three\r\n", ReadSettingsString("Header"));
  EXPECT_EQ("", ReadSettingsString("Footer"));
  EXPECT_EQ("<b>top</b>\r\n", ReadSettingsString("HTMLHeader"));
  EXPECT_EQ("<i>end</i>\r\n", ReadSettingsString("HTMLFooter"));
  EXPECT_EQ(1u, ReadSettingsDword("PopupSent"));
  // Boxes 4 and 20 give '1' at string offsets 3 and 19; all other positions give '0'.
  EXPECT_EQ("00010000000000000001", ReadSettingsString("Clears2"));
}

// Five runs, position p checked in run k when bit k of p is set: a box
// wired to another position shows up in at least one run. Each run then
// turns every box over and saves.
TEST_F(ConfigDialog, EachClearsPositionHasItsOwnBox) {
  // Each run stores bit `bit` of every position. For example, p = 5 (binary 00101) is stored as
  // '1' in runs 0 and 2 only.
  for (int bit = 0; bit < 5; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    std::string stored(20, '0'), expected(20, '0');
    for (int p = 1; p <= 20; ++p) {
      stored[p - 1] = (p >> bit) & 1 ? '1' : '0';
      // Every box is toggled before saving, so each expected digit is the stored one inverted. The
      // exception is position 3, which has no box and is saved as '0' even when stored as '1'.
      expected[p - 1] = p == 3 ? '0' : (stored[p - 1] == '1' ? '0' : '1');
    }
    // Each run starts from a tree holding only Clears2.
    DeleteSettingsTree();
    WriteSettingsString("Clears2", stored);
    Start();
    Preferences([&](HWND dlg) {
      for (const ClearBox& b : kClearBoxes) {
        const int id = IDC_CHKCLEAR + b.position;
        EXPECT_EQ(b.caption, ItemText(dlg, id));
        EXPECT_EQ(stored[b.position - 1] == '1', IsChecked(dlg, id)) << b.caption;
        SetChecked(dlg, id, !IsChecked(dlg, id));
      }
      // No control exists for position 3.
      EXPECT_EQ(nullptr, GetDlgItem(dlg, IDC_CHKCLEAR + 3));
      Click(dlg, IDOK);
    });
    EXPECT_EQ(expected, ReadSettingsString("Clears2"));
  }
}

// A one-char Clears2 loads as only position 1 checked. Cancel leaves the stored value alone, but
// the prefs already hold the padded 20-char form, and Shutdown writes that form back.
TEST_F(ConfigDialog, ShortClearsIsLengthenedInTheSettingsEvenOnCancel) {
  WriteSettingsString("Clears2", "1");
  Start();
  Preferences([](HWND dlg) {
    for (const ClearBox& b : kClearBoxes)
      EXPECT_EQ(b.position == 1, IsChecked(dlg, IDC_CHKCLEAR + b.position));
    Click(dlg, IDCANCEL);
  });
  EXPECT_EQ("1", ReadSettingsString("Clears2"));
  EXPECT_EQ("10000000000000000000", PluginPrefs->Clears2);
  host->Shutdown();
  EXPECT_EQ("10000000000000000000", ReadSettingsString("Clears2"));
}

// Stored numbers outside a control's choices: drop-down lists show no
// selection (Priority then saves 0, the two others keep their number), the
// up-down controls show and save the nearest end of their range.
TEST_F(ConfigDialog, NumbersOutsideTheControlsChoices) {
  // Case 0 lies below every range and case 1 above it. Timeout 0 shows 1 and 301 shows 300; line
  // break 79 shows 80 and 1000 shows 256. These are the ends of the up-down ranges 1..300 and
  // 80..256.
  struct Case {
    DWORD priority, charConv, authType, timeout, lineBreak;
    const char *timeoutShown, *lineBreakShown;
    DWORD savedTimeout, savedLineBreak;
  } cases[] = {
      {0, 3, 4, 0, 79, "1", "80", 1, 80},
      {6, 7, 9, 301, 1000, "300", "256", 300, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("priority " + std::to_string(c.priority));
    DeleteSettingsTree();
    WriteSettingsDword("Priority", c.priority);
    WriteSettingsDword("CharConvType", c.charConv);
    WriteSettingsDword("AuthType", c.authType);
    WriteSettingsDword("Timeout", c.timeout);
    WriteSettingsDword("LineBreak", c.lineBreak);
    Start();
    Preferences([&](HWND dlg) {
      // -1 means no entry is selected.
      EXPECT_EQ(-1, ComboIndex(dlg, IDC_CBOXPRIORITY));
      EXPECT_EQ(-1, ComboIndex(dlg, IDC_CBOXCONVERTTO));
      EXPECT_EQ(-1, ComboIndex(dlg, IDC_CBOXAUTHTYPE));
      EXPECT_EQ(c.timeoutShown, ItemText(dlg, IDC_EDTTIMEOUT));
      EXPECT_EQ(c.lineBreakShown, ItemText(dlg, IDC_EDTLINEBREAK));
      Click(dlg, IDOK);
    });
    EXPECT_EQ(0u, ReadSettingsDword("Priority"));
    EXPECT_EQ(c.charConv, ReadSettingsDword("CharConvType"));
    EXPECT_EQ(c.authType, ReadSettingsDword("AuthType"));
    EXPECT_EQ(c.savedTimeout, ReadSettingsDword("Timeout"));
    EXPECT_EQ(c.savedLineBreak, ReadSettingsDword("LineBreak"));
  }
}

TEST_F(ConfigDialog, HeaderLinesBecomeRowsAndRowsBecomeLines) {
  // The loader skips "NoEquals", which has no '=', and "=leading", which has an empty name. It
  // splits at the first '=', so X-B keeps "c=d", keeps an empty value, and keeps the duplicate X-A
  // rows in order.
  WriteSettingsString("EHead2", Joined({"X-A=1", "NoEquals", "X-A=2", "=leading", "X-B=c=d", "X-Empty="}));
  Start();
  Preferences([](HWND dlg) {
    EXPECT_EQ((std::vector<Row>{{"X-A", "1"}, {"X-A", "2"}, {"X-B", "c=d"}, {"X-Empty", ""}}),
              ListViewRows(dlg, IDC_LSTVEMAILHEADERS));
    Click(dlg, IDOK);
  });
  // Saving rebuilds name=value lines from the rows, so the skipped lines are gone for good.
  EXPECT_EQ(Joined({"X-A=1", "X-A=2", "X-B=c=d", "X-Empty="}), ReadSettingsString("EHead2"));
}

TEST_F(ConfigDialog, ListControlsAreSetUpAsTheirPagesNeedThem) {
  Start();
  Preferences([](HWND dlg) {
    EXPECT_EQ((Lines{"Highest", "High", "Normal", "Low", "Lowest"}), ComboItems(dlg, IDC_CBOXPRIORITY));
    EXPECT_EQ((Lines{"None (off)", "Plain", "Login", "CRAM-MD5"}), ComboItems(dlg, IDC_CBOXAUTHTYPE));
    EXPECT_EQ((Lines{"ISO-8859-1 (US, Western Europe)", "ISO-8859-2 (Central and Eastern Europe)",
                     "ISO-2022-JP (Japanese)"}),
              ComboItems(dlg, IDC_CBOXCONVERTTO));
    // The timeout edit accepts at most three characters, enough for the upper end of 300.
    EXPECT_EQ(3, SendDlgItemMessageA(dlg, IDC_EDTTIMEOUT, EM_GETLIMITTEXT, 0, 0));
    // UDM_GETRANGE returns the maximum in the low word and the minimum in the high word, so
    // MAKELONG(300, 1) means 1 to 300.
    EXPECT_EQ(MAKELONG(300, 1), SendDlgItemMessageA(dlg, IDC_SPNRTIMEOUT, UDM_GETRANGE, 0, 0));
    EXPECT_EQ(MAKELONG(256, 80), SendDlgItemMessageA(dlg, IDC_SPNRLINEBREAK, UDM_GETRANGE, 0, 0));
    EXPECT_EQ(GetDlgItem(dlg, IDC_EDTTIMEOUT),
              reinterpret_cast<HWND>(SendDlgItemMessageA(dlg, IDC_SPNRTIMEOUT, UDM_GETBUDDY, 0, 0)));
    HWND lv = GetDlgItem(dlg, IDC_LSTVEMAILHEADERS);
    char name[32] = {};
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = name;
    col.cchTextMax = sizeof name;
    SendMessageA(lv, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    EXPECT_STREQ("Name", name);
    EXPECT_EQ(112, col.cx);
    // The same struct and name buffer are reused for column 1; the mask fills both the text and
    // the width.
    SendMessageA(lv, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
    EXPECT_STREQ("Value", name);
    EXPECT_EQ(200, col.cx);
    const LONG style = GetWindowLongA(lv, GWL_STYLE);
    EXPECT_EQ(LVS_REPORT, style & LVS_TYPEMASK);
    EXPECT_NE(0, style & LVS_SHOWSELALWAYS);
    EXPECT_NE(0, style & LVS_NOSORTHEADER);
    EXPECT_EQ(0, style & LVS_EDITLABELS);
    EXPECT_NE(0, SendMessageA(lv, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
    Click(dlg, IDCANCEL);
  });
}

TEST_F(ConfigDialog, DisablingTheConversionDisablesItsCharacterSet) {
  Start();
  Preferences([](HWND dlg) {
    // Switches to page 10, Advanced in kPages, before pressing the box.
    ClickListBox(dlg, IDC_LSTBTABS, 10);
    for (bool disabled : {true, false}) {
      // In an empty tree the box starts unchecked, so the first press checks it and the second
      // clears it. Each press must flip the enabled state of the combo and its label.
      PressButton(dlg, IDC_CHKDISABLECHARCONV);
      EXPECT_EQ(disabled, IsChecked(dlg, IDC_CHKDISABLECHARCONV));
      EXPECT_EQ(!disabled, IsWindowEnabled(GetDlgItem(dlg, IDC_CBOXCONVERTTO)) != 0);
      EXPECT_EQ(!disabled, IsWindowEnabled(GetDlgItem(dlg, IDC_LBLCONVERTTO)) != 0);
    }
    Click(dlg, IDCANCEL);
  });
}

// The three list pages: Remove without a selection, Remove and Clear All
// answered No (nothing changes) and Yes.
TEST_F(ConfigDialog, RemoveAndClearAskFirstAndOnlyYesActs) {
  struct Case {
    const char* page;
    // pageIndex follows kPages: 5 is Attachments, 6 is HTML Images and 7 is E-Headers.
    int pageIndex, remove, clear, list;
    bool listView;
    const char *noSelection, *removeFirst, *clearAll, *setting;
  } cases[] = {
      {"Attachments", 5, IDC_BTNREMATTACHMENT, IDC_BTNCLRATTACHMENT, IDC_LSTBATTACHMENTS, false,
       "Please select an Attachment to Remove.", "Are you sure you want to remove C:\\one.txt?",
       "Are you sure you want to remove all Attachments?", "Attach2"},
      {"HTML Images", 6, IDC_BTNREMHTMLIMAGE, IDC_BTNCLRHTMLIMAGE, IDC_LSTBHTMLIMAGES, false,
       "Please select an HTML Image to Remove.", "Are you sure you want to remove C:\\one.txt?",
       "Are you sure you want to remove all HTML Images?", "InlineAttach2"},
      {"E-Headers", 7, IDC_BTNREMEMAILHEADER, IDC_BTNCLREMAILHEADER, IDC_LSTVEMAILHEADERS, true,
       "Please select an Email Header to Remove.", "Are you sure you want to remove X-One?",
       "Are you sure you want to remove all Email Headers?", "EHead2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    DeleteSettingsTree();
    WriteSettingsString(c.setting, c.listView ? "X-One=1\r\nX-Two=2\r\nX-Three=3\r\n"
                                              : "C:\\one.txt\r\nC:\\two.txt\r\nC:\\three.txt\r\n");
    Start();
    Preferences([&](HWND dlg) {
      auto count = [&] {
        return c.listView ? ListViewRows(dlg, c.list).size() : ListBoxItems(dlg, c.list).size();
      };
      auto select = [&](int i) {
        if (c.listView)
          SelectListViewRow(dlg, c.list, i);
        else
          SendDlgItemMessageA(dlg, c.list, LB_SETCURSEL, i, 0);
      };
      ClickListBox(dlg, IDC_LSTBTABS, c.pageIndex);
      Box box;

      // The click is posted so this thread can answer the handler's box; a sent click would block
      // until the box closed.
      ClickLater(dlg, c.remove);
      // With no selection, Remove gives an OK-only notice rather than a question.
      ASSERT_TRUE(AnswerBox(IDOK, box));
      EXPECT_EQ(c.noSelection, box.text);
      EXPECT_EQ("Quorix", box.title);
      EXPECT_FALSE(box.yesNo);

      // Selects row 0 without any notification; Remove reads the current selection itself.
      select(0);
      ClickLater(dlg, c.remove);
      // No keeps all three entries; the following Yes removes the first, leaving two.
      ASSERT_TRUE(AnswerBox(IDNO, box));
      EXPECT_EQ(c.removeFirst, box.text);
      EXPECT_EQ("Confirm", box.title);
      EXPECT_TRUE(box.yesNo);
      EXPECT_EQ(3u, count());

      ClickLater(dlg, c.remove);
      ASSERT_TRUE(AnswerBox(IDYES, box));
      EXPECT_EQ(c.removeFirst, box.text);
      EXPECT_EQ(2u, count());

      ClickLater(dlg, c.clear);
      ASSERT_TRUE(AnswerBox(IDNO, box));
      EXPECT_EQ(c.clearAll, box.text);
      EXPECT_TRUE(box.yesNo);
      EXPECT_EQ(2u, count());

      // What is left is saved in its order.
      Click(dlg, IDOK);
    });
    EXPECT_EQ(c.listView ? "X-Two=2\r\nX-Three=3\r\n" : "C:\\two.txt\r\nC:\\three.txt\r\n",
              ReadSettingsString(c.setting));

    // Reopens the dialog on the two saved entries. Clear All answered Yes empties the list, and OK
    // stores an empty string.
    Preferences([&](HWND dlg) {
      Box box;
      ClickLater(dlg, c.clear);
      ASSERT_TRUE(AnswerBox(IDYES, box));
      EXPECT_EQ(c.clearAll, box.text);
      EXPECT_EQ(0u, c.listView ? ListViewRows(dlg, c.list).size() : ListBoxItems(dlg, c.list).size());
      Click(dlg, IDOK);
    });
    EXPECT_EQ("", ReadSettingsString(c.setting));
  }
}

TEST_F(ConfigDialog, AddChoosesAFileAndAppendsItsPathEvenTwice) {
  // An empty file in the temp directory, with spaces in its name, gives the file dialog an
  // existing path to choose.
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string path = std::string(tmp) + "quorix ui attachment.txt";
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(f);

  struct Case {
    int pageIndex, add, list;
    const char *title, *setting;
  } cases[] = {
      {5, IDC_BTNADDATTACHMENT, IDC_LSTBATTACHMENTS, "Add Attachment...", "Attach2"},
      {6, IDC_BTNADDHTMLIMAGE, IDC_LSTBHTMLIMAGES, "Add HTML Image...", "InlineAttach2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DeleteSettingsTree();
    Start();
    Preferences([&](HWND dlg) {
      ClickListBox(dlg, IDC_LSTBTABS, c.pageIndex);
      // Two adds of the same path both append, so duplicates are kept; the third add is cancelled
      // and adds nothing.
      for (int i = 0; i < 2; ++i) {
        ClickLater(dlg, c.add);
        HWND open = WaitForWindow(c.title);
        ASSERT_NE(nullptr, open);
        if (i == 0) Screenshot(std::string("config_file_dialog_") + c.setting);
        ChooseInFileDialog(open, path);
        ASSERT_TRUE(WaitUntilGone(open));
      }
      ClickLater(dlg, c.add);
      HWND open = WaitForWindow(c.title);
      ASSERT_NE(nullptr, open);
      // The cancel is posted to the file dialog itself, not to the configuration dialog.
      PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
      ASSERT_TRUE(WaitUntilGone(open));
      EXPECT_EQ((Lines{path, path}), ListBoxItems(dlg, c.list));
      Click(dlg, IDOK);
    });
    EXPECT_EQ(Joined({path, path}), ReadSettingsString(c.setting));
  }
  DeleteFileA(path.c_str());
}

TEST_F(ConfigDialog, AddEmailHeaderAppendsTheRowOfItsDialog) {
  Start();
  Preferences([](HWND dlg) {
    ClickListBox(dlg, IDC_LSTBTABS, 7);
    for (bool ok : {true, false}) {
      ClickLater(dlg, IDC_BTNADDEMAILHEADER);
      HWND add = WaitForWindow("Add Email Header...");
      ASSERT_NE(nullptr, add);
      // The add dialog is owned by the configuration dialog and disables it while open; after both
      // rounds the owner must be enabled again.
      EXPECT_EQ(dlg, GetWindow(add, GW_OWNER));
      EXPECT_FALSE(IsWindowEnabled(dlg));  // modal above the configuration dialog
      SetItemText(add, IDC_EDTHEADERNAME, ok ? "X-Mailer" : "X-Dropped");
      SetItemText(add, IDC_EDTHEADERVALUE, "Quorix test");
      if (ok) Screenshot("config_add_email_header");
      // The OK round adds X-Mailer; the cancel round's X-Dropped must not reach the list.
      Click(add, ok ? IDOK : IDCANCEL);
      ASSERT_TRUE(WaitUntilGone(add));
    }
    EXPECT_TRUE(IsWindowEnabled(dlg));
    EXPECT_EQ((std::vector<Row>{{"X-Mailer", "Quorix test"}}), ListViewRows(dlg, IDC_LSTVEMAILHEADERS));
    Click(dlg, IDOK);
  });
  EXPECT_EQ("X-Mailer=Quorix test\r\n", ReadSettingsString("EHead2"));
}

// Names are in page-list order. heading holds the lines of the page's first control, which are
// compared joined with CR LF.
struct Page {
  const char* name;
  Lines heading;  // none for About
};
const Page kPages[] = {
    {"Basics",
     {"Default Settings:", "  Quorix uses these settings when you do not set values with their ",
      "associated Assign/Append functions."}},
    {"Header",
     {"Default Body Header:", "  Quorix uses this when you do not set a Header with the ",
      "SMTP-HeaderAssign Function."}},
    {"Footer",
     {"Default Body Footer:", "  Quorix uses this when you do not set a Footer with the ",
      "SMTP-FooterAssign Function."}},
    {"HTML Header",
     {"Default HTML Body Header:", "  Quorix uses this when you do not set an HTML Header with the ",
      "SMTP-HTMLHeaderAssign Function."}},
    {"HTML Footer",
     {"Default HTML Body Footer:", "  Quorix uses this when you do not set an HTML Footer with the ",
      "SMTP-HTMLFooterAssign Function."}},
    {"Attachments", {"Email Attachments:", "  Quorix will send these Attachments with every Email."}},
    {"HTML Images", {"HTML Image Attachments:", "  Quorix will send these HTML Images with every Email."}},
    {"E-Headers", {"Email Headers:", "  Quorix will add these Email Headers to every Email."}},
    {"Authentication",
     {"Authentication:", "  Quorix uses these settings for mail servers that require you to log ",
      "in before sending email."}},
    {"After Send", {"Quorix will do the following after sending each Email:"}},
    {"Advanced",
     {"Advanced Settings:", "  Only change these settings if you know exactly what you are ",
      "doing, or if we instruct you to do so."}},
    {"About", {}},
};

// Each page's first control (its heading, or the About page's panel).
int PageId(int page) { return IDC_PAGE_FIRST + IDC_PAGE_SPAN * page; }

// Checks the first control of all 12 pages: only the one at index shown may be visible.
void ExpectOnlyPageShown(HWND dlg, int shown) {
  for (int p = 0; p < 12; ++p)
    EXPECT_EQ(p == shown, IsWindowVisible(GetDlgItem(dlg, PageId(p))) != 0) << kPages[p].name;
}

TEST_F(ConfigDialog, TheListShowsThePageOfTheEntryClicked) {
  Start();
  Preferences([](HWND dlg) {
    Lines names;
    for (const Page& p : kPages) names.push_back(p.name);
    EXPECT_EQ(names, ListBoxItems(dlg, IDC_LSTBTABS));
    EXPECT_EQ(0, ListBoxIndex(dlg, IDC_LSTBTABS));
    ExpectOnlyPageShown(dlg, 0);
    // Walks backwards from About, so every switch must hide a different page than the one before.
    for (int p = 11; p >= 0; --p) {
      SCOPED_TRACE(kPages[p].name);
      ClickListBox(dlg, IDC_LSTBTABS, p);
      ExpectOnlyPageShown(dlg, p);
      if (!kPages[p].heading.empty()) {
        std::string heading;
        // Lines join with CR LF and no final break: {"a","b"} gives "a\r\nb".
        for (const std::string& line : kPages[p].heading) heading += (heading.empty() ? "" : "\r\n") + line;
        EXPECT_EQ(heading, ItemText(dlg, PageId(p)));
      }
      // The index is padded to two digits, and spaces and hyphens become underscores: page 7 gives
      // "config_page_07_E_Headers".
      std::string shot =
          std::string("config_page_") + (p < 10 ? "0" : "") + std::to_string(p) + "_" + kPages[p].name;
      for (char& ch : shot)
        if (ch == ' ' || ch == '-') ch = '_';
      Screenshot(shot);
    }
    Click(dlg, IDCANCEL);
  });
}

TEST_F(ConfigDialog, WindowIsAnOwnedPopupWithItsSizeLimits) {
  // The host's window, active when the preferences call comes.
  HWND hostWindow = CreateWindowExA(0, "STATIC", "host window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300,
                                    200, nullptr, nullptr, nullptr, nullptr);
  SetActiveWindow(hostWindow);
  ASSERT_EQ(hostWindow, GetActiveWindow());
  Start();
  Preferences([hostWindow](HWND dlg) {
    EXPECT_EQ(kTitle, WindowText(dlg));
    const LONG style = GetWindowLongA(dlg, GWL_STYLE);
    EXPECT_EQ(0, style & WS_CHILD);
    EXPECT_NE(0, style & WS_POPUP);
    EXPECT_NE(0, style & WS_THICKFRAME);
    EXPECT_NE(0, style & WS_SYSMENU);
    EXPECT_EQ(0, style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_EQ(hostWindow, GetWindow(dlg, GW_OWNER));
    // The dialog is owned by the window active at the call and disables it; after the dialog
    // closes, that window must be enabled again.
    EXPECT_FALSE(IsWindowEnabled(hostWindow));

    RECT r;
    GetWindowRect(dlg, &r);
    // Centred on a 1024x768 screen: left = (1024-458)/2 = 283 and top = (768-347)/2 = 210.
    EXPECT_EQ((1024 - 458) / 2, r.left);
    EXPECT_EQ((768 - 347) / 2, r.top);
    EXPECT_EQ(458, r.right - r.left);
    EXPECT_EQ(347, r.bottom - r.top);

    MINMAXINFO info{};
    // Querying WM_GETMINMAXINFO directly shows the limits: the minimum track size equals the
    // initial 458x347, and the maximum is 640x480.
    SendMessageA(dlg, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(640, info.ptMaxSize.x);
    EXPECT_EQ(480, info.ptMaxSize.y);
    EXPECT_EQ(0, info.ptMaxPosition.x);
    EXPECT_EQ(0, info.ptMaxPosition.y);
    EXPECT_EQ(458, info.ptMinTrackSize.x);
    EXPECT_EQ(347, info.ptMinTrackSize.y);
    EXPECT_EQ(640, info.ptMaxTrackSize.x);
    EXPECT_EQ(480, info.ptMaxTrackSize.y);

    // Resizing keeps to the limits; the buttons keep their place at the
    // bottom right, the page list and the pages grow.
    RECT client;
    GetClientRect(dlg, &client);
    const RECT ok = ControlRect(dlg, IDOK), tabs = ControlRect(dlg, IDC_LSTBTABS),
               memo = ControlRect(dlg, IDC_TXTHEADER);
    struct {
      int w, h, expectW, expectH;
    } sizes[] = {{300, 200, 458, 347}, {1000, 900, 640, 480}, {500, 400, 500, 400}};
    for (const auto& s : sizes) {
      SetWindowPos(dlg, nullptr, 0, 0, s.w, s.h, SWP_NOMOVE | SWP_NOZORDER);
      GetWindowRect(dlg, &r);
      EXPECT_EQ(s.expectW, r.right - r.left);
      EXPECT_EQ(s.expectH, r.bottom - r.top);
      RECT c;
      GetClientRect(dlg, &c);
      // dx and dy are the client growth from the first size. OK moves by both, the page list grows
      // only downward with a fixed right edge, and the header memo's right and bottom grow by dx
      // and dy.
      const int dx = c.right - client.right, dy = c.bottom - client.bottom;
      const RECT ok2 = ControlRect(dlg, IDOK), tabs2 = ControlRect(dlg, IDC_LSTBTABS),
                 memo2 = ControlRect(dlg, IDC_TXTHEADER);
      EXPECT_EQ(ok.left + dx, ok2.left);
      EXPECT_EQ(ok.top + dy, ok2.top);
      EXPECT_EQ(tabs.bottom + dy, tabs2.bottom);
      EXPECT_EQ(tabs.right, tabs2.right);
      EXPECT_EQ(memo.right + dx, memo2.right);
      EXPECT_EQ(memo.bottom + dy, memo2.bottom);
    }
    Screenshot("config_resized");
    Click(dlg, IDCANCEL);
  });
  EXPECT_TRUE(IsWindowEnabled(hostWindow));
  DestroyWindow(hostWindow);
}

TEST_F(ConfigDialog, AboutOpensOnItsPageAndAnswersTheVersionEitherWay) {
  Start();
  // With "about" the dialog opens on the About page. Both Cancel and OK give the version answer,
  // and frmConfigDlg is null afterwards.
  for (int button : {IDCANCEL, IDOK}) {
    const std::string answer = Version("about", [button](HWND dlg) {
      EXPECT_EQ(11, ListBoxIndex(dlg, IDC_LSTBTABS));
      ExpectOnlyPageShown(dlg, 11);
      EXPECT_EQ("Version " QUORIX_VERSION, ItemText(dlg, IDC_LBLVERSION));
      EXPECT_EQ("A FileMaker Pro 4.x/5.x Plug-in", ItemText(dlg, IDC_LBLABOUT1));
      EXPECT_EQ("Visit us at:", ItemText(dlg, IDC_LBLABOUT2));
      EXPECT_EQ(kProductURL, ItemText(dlg, IDC_LBLURL));
      EXPECT_NE(0, SendDlgItemMessageA(dlg, IDC_IMGLOGO, STM_GETIMAGE, IMAGE_BITMAP, 0));
      if (button == IDCANCEL) Screenshot("config_about");
      Click(dlg, button);
    });
    EXPECT_EQ("Quorix v." QUORIX_VERSION, answer);
    EXPECT_EQ(nullptr, frmConfigDlg);
  }
  EXPECT_EQ(21u, SettingsValueNames().size());  // written by the OK only

  // CONFIGURE opens on the first page instead, and closing through WM_CLOSE still answers the
  // version.
  const std::string answer = Version("CONFIGURE", [](HWND dlg) {
    EXPECT_EQ(0, ListBoxIndex(dlg, IDC_LSTBTABS));
    ExpectOnlyPageShown(dlg, 0);
    PostMessageA(dlg, WM_CLOSE, 0, 0);  // the close box cancels
  });
  EXPECT_EQ("Quorix v." QUORIX_VERSION, answer);
}

TEST_F(ConfigDialog, EnterPressesOkAndEscCancels) {
  Start();
  Preferences([](HWND dlg) {
    SetItemText(dlg, IDC_EDTSUBJECT, "by Enter");
    // The key is posted to the focused-style edit, so the dialog thread handles it. Enter saves
    // the typed subject, and Esc leaves the stored one as it was.
    PostMessageA(GetDlgItem(dlg, IDC_EDTSUBJECT), WM_KEYDOWN, VK_RETURN, 0);
  });
  EXPECT_EQ("by Enter", ReadSettingsString("Subject"));
  Preferences([](HWND dlg) {
    SetItemText(dlg, IDC_EDTSUBJECT, "by Esc");
    PostMessageA(GetDlgItem(dlg, IDC_EDTSUBJECT), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ("by Enter", ReadSettingsString("Subject"));
}

}  // namespace
