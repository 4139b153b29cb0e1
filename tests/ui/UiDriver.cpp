/*
 * Reads and drives Win32 dialog controls by id through window messages, so a test thread can act
 * on a dialog whose modal loop runs on another thread. Getters size a buffer from the control's
 * length message, then trim it to the count the text message returns. Setters send either the
 * control message itself or the WM_COMMAND notification the dialog would receive. Message boxes
 * and titled windows are found by polling EnumWindows for visible top-level windows of this
 * process, and WaitUntilGone polls until a window is destroyed or hidden.
 */
#include "UiDriver.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>

#include "WindowWaiter.h"

std::string WindowText(HWND wnd) {
  // The reported length excludes the terminator, so one extra char is reserved. GetWindowTextA
  // returns the count it copied, and that count trims the string; an empty title gives an empty
  // string.
  std::string text(static_cast<size_t>(GetWindowTextLengthA(wnd)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(wnd, &text[0], static_cast<int>(text.size()))));
  return text;
}

std::string ItemText(HWND dlg, int id) { return WindowText(GetDlgItem(dlg, id)); }

void SetItemText(HWND dlg, int id, const std::string& text) {
  SendDlgItemMessageA(dlg, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Only BST_CHECKED counts, so an indeterminate state reads as unchecked.
bool IsChecked(HWND dlg, int id) { return SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// BM_SETCHECK changes only the state and sends no BN_CLICKED, so the dialog's click handlers do
// not run; PressButton is the call that triggers them.
void SetChecked(HWND dlg, int id, bool checked) {
  SendDlgItemMessageA(dlg, id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int ComboIndex(HWND dlg, int id) {
  // CB_GETCURSEL yields CB_ERR, which is -1, when no entry is selected; the tests rely on this for
  // stored values outside the list.
  return static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0));
}

std::vector<std::string> ComboItems(HWND dlg, int id) {
  std::vector<std::string> items;
  // The count is read once, before the loop. Each item's length plus one sizes its buffer, and the
  // copied count trims it, as in WindowText.
  for (LRESULT i = 0, n = SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0); i < n; ++i) {
    std::string s(static_cast<size_t>(SendDlgItemMessageA(dlg, id, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
    s.resize(
        static_cast<size_t>(SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&s[0]))));
    items.push_back(s);
  }
  return items;
}

// CB_SETCURSEL does not notify the parent, so no selection-change handler runs.
void SelectCombo(HWND dlg, int id, int index) { SendDlgItemMessageA(dlg, id, CB_SETCURSEL, index, 0); }

std::vector<std::string> ListBoxItems(HWND dlg, int id) {
  std::vector<std::string> items;
  for (LRESULT i = 0, n = SendDlgItemMessageA(dlg, id, LB_GETCOUNT, 0, 0); i < n; ++i) {
    std::string s(static_cast<size_t>(SendDlgItemMessageA(dlg, id, LB_GETTEXTLEN, i, 0)) + 1, '\0');
    s.resize(
        static_cast<size_t>(SendDlgItemMessageA(dlg, id, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&s[0]))));
    items.push_back(s);
  }
  return items;
}

int ListBoxIndex(HWND dlg, int id) {
  return static_cast<int>(SendDlgItemMessageA(dlg, id, LB_GETCURSEL, 0, 0));
}

// LB_SETCURSEL alone notifies nothing. Sending LBN_SELCHANGE afterwards, with the list's handle,
// lets the dialog's handler read the new selection; the order of the two calls matters.
void ClickListBox(HWND dlg, int id, int index) {
  SendDlgItemMessageA(dlg, id, LB_SETCURSEL, index, 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// Each Row holds the text of column 0 and column 1; a cell longer than the buffer is cut to fit.
std::vector<Row> ListViewRows(HWND dlg, int id) {
  HWND lv = GetDlgItem(dlg, id);
  std::vector<Row> rows;
  auto text = [lv](int row, int col) {
    char buf[1024] = {};
    LVITEMA item{};
    item.iSubItem = col;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    // The row index goes in wParam and the column in iSubItem. The buffer is zeroed first, so a
    // failed read yields an empty string.
    SendMessageA(lv, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return std::string(buf);
  };
  for (int i = 0, n = static_cast<int>(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i)
    rows.push_back({text(i, 0), text(i, 1)});
  return rows;
}

void SelectListViewRow(HWND dlg, int id, int row) {
  LVITEMA item{};
  // stateMask limits the change to the selected and focused flags, setting both on this row.
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendDlgItemMessageA(dlg, id, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

// The message is sent, not posted, so the call blocks until the dialog procedure returns. A
// handler that opens a modal box would therefore block the test thread.
void Click(HWND dlg, int id) {
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

void ClickLater(HWND dlg, int id) {
  // The message is posted and the call returns at once, so this thread stays free to answer
  // whatever the handler opens.
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

// BM_CLICK makes the button run its own click, so a check box toggles and then notifies the
// dialog.
void PressButton(HWND dlg, int id) { SendDlgItemMessageA(dlg, id, BM_CLICK, 0, 0); }

namespace {

// Carries the EnumWindows criteria in and the first match out; found stays null when nothing
// matches.
struct Search {
  DWORD pid;
  const std::string* title;  // null: a message box
  HWND found;
};

// Returning TRUE continues the enumeration and FALSE stops it at the first match. Only visible
// windows of this process qualify; the title, when given, must match exactly.
BOOL CALLBACK FindWindowOfProcess(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid != s->pid || !IsWindowVisible(wnd)) return TRUE;
  if (s->title) {
    if (WindowText(wnd) != *s->title) return TRUE;
  } else {
    // The buffer is zeroed so strcmp sees a terminated string even if GetClassNameA fails.
    char cls[32] = {};
    GetClassNameA(wnd, cls, sizeof cls);
    // A message box is a dialog with the static text 0xFFFF.
    if (strcmp(cls, "#32770") != 0 || !GetDlgItem(wnd, 0xFFFF)) return TRUE;
  }
  s->found = wnd;
  return FALSE;
}

// Enumerates at least once, even for a zero timeout, then every 20 ms. Unsigned tick subtraction
// stays correct across the counter's wraparound.
HWND Poll(const std::string* title, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  do {
    // A fresh Search is built each round, so found never carries over from a previous round.
    Search s{GetCurrentProcessId(), title, nullptr};
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(20);
  } while (GetTickCount() - start < timeoutMs);
  return nullptr;
}

}  // namespace

// Title, text and button layout are read before answering, because they are gone once the box
// closes. The answer is posted, and the same timeout applies again to the box's disappearance.
bool AnswerBox(int button, Box& box, DWORD timeoutMs) {
  HWND wnd = Poll(nullptr, timeoutMs);
  if (!wnd) return false;
  box.title = WindowText(wnd);
  box.text = ItemText(wnd, 0xFFFF);
  // yesNo needs both an IDYES and an IDNO control; a box with only OK yields false.
  box.yesNo = GetDlgItem(wnd, IDYES) && GetDlgItem(wnd, IDNO);
  PostMessageA(wnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  return WaitUntilGone(wnd, timeoutMs);
}

HWND WaitForWindow(const std::string& title, DWORD timeoutMs) { return Poll(&title, timeoutMs); }

// A hidden window counts as gone. The check runs before the first sleep, so an already closed
// window returns true at once.
bool WaitUntilGone(HWND wnd, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (IsWindow(wnd) && IsWindowVisible(wnd)) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(10);
  }
  return true;
}

void Screenshot(const std::string& name) {
  const char* dir = getenv("QUORIX_SHOTS");
  // An unset or empty environment variable makes this a no-op.
  if (!dir || !*dir) return;
  Sleep(300);  // let the last paint reach the display
  const std::string unixPath = std::string(dir) + "/" + name + ".png";
  std::string path = "Z:" + unixPath;  // the same file through Wine's drive of the root
  for (char& c : path)
    if (c == '/') c = '\\';
  // Deleting the old file first keeps the size check below from settling on a stale picture.
  DeleteFileA(path.c_str());
  if (!SaveScreenshot(unixPath)) return;
  // The program is started, not waited for: wait until the file is complete,
  // so that the next step does not show in the picture.
  LONGLONG last = -1;
  // Polls every 100 ms, up to 100 times, and stops when two reads in a row give the same nonzero
  // size; a failed read leaves last unchanged. For reads of 0, 4096, 8192 and 8192 bytes, it
  // returns on the fourth.
  for (int i = 0; i < 100; ++i) {
    Sleep(100);
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) continue;
    const LONGLONG size = (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    if (size > 0 && size == last) return;
    last = size;
  }
}

RECT ControlRect(HWND dlg, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dlg, id), &r);
  // Passing the RECT as two POINTs converts both corners from screen coordinates to the dialog's
  // client coordinates.
  MapWindowPoints(HWND_DESKTOP, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}
