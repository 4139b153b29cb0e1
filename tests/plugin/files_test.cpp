// The file functions: path lists, the file-open dialog driven as a user
// would, and the path of an open database.
#include "LinkedPluginTest.h"
#include "WindowDriver.h"

namespace {

using Files = LinkedPluginTest;

// Two real files and one missing path drive both path lists. A path that does not exist is
// reported as an error line inside the answer and is not stored, while existing paths go in;
// duplicates are kept.
TEST_F(Files, PathListsStoreExistingFilesAndReportTheRest) {
  const std::string a = File("a.pdf", "%PDF"), b = File("b.png", "png");
  const std::string missing = dir + "missing.doc";
  // Same layout as the text-list table: function numbers, a reference to the live list, the prefix
  // of the error texts, and the answer labels.
  struct Target {
    uint32_t assign, append;
    std::function<TStrings&(clsPluginFunctions&)> list;
    std::string name, cleared, set, added;
  } targets[] = {
      {38, 40, [](clsPluginFunctions& p) -> TStrings& { return *p.MsgAttachments; }, "Attach",
       "Attachments Cleared.", "Attachments set to:", "Attachments added:"},
      {42, 44, [](clsPluginFunctions& p) -> TStrings& { return *p.MsgHTMLImages; }, "HTMLImage",
       "HTML Images Cleared.", "HTML Images set to:", "HTML Images added:"},
  };
  for (const Target& t : targets) {
    SCOPED_TRACE(t.name);
    TStrings& list = t.list(f());
    // The answer gives the stored path and then an error line for the missing one, and only a
    // reaches the list.
    EXPECT_EQ(t.set + "\r" + a + "\rERROR: " + t.name + "Assign: File does not Exist: " + missing,
              Call(t.assign, a + "\r" + missing));
    EXPECT_EQ(Lines{a}, LinesOf(list));
    // Untrimmed, empty lines skipped, a folder refused, duplicates kept.
    std::string folder = dir.substr(0, dir.size() - 1);
    // The parameter lines are b, an empty line, the folder, a, and a with a leading space. The
    // empty line yields nothing and the folder is refused. The padded copy is not trimmed, so it
    // names a file that does not exist, and the error text keeps the space.
    EXPECT_EQ(t.added + "\r" + b + "\rERROR: " + t.name + "Append: File does not Exist: " + folder + "\r" +
                  a + "\rERROR: " + t.name + "Append: File does not Exist:  " + a,
              Call(t.append, b + "\r\r" + folder + "\r" + a + "\r " + a));
    EXPECT_EQ((Lines{a, b, a}), LinesOf(list));
    EXPECT_EQ("ERROR: " + t.name + "Append: Nothing to append.", Call(t.append, ""));
    EXPECT_EQ(3, list.Count());
    // "0" empties the list but answers the set label with nothing after it, not the cleared label.
    EXPECT_EQ(t.set, Call(t.assign, "0"));  // one empty line: emptied, nothing stored
    EXPECT_TRUE(list.Empty());
    // Stores b so the next assign's effect on a filled list can be seen.
    Call(t.assign, b + "\r" + missing);
    // An assign whose only path is missing still empties the list: b from the previous call is
    // gone.
    EXPECT_EQ(t.set + "\rERROR: " + t.name + "Assign: File does not Exist: " + missing,
              Call(t.assign, missing));
    EXPECT_TRUE(list.Empty());
    Call(t.assign, b);
    // Only an empty parameter answers the cleared label.
    EXPECT_EQ(t.cleared, Call(t.assign, ""));
    EXPECT_TRUE(list.Empty());
  }
}

// A folder with and without its trailing separator, and a drive root, are refused by all four
// assign and append functions, and neither list gains an entry.
TEST_F(Files, AFolderIsNeverAnAttachmentOrAnImage) {
  const std::string folder = dir.substr(0, dir.size() - 1);
  struct Case {
    uint32_t n;
    std::string name, first;
  } cases[] = {
      {38, "AttachAssign", "Attachments set to:"},
      {40, "AttachAppend", "Attachments added:"},
      {42, "HTMLImageAssign", "HTML Images set to:"},
      {44, "HTMLImageAppend", "HTML Images added:"},
  };
  for (const Case& c : cases) {
    for (const std::string& path : {folder, dir, std::string("C:\\")}) {
      SCOPED_TRACE(c.name + " " + path);
      EXPECT_EQ(c.first + "\rERROR: " + c.name + ": File does not Exist: " + path, Call(c.n, path));
      EXPECT_TRUE(f().MsgAttachments->Empty());
      EXPECT_TRUE(f().MsgHTMLImages->Empty());
    }
  }
}

// Drives the real file-open dialog. A WindowWaiter acts on the window with the given title and
// picks a file the way a user would, while Call waits for the dialog's answer. A folder that does
// not exist still gets a dialog.
TEST_F(Files, DialogsAssignAppendAndRememberTheLastName) {
  const std::string a = File("report.pdf", "%PDF"), b = File("photo.png", "png");
  {
    // The waiter lives only for this block, so the later dialogs with other titles are not handled
    // by it.
    WindowWaiter w("Assign Attachment...", [&](HWND dlg) {
      Screenshot("file_dialog_assign_attachment");
      ChooseInFileDialog(dlg, a);
    });
    EXPECT_EQ("Attachments set to:\r" + a, Call(39, dir));
    EXPECT_TRUE(w.Found());
  }
  std::string offered;
  {
    WindowWaiter w("Append Attachment...", [&](HWND dlg) {
      char text[MAX_PATH] = {};
      // Reads the text of control 0x47C before choosing; the check below expects it to hold the
      // previously chosen name.
      GetDlgItemTextA(dlg, 0x47C, text, sizeof text);
      offered = text;
      ChooseInFileDialog(dlg, b);
    });
    // The dialog append answers with "appended", not the "added" label of the typed-path append.
    EXPECT_EQ("Attachments appended:\r" + b, Call(41, "C:\\no such folder"));
  }
  EXPECT_NE(std::string::npos, offered.find("report.pdf")) << offered;  // the last choice is offered again
  EXPECT_EQ((Lines{a, b}), LinesOf(*f().MsgAttachments));

  struct Case {
    uint32_t n;
    const char* title;
    std::string answer;
  } cases[] = {
      {43, "Assign HTML Image...", "HTML Images set to:\r" + b},
      {45, "Append HTML Image...", "HTML Images appended:\r" + a},
      {47, "File Name Acquire...", a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The file to pick is the last line of the expected answer. For 47 the answer has no "\r", so
    // rfind gives npos, npos + 1 wraps to 0, and the whole answer is used.
    std::string pick = c.answer.substr(c.answer.rfind('\r') + 1);
    WindowWaiter w(c.title, [&](HWND dlg) { ChooseInFileDialog(dlg, pick); });
    // FileNameAcquire (47) answers the chosen path alone, and the lists checked below show it
    // stored nothing.
    EXPECT_EQ(c.answer, Call(c.n, dir));
  }
  EXPECT_EQ((Lines{b, a}), LinesOf(*f().MsgHTMLImages));
  EXPECT_EQ((Lines{a, b}), LinesOf(*f().MsgAttachments));
}

// Each dialog function is cancelled by posting IDCANCEL to its window. Each answers an empty
// string, the attachment stored beforehand survives, and the image list stays empty.
TEST_F(Files, ACancelledDialogAnswersEmptyAndChangesNothing) {
  const std::string a = File("keep.txt", "x");
  Call(38, a);
  const char* titles[] = {"Assign Attachment...", "Append Attachment...", "Assign HTML Image...",
                          "Append HTML Image...", "File Name Acquire..."};
  // The numbers line up index by index with the titles above.
  uint32_t numbers[] = {39, 41, 43, 45, 47};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(titles[i]);
    WindowWaiter w(titles[i], [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ("", Call(numbers[i], "C:\\does\\not\\exist"));
    EXPECT_TRUE(w.Found());
  }
  EXPECT_EQ(Lines{a}, LinesOf(*f().MsgAttachments));
  EXPECT_TRUE(f().MsgHTMLImages->Empty());
}

TEST_F(Files, PathToDBAcquireAsksTheHost) {
  host->OpenDatabase("Orders.fp5", "C:\\Data\\Orders.fp5");
  host->OpenDatabase("Shared.fp5", "\\\\server\\share\\Shared.fp5");
  host->OpenDatabase("Mac.fp5", "Macintosh HD:Orders");
  host->OpenDatabase("A.fp5", "AB");
  struct Case {
    std::string param, answer;
  } cases[] = {
      {"Orders.fp5", "C:\\Data\\Orders.fp5"},
      {"  Orders.fp5 \t", "C:\\Data\\Orders.fp5"},
      {"Shared.fp5", "\\\\server\\share\\Shared.fp5"},
      {"A.fp5", "AB"},
      {"Mac.fp5", "ERROR: PathToDBAcquire: Database \"Mac.fp5\" is not on the local hard drive."},
      {"Closed.fp5", "ERROR: PathToDBAcquire: Database \"Closed.fp5\" does not exist."},
      {"orders.fp5", "ERROR: PathToDBAcquire: Database \"orders.fp5\" does not exist."},
      {std::string(300, 'n'),
       "ERROR: PathToDBAcquire: Database \"" + std::string(300, 'n') + "\" does not exist."},
      {"", "ERROR: PathToDBAcquire: Missing DB Name."},
      {"   ", "ERROR: PathToDBAcquire: Missing DB Name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    EXPECT_EQ(c.answer, Call(37, c.param));
  }
}

// Uses its own host started at version 12 instead of the fixture's, so the plug-in must read the
// database record in the older layout. The settings tree is deleted before and after so no other
// test sees what this one writes.
TEST(FilesOldHost, PathToDBAcquireReadsTheOlderRecordLayout) {
  DeleteSettingsTree();
  FMHost host(&FMExternCallProc);
  ASSERT_EQ(4, host.Init(12));  // hosts up to 13 keep the path at byte 271
  host.OpenDatabase("Old.fp3", "D:\\Old.fp3");
  EXPECT_EQ("D:\\Old.fp3", host.Call(37, "Old.fp3"));
  host.Shutdown();
  DeleteSettingsTree();
}

}  // namespace
