// The body, header and footer functions. The plug-in is linked in so the
// test can see the lists and their 8-bit flags.
#include "LinkedPluginTest.h"

namespace {

using Content = LinkedPluginTest;

// Runs one sequence on each of the six text lists: assign three lines, append one, refuse empty
// appends, then clear with "0" and with "". Each row is checked both by the answer string and by
// the lines the list holds afterwards.
TEST_F(Content, TextFunctionsAssignAppendAndClear) {
  struct Target {
    uint32_t assign, append;
    // Returns a reference into the object f() gives, so the loop reads the live list after each
    // Call and not a snapshot.
    std::function<TStrings&(clsPluginFunctions&)> list;
    std::string cleared, assigned, appendName, appended;
  } targets[] = {
      {20, 21, [](clsPluginFunctions& p) -> TStrings& { return *p.MsgBody; }, "Body Cleared.",
       "Body Assigned:", "BodyAppend", "Appended to Body:"},
      {24, 25, [](clsPluginFunctions& p) -> TStrings& { return *p.MsgHTMLBody; }, "HTML Body Cleared.",
       "HTML Body Assigned:", "HTMLBodyAppend", "Appended to HTML Body:"},
      {29, 30, [](clsPluginFunctions& p) -> TStrings& { return *p.MsgHeader; }, "Header Cleared.",
       "Header Assigned:", "HeaderAppend", "Appended to Header:"},
      {31, 32, [](clsPluginFunctions& p) -> TStrings& { return *p.MsgHTMLHeader; }, "HTML Header Cleared.",
       "HTML Header Assigned:", "HTMLHeaderAppend", "Appended to HTML Header:"},
      {33, 34, [](clsPluginFunctions& p) -> TStrings& { return *p.MsgFooter; }, "Footer Cleared.",
       "Footer Assigned:", "FooterAppend", "Appended to Footer:"},
      {35, 36, [](clsPluginFunctions& p) -> TStrings& { return *p.MsgHTMLFooter; }, "HTML Footer Cleared.",
       "HTML Footer Assigned:", "HTMLFooterAppend", "Appended to HTMLFooter:"},
  };
  for (const Target& t : targets) {
    SCOPED_TRACE(t.assigned);
    // Taken once per row and used by every later check in it; it stays valid as long as the
    // fixture's object lives.
    TStrings& list = t.list(f());
    // Parameters and answers split lines on "\r": "one\r\rthree" is three lines with an empty one
    // in the middle, and the answer echoes them after the label.
    EXPECT_EQ(t.assigned + "\rone\r\rthree", Call(t.assign, "one\r\rthree"));
    EXPECT_EQ((Lines{"one", "", "three"}), LinesOf(list));
    EXPECT_EQ(t.appended + "\rfour", Call(t.append, "four"));  // only the appended lines
    EXPECT_EQ((Lines{"one", "", "three", "four"}), LinesOf(list));
    // "", "0" and a lone "\r" all count as nothing to append; each is refused and the list keeps
    // the four lines from the steps above.
    for (const char* empty : {"", "0", "\r"}) {
      EXPECT_EQ("ERROR: " + t.appendName + ": Nothing to Append", Call(t.append, empty));
      EXPECT_EQ(4, list.Count());
    }
    EXPECT_EQ(t.assigned + "\r   ", Call(t.assign, "   "));  // blanks are text
    EXPECT_EQ(t.assigned + "\r\r", Call(t.assign, "\r\r"));  // so are two empty lines
    // Unlike the blank cases above, "0" on an assign empties the list and answers only the cleared
    // label.
    EXPECT_EQ(t.cleared, Call(t.assign, "0"));
    EXPECT_TRUE(list.Empty());
    // Refills the list so the following empty-parameter assign has something to clear.
    Call(t.assign, "x");
    EXPECT_EQ(t.cleared, Call(t.assign, ""));
    EXPECT_TRUE(list.Empty());
  }
}

// A list's flag follows its last assign: an append of plain text leaves a raised flag up, and a
// plain assign lowers it. Each list has its own flag, so setting the footer leaves the body's flag
// as it was.
TEST_F(Content, EightBitFlagsFollowTheHostBytes) {
  Call(29, "Gr\x9A\x9F");  // Mac Roman bytes above 127
  EXPECT_TRUE(f().Header8Bit);
  Call(30, "plain");
  EXPECT_TRUE(f().Header8Bit);
  Call(29, "plain");
  EXPECT_FALSE(f().Header8Bit);
  Call(21, "caf\x8E");
  EXPECT_TRUE(f().Body8Bit);
  EXPECT_EQ("caf\xE9", (*f().MsgBody)[0]);  // converted to Windows-1252
  // Clearing the body with "0" also lowers its flag.
  Call(20, "0");
  EXPECT_FALSE(f().Body8Bit);
  Call(33, "\xA9 2026");
  EXPECT_TRUE(f().Footer8Bit);
  EXPECT_FALSE(f().Body8Bit);
}

// Each file is written with the given bytes and then assigned through function 22. CRLF, LF and
// lone CR ends all split lines, and a final line end adds no empty line. A zero byte ends the
// text, so "c" and "d" are dropped.
TEST_F(Content, FileBodiesAreReadAsTheyAreOnDisk) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
    bool high;
  } cases[] = {
      {"crlf.txt", "a\r\nb\r\n", {"a", "b"}, false},
      {"lf.txt", "a\nb\n\nc", {"a", "b", "", "c"}, false},
      {"cr.txt", "a\rb", {"a", "b"}, false},
      {"zero-byte.txt", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}, false},
      {"empty.txt", "", {}, false},
      {"high-last.txt", "plain\r\nlast \xE9", {"plain", "last \xE9"}, true},  // no host conversion
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = File(c.name, c.bytes);
    // The path is passed with two leading spaces and a trailing tab, and the answer names the
    // trimmed path, so the padding is not taken as part of the file name.
    EXPECT_EQ("Body Assigned to Text File: " + path, Call(22, "  " + path + " \t"));
    EXPECT_EQ(c.lines, LinesOf(*f().MsgBody));
    EXPECT_EQ(c.high, f().Body8Bit);
  }
  // high.txt holds one byte above 127 and plain.txt one CRLF-ended line, for the append checks
  // below.
  std::string high = File("high.txt", "\xFC");
  std::string plain = File("plain.txt", "x\r\n");
  Call(22, plain);
  // The answer names only the first line's path, and the second parameter line adds nothing to the
  // body.
  EXPECT_EQ("Text File Appended to Body: " + high, Call(23, high + "\rignored line"));
  EXPECT_TRUE(f().Body8Bit);
  // The file's line follows the body's existing line, stored as the byte it was on disk.
  EXPECT_EQ((Lines{"x", "\xFC"}), LinesOf(*f().MsgBody));
  Call(23, plain);
  EXPECT_TRUE(f().Body8Bit);  // raised, never lowered by an append

  // Functions 26 and 27 repeat the file assign and append on the HTML body list.
  EXPECT_EQ("HTML Body Assigned to Text File: " + plain, Call(26, plain));
  EXPECT_EQ("Text File Appended to HTML Body: " + high, Call(27, high + "\rsecond"));
  EXPECT_EQ((Lines{"x", "\xFC"}), LinesOf(*f().MsgHTMLBody));
}

// Both bodies are filled first, so each failing call can be shown to leave both lists as they
// were.
TEST_F(Content, FileFunctionFailuresLeaveTheMessageAlone) {
  Call(20, "old body");
  Call(24, "old html");
  // dir ends with a separator; removing it gives the folder's own path, which must be refused as a
  // file that does not exist.
  std::string folder = dir;
  folder.pop_back();
  struct Case {
    uint32_t n;
    std::string param, answer;
  } cases[] = {
      {22, folder, "ERROR: FileBodyAssign: File does not exist: " + folder},
      {22, dir + "missing.txt", "ERROR: FileBodyAssign: File does not exist: " + dir + "missing.txt"},
      {23, "", "ERROR: FileBodyAppend: No file to append."},
      {23, " x:\\no\\such.txt ", "ERROR: FileBodyAppend: File does not exist: x:\\no\\such.txt"},
      {26, dir + "missing.txt", "ERROR: HTMLFileBodyAssign: File does not exist: " + dir + "missing.txt"},
      {27, "0", "ERROR: HTMLFileBodyAppend: No file to append."},
      {27, dir + "gone", "ERROR: HTMLFileBodyAppend: File does not exist: " + dir + "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    EXPECT_EQ(c.answer, Call(c.n, c.param));
    EXPECT_EQ(Lines{"old body"}, LinesOf(*f().MsgBody));
    EXPECT_EQ(Lines{"old html"}, LinesOf(*f().MsgHTMLBody));
  }
  // A blank or empty parameter to a file assign is not treated as a missing file: it clears that
  // list and answers its cleared label.
  EXPECT_EQ("Body Cleared.", Call(22, "   "));
  EXPECT_TRUE(f().MsgBody->Empty());
  EXPECT_EQ("HTML Body Cleared.", Call(26, ""));
  EXPECT_TRUE(f().MsgHTMLBody->Empty());
}

// Turns the debug file on, makes one succeeding and one failing call, and turns it off. Each call
// writes a starting and an ending entry naming its method. The first nine characters of each entry
// are skipped so only the message is compared, and entries 3 to 6 belong to the two calls.
TEST_F(Content, TracesNameEachMethod) {
  DeleteDebugLog();
  Call(0, "DEBUG FILE");
  Call(30, "x");
  Call(27, "");
  Call(0, "DEBUG OFF");
  auto lines = DebugLogLines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ("Starting DoHeaderAppend Function", lines[3].substr(9));
  EXPECT_EQ("Ending DoHeaderAppend Function; Result: Appended to Header:", lines[4].substr(9));
  EXPECT_EQ("Starting DoHTMLFileBodyAppend Function", lines[5].substr(9));
  EXPECT_EQ("Ending DoHTMLFileBodyAppend Function; Result: ERROR: HTMLFileBodyAppend: No file to append.",
            lines[6].substr(9));
  DeleteDebugLog();
}

}  // namespace
