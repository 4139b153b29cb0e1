// Drives windows of this process from a test's second thread while the code
// under test runs its modal loop on the main thread: controls by dialog id,
// message boxes answered with a chosen button, screenshots.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

std::string WindowText(HWND wnd);
std::string ItemText(HWND dlg, int id);
void SetItemText(HWND dlg, int id, const std::string& text);
bool IsChecked(HWND dlg, int id);
void SetChecked(HWND dlg, int id, bool checked);
int ComboIndex(HWND dlg, int id);
std::vector<std::string> ComboItems(HWND dlg, int id);
void SelectCombo(HWND dlg, int id, int index);
std::vector<std::string> ListBoxItems(HWND dlg, int id);
int ListBoxIndex(HWND dlg, int id);
// As a click on the entry: selects it and notifies the dialog.
void ClickListBox(HWND dlg, int id, int index);

struct Row {
  std::string name, value;
  bool operator==(const Row& o) const { return name == o.name && value == o.value; }
};
std::vector<Row> ListViewRows(HWND dlg, int id);
void SelectListViewRow(HWND dlg, int id, int row);

// A button's click as the dialog receives it; returns when the handler has.
void Click(HWND dlg, int id);
// The same, posted: for handlers that open a box or a dialog.
void ClickLater(HWND dlg, int id);
// Presses the button itself (mouse down and up), as a user would.
void PressButton(HWND dlg, int id);

struct Box {
  std::string title, text;
  bool yesNo = false;  // Yes and No buttons, else one OK
};
// Waits for a message box of this process, notes it, presses button (IDOK,
// IDYES, IDNO) and waits until it is gone. False when none came.
bool AnswerBox(int button, Box& box, DWORD timeoutMs = 10000);
// A visible top-level window of this process with this title, or null.
HWND WaitForWindow(const std::string& title, DWORD timeoutMs = 10000);
bool WaitUntilGone(HWND wnd, DWORD timeoutMs = 10000);

// Whole display as QUORIX_SHOTS/name.png (nothing when the variable is unset).
void Screenshot(const std::string& name);
// Client-area rectangle of a dialog's control.
RECT ControlRect(HWND dlg, int id);
