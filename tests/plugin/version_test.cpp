// "SMTP-Version": its keywords, the trace lines and the debug log.
#include <regex>

#include "PluginTestSupport.h"
#include "Quorix_version.h"
#include "WindowDriver.h"

namespace {

// Every test starts with the plug-in initialised, and V calls the version function by name.
class Version : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_EQ(4, host->Init(4));
  }
  std::string V(const std::string& param) { return host->Call("SMTP-Version", param); }
};

// Empty, "0", unknown words and ABOUT surrounded by spaces all answer the version. Charset names
// are accepted in any case and shown in upper case. No name means ISO-8859-1, while an unlisted
// name only answers the version. Text after a CR is ignored.
TEST_F(Version, KeywordsAndTheirAnswers) {
  struct Case {
    const char* param;
    const char* answer;
  } cases[] = {
      {"", "Quorix v." QUORIX_VERSION},
      {"0", "Quorix v." QUORIX_VERSION},
      {"whatever", "Quorix v." QUORIX_VERSION},
      {" ABOUT", "Quorix v." QUORIX_VERSION},
      {"ABOUT ", "Quorix v." QUORIX_VERSION},
      {"DISABLECHARCONV", "Character Conversions disabled."},
      {"enablecharconv iso-8859-2", "Character Conversions enabled; using ISO-8859-2"},
      {"ENABLECHARCONV ISO-2022-JP", "Character Conversions enabled; using ISO-2022-JP"},
      {"ENABLECHARCONV ISO-8859-1", "Character Conversions enabled; using ISO-8859-1"},
      {"ENABLECHARCONV KOI8-R", "Quorix v." QUORIX_VERSION},
      {"ENABLECHARCONV", "Character Conversions enabled; using ISO-8859-1"},
      {"DEBUG OFF", "Debug mode is now OFF."},
      {"debug file\rsecond line", "Debug mode is now set to FILE."},
      {"DEBUG OFF", "Debug mode is now OFF."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    EXPECT_EQ(c.answer, V(c.param));
  }
}

// The waiter finds the dialog by its title and posts IDCANCEL to close it. Only then does the call
// return the version.
TEST_F(Version, AboutAndConfigureOpenTheDialogAndAnswerTheVersion) {
  for (const char* keyword : {"about", "Configure"}) {
    SCOPED_TRACE(keyword);
    WindowWaiter cancel("Quorix - A FileMaker Pro 4.x/5.x Plug-in",
                        [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ("Quorix v." QUORIX_VERSION, V(keyword));
    EXPECT_TRUE(cancel.Found());
  }
}

// Both keywords apply at once, and their effect is saved at Shutdown. The disable keyword leaves
// the type chosen by the enable keyword, here 1 for ISO-8859-2.
TEST_F(Version, CharConvKeywordsTakeEffectAtOnceAndAreSaved) {
  EXPECT_EQ("Character Conversions enabled; using ISO-8859-2", V("ENABLECHARCONV ISO-8859-2"));
  EXPECT_EQ("Character Conversions disabled.", V("DISABLECHARCONV"));
  host->Shutdown();
  EXPECT_EQ(1u, ReadSettingsDword("DisableCharConv"));
  EXPECT_EQ(1u, ReadSettingsDword("CharConvType"));
}

// Debug was off when this call started, so no starting line is logged. The file then holds the
// banner, the file stamp line and the ending line.
TEST_F(Version, DebugFileWritesItsLinesUnderTheNewLevel) {
  EXPECT_EQ("Debug mode is now set to FILE.", V("DEBUG FILE"));
  auto lines = DebugLogLines();
  ASSERT_EQ(3u, lines.size());
  // Every line begins with "hh:mm:ss " (nine characters), which is why later checks use substr(9).
  const std::string t = R"(\d\d:\d\d:\d\d )";
  EXPECT_TRUE(std::regex_match(lines[0],
                               std::regex(t + R"(\*\*\* Quorix v\.)" +
                                          std::regex_replace(QUORIX_VERSION, std::regex(R"(\.)"), R"(\.)"))))
      << lines[0];
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex(t + R"(File DateTime Stamp:  \d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")))
      << lines[1];
  EXPECT_TRUE(
      std::regex_match(lines[2], std::regex(t + "Ending DoVersion Function; Result: Debug mode is now set "
                                                "to FILE\\.")))
      << lines[2];

  EXPECT_EQ("Quorix v." QUORIX_VERSION, V(""));
  EXPECT_EQ("Debug mode is now OFF.", V("DEBUG OFF"));
  lines = DebugLogLines();
  // The plain call adds a starting line and an ending line. DEBUG OFF adds a starting line, the
  // stamp and the switch-off line, but no ending line, for 8 in all.
  ASSERT_EQ(8u, lines.size());
  EXPECT_EQ("Starting DoVersion Function", lines[3].substr(9));
  EXPECT_EQ("Ending DoVersion Function; Result: Quorix v." QUORIX_VERSION, lines[4].substr(9));
  EXPECT_EQ("Starting DoVersion Function", lines[5].substr(9));
  EXPECT_EQ("File DateTime Stamp:  ", lines[6].substr(9, 22));
  EXPECT_EQ("Turning Debug Mode OFF", lines[7].substr(9));

  // Off already: nothing more is written.
  EXPECT_EQ("Debug mode is now OFF.", V("DEBUG OFF"));
  EXPECT_EQ(8u, DebugLogLines().size());
}

// When debug is already on, the switch is logged under the old level before the new banner
// appears. The stamp and ending lines make five.
TEST_F(Version, DebugFileWhileOnLogsTheSwitchUnderTheOldLevel) {
  V("DEBUG FILE");
  DeleteDebugLog();
  EXPECT_EQ("Debug mode is now set to FILE.", V("DEBUG FILE"));
  auto lines = DebugLogLines();
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ("Starting DoVersion Function", lines[0].substr(9));
  EXPECT_EQ("Setting Debug Mode to FILE", lines[1].substr(9));
  EXPECT_EQ("*** Quorix v." QUORIX_VERSION, lines[2].substr(9));
  V("DEBUG OFF");
}

// ALERT shows lines in message boxes instead of the file, so the log stays empty. The first box is
// the ending line, because the switch came before it.
TEST_F(Version, AlertModeShowsEveryTraceInAMessageBox) {
  MessageBoxWatcher boxes;
  EXPECT_EQ("Debug mode is now set to ALERT.", V("DEBUG ALERT"));
  EXPECT_EQ("Quorix v." QUORIX_VERSION, V("x"));
  EXPECT_EQ("Debug mode is now OFF.", V("DEBUG OFF"));
  std::vector<std::string> texts = boxes.Texts();
  ASSERT_EQ(6u, texts.size());
  EXPECT_EQ("Ending DoVersion Function; Result: Debug mode is now set to ALERT.", texts[0]);
  EXPECT_EQ("Starting DoVersion Function", texts[1]);
  EXPECT_EQ("Ending DoVersion Function; Result: Quorix v." QUORIX_VERSION, texts[2]);
  EXPECT_EQ("Starting DoVersion Function", texts[3]);
  EXPECT_EQ("File DateTime Stamp:  ", texts[4].substr(0, 22));
  EXPECT_EQ("Turning Debug Mode OFF", texts[5]);
  EXPECT_EQ("Quorix", boxes.Titles()[0]);
  EXPECT_TRUE(DebugLogLines().empty());
}

// The callback records the file's line count as each box appears. Box k shows up while the file
// holds k lines, so each line is written after its box.
TEST_F(Version, BothModeShowsTheBoxBeforeWritingTheLine) {
  std::vector<size_t> linesWhenShown;
  {
    MessageBoxWatcher boxes([&](const std::string&) { linesWhenShown.push_back(DebugLogLines().size()); });
    EXPECT_EQ("Debug mode is now set to BOTH.", V("DEBUG BOTH"));
    EXPECT_EQ("Debug mode is now OFF.", V("DEBUG OFF"));
    EXPECT_EQ(6u, boxes.Texts().size());
  }
  auto lines = DebugLogLines();
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("*** Quorix v." QUORIX_VERSION, lines[0].substr(9));
  EXPECT_EQ("Ending DoVersion Function; Result: Debug mode is now set to BOTH.", lines[2].substr(9));
  // Each box came up while its line was not yet in the file.
  EXPECT_EQ((std::vector<size_t>{0, 1, 2, 3, 4, 5}), linesWhenShown);
}

}  // namespace
