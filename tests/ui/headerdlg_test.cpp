// The header-entry dialog: its window and controls, the names it refuses,
// and the keys and buttons that close it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "Plugin_configdlg.h"
#include "UiDriver.h"

namespace {

// The driver thread finds the dialog by this caption, so a changed caption makes every RunDialog
// call fail at its "no dialog came" check.
const char kTitle[] = "Add Email Header...";
// All seven reserved names share one refusal text, whatever case they are typed in.
const char kReserved[] =
    "You cannot set any of the following headers from here: To, From, Subject, Date, Message-ID, CC, or BCC";

// Builds a dialog, runs the script on it from a second thread while it is
// shown modally, and answers the modal result.
int RunDialog(const std::function<void(HWND)>& script) {
  TdlgAddEmailHeader dlg(nullptr);
  dlg.BuildControls();
  // The lambda captures by reference. script and dlg are still alive for the whole thread because
  // join runs before RunDialog returns.
  std::thread driver([&] {
    HWND wnd = WaitForWindow(kTitle);
    if (!wnd) {
      ADD_FAILURE() << "no dialog came";
      return;
    }
    script(wnd);
    // The script must have closed the dialog within 5000 ms. If it has not, the posted IDCANCEL
    // lets ShowModal return so that join can finish.
    if (!WaitUntilGone(wnd, 5000)) {
      ADD_FAILURE() << "the dialog was left open";
      PostMessageA(wnd, WM_COMMAND, IDCANCEL, 0);
    }
  });
  // This runs on the test thread and blocks in the dialog's modal loop while the driver thread
  // works on the window.
  const int result = dlg.ShowModal();
  driver.join();
  return result;
}

TEST(HeaderEntryDialog, RefusesWhatTheMailBuilderSetsAndNamesItCannotKeep) {
  // Only a space counts as blank in the name: " X-Mailer" is refused but "X-Tab\tName" passes.
  // Reserved names match in any case ("dAtE"), look-alikes such as "Resent-To" pass, and the value
  // may be empty.
  struct Case {
    const char *name, *value, *refusal;  // no refusal: accepted
  } cases[] = {
      {"", "v", "You must have something in the Name Field."},
      {"X Mailer", "v", "You cannot have spaces in the Name Field."},
      {" X-Mailer", "v", "You cannot have spaces in the Name Field."},
      {"TO", "v", kReserved},
      {"from", "v", kReserved},
      {"Subject", "v", kReserved},
      {"dAtE", "v", kReserved},
      {"message-id", "v", kReserved},
      {"Cc", "v", kReserved},
      {"BCC", "v", kReserved},
      {"X-Name=Value", "v", "You cannot have an equals sign in the Name Field."},
      {"Content-Type", "text/plain", nullptr},
      {"Resent-To", "v", nullptr},
      {"X-Tab\tName", "v", nullptr},
      {"X-Empty", "", nullptr},
      {"X-Blanks", "  a value with blanks ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\"");
    const int result = RunDialog([&](HWND dlg) {
      SetItemText(dlg, IDC_EDTHEADERNAME, c.name);
      SetItemText(dlg, IDC_EDTHEADERVALUE, c.value);
      // A refusal opens a message box that this thread must answer next, so the OK click is queued
      // rather than awaited.
      ClickLater(dlg, IDOK);
      if (!c.refusal) return;
      Box box;
      // A failed ASSERT inside the lambda leaves only the lambda. RunDialog's five-second check
      // then cancels the dialog that was left open.
      ASSERT_TRUE(AnswerBox(IDOK, box));
      EXPECT_EQ(c.refusal, box.text);
      EXPECT_EQ("Error", box.title);
      EXPECT_FALSE(box.yesNo);
      EXPECT_TRUE(IsWindowVisible(dlg));  // stays open for a correction
      // The name field still holds the refused text, e.g. "X Mailer" with its space, neither
      // trimmed nor cleared.
      EXPECT_EQ(c.name, ItemText(dlg, IDC_EDTHEADERNAME));
      Click(dlg, IDCANCEL);
    });
    // Accepted names close through OK with 1. Refused ones are closed by the Cancel click in the
    // script, giving 2.
    EXPECT_EQ(c.refusal ? 2 : 1, result);
  }
}

TEST(HeaderEntryDialog, TheCallerReadsTheTextsAsTyped) {
  TdlgAddEmailHeader dlg(nullptr);
  dlg.BuildControls();
  std::thread driver([] {
    HWND wnd = WaitForWindow(kTitle);
    ASSERT_NE(nullptr, wnd);
    SetItemText(wnd, IDC_EDTHEADERNAME, "X-Priority-Note");
    SetItemText(wnd, IDC_EDTHEADERVALUE, " keep me ");
    // An accepted name opens no box, so a plain Click on OK closes the dialog directly.
    Click(wnd, IDOK);
  });
  EXPECT_EQ(1, dlg.ShowModal());
  driver.join();
  // The texts are read after ShowModal has returned, and the value keeps its leading and trailing
  // blanks exactly as typed.
  EXPECT_EQ("X-Priority-Note", dlg.edtHeaderName.Text());
  EXPECT_EQ(" keep me ", dlg.edtHeaderValue.Text());
}

TEST(HeaderEntryDialog, EnterRunsTheOkCheckAndEscOrTheCloseBoxCancel) {
  struct Case {
    const char* what;
    const char* name;
    std::function<void(HWND)> press;
    int result;
  } cases[] = {
      {"Enter in the name", "X-A",
       [](HWND d) { PostMessageA(GetDlgItem(d, IDC_EDTHEADERNAME), WM_KEYDOWN, VK_RETURN, 0); }, 1},
      {"Enter in the value", "X-A",
       [](HWND d) { PostMessageA(GetDlgItem(d, IDC_EDTHEADERVALUE), WM_KEYDOWN, VK_RETURN, 0); }, 1},
      {"Esc", "X-A", [](HWND d) { PostMessageA(GetDlgItem(d, IDC_EDTHEADERNAME), WM_KEYDOWN, VK_ESCAPE, 0); },
       2},
      {"close box", "X-A", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, 2},
      {"Cancel", "X-A", [](HWND d) { PressButton(d, IDCANCEL); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case first types a valid name, so Enter in either edit field must give OK's 1, while
    // Esc, the close box and Cancel give 2.
    EXPECT_EQ(c.result, RunDialog([&](HWND dlg) {
                SetItemText(dlg, IDC_EDTHEADERNAME, c.name);
                c.press(dlg);
              }));
  }
  // Enter with an empty name meets the check, and the dialog stays.
  EXPECT_EQ(2, RunDialog([](HWND dlg) {
              PostMessageA(GetDlgItem(dlg, IDC_EDTHEADERNAME), WM_KEYDOWN, VK_RETURN, 0);
              Box box;
              ASSERT_TRUE(AnswerBox(IDOK, box));
              EXPECT_EQ("You must have something in the Name Field.", box.text);
              Click(dlg, IDCANCEL);
            }));
}

TEST(HeaderEntryDialog, WindowAndControlsAsLaidOut) {
  EXPECT_EQ(2, RunDialog([](HWND dlg) {
              EXPECT_EQ(kTitle, WindowText(dlg));
              RECT r;
              GetWindowRect(dlg, &r);
              EXPECT_EQ(289, r.right - r.left);
              EXPECT_EQ(199, r.bottom - r.top);
              // Centred on a 1024 x 768 screen: (1024 - 289) / 2 = 367 left and (768 - 199) / 2 =
              // 284 top.
              EXPECT_EQ((1024 - 289) / 2, r.left);
              EXPECT_EQ((768 - 199) / 2, r.top);
              const LONG style = GetWindowLongA(dlg, GWL_STYLE);
              EXPECT_NE(0, style & WS_SYSMENU);
              // The dialog has a fixed size: a close box only, with no resizing frame and no
              // minimize or maximize box.
              EXPECT_EQ(0, style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

              struct Control {
                int id;
                int left, top, width, height;  // 0: not fixed
                const char* text;
              } controls[] = {
                  {IDC_LBLHEADERPROMPT, 8, 8, 257, 33, "Enter the name (without spaces) and the value:"},
                  {IDC_LBLHEADERNAME, 16, 60, 0, 0, "Name:"},
                  {IDC_EDTHEADERNAME, 120, 56, 145, 0, ""},
                  {IDC_LBLHEADERVALUE, 16, 84, 0, 0, "Value:"},
                  {IDC_EDTHEADERVALUE, 120, 80, 145, 0, ""},
                  {IDOK, 48, 136, 0, 0, "OK"},
                  {IDCANCEL, 160, 136, 0, 0, "Cancel"},
              };
              for (const Control& c : controls) {
                SCOPED_TRACE(c.text);
                const RECT cr = ControlRect(dlg, c.id);
                EXPECT_EQ(c.left, cr.left);
                EXPECT_EQ(c.top, cr.top);
                // Labels and buttons leave width and height at 0, so only their corner is checked.
                // The edit fields fix a width of 145.
                if (c.width) {
                  EXPECT_EQ(c.width, cr.right - cr.left);
                }
                if (c.height) {
                  EXPECT_EQ(c.height, cr.bottom - cr.top);
                }
                EXPECT_EQ(c.text, ItemText(dlg, c.id));
              }
              // The low four bits of a button style hold its type. BS_DEFPUSHBUTTON there makes OK
              // the default button, which is why Enter in an edit field gives 1.
              EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongA(GetDlgItem(dlg, IDOK), GWL_STYLE) & 0x0F);
              // Tab order is the order of creation, starting in the name.
              EXPECT_EQ(GetDlgItem(dlg, IDC_EDTHEADERNAME), GetNextDlgTabItem(dlg, nullptr, FALSE));
              Screenshot("header_entry_dialog");
              Click(dlg, IDCANCEL);
            }));
}

}  // namespace
