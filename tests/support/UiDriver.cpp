/*
 * Works a dialog's controls by sending messages to them by id; every call returns only once the
 * control has handled it, except ClickLater, which posts. The list readers ask each entry for its
 * length, allocate one more for the terminator, then ask for the text and cut the buffer to the
 * count copied. Clicks reach the dialog either as the WM_COMMAND notification it would receive, or
 * as BM_CLICK on the button itself.
 */
#include "UiDriver.h"

#include <commctrl.h>

void SetItemText(HWND dlg, int id, const std::string& text) {
  SendDlgItemMessageA(dlg, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool IsChecked(HWND dlg, int id) { return SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void SetChecked(HWND dlg, int id, bool checked) {
  SendDlgItemMessageA(dlg, id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int ComboIndex(HWND dlg, int id) {
  return static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0));
}

std::vector<std::string> ComboItems(HWND dlg, int id) {
  std::vector<std::string> items;
  for (LRESULT i = 0, n = SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0); i < n; ++i) {
    // The +1 makes room for the terminator that CB_GETLBTEXT writes. The resize then keeps only
    // the characters it reports.
    std::string s(static_cast<size_t>(SendDlgItemMessageA(dlg, id, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
    s.resize(
        static_cast<size_t>(SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&s[0]))));
    items.push_back(s);
  }
  return items;
}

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

void ClickListBox(HWND dlg, int id, int index) {
  // LB_SETCURSEL changes the selection without notifying the dialog, so LBN_SELCHANGE is sent by
  // hand, as the control would send it for a click.
  SendDlgItemMessageA(dlg, id, LB_SETCURSEL, index, 0);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

std::vector<Row> ListViewRows(HWND dlg, int id) {
  HWND lv = GetDlgItem(dlg, id);
  std::vector<Row> rows;
  // Only columns 0 and 1 are read, into a 1024-byte buffer, so a longer text comes back cut short.
  auto text = [lv](int row, int col) {
    char buf[1024] = {};
    LVITEMA item{};
    item.iSubItem = col;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessageA(lv, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return std::string(buf);
  };
  for (int i = 0, n = static_cast<int>(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i)
    rows.push_back({text(i, 0), text(i, 1)});
  return rows;
}

void SelectListViewRow(HWND dlg, int id, int row) {
  LVITEMA item{};
  // stateMask names the bits to change, and both are set together, as a click on the row would set
  // them.
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendDlgItemMessageA(dlg, id, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void Click(HWND dlg, int id) {
  // Sent, so this returns only after the dialog's handler has returned.
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

void ClickLater(HWND dlg, int id) {
  // Posted, so this returns at once and a handler that opens a modal box does not block the
  // calling thread.
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

void PressButton(HWND dlg, int id) { SendDlgItemMessageA(dlg, id, BM_CLICK, 0, 0); }

RECT ControlRect(HWND dlg, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dlg, id), &r);
  // GetWindowRect gives screen coordinates; mapping both corner points into the dialog makes them
  // client-relative.
  MapWindowPoints(HWND_DESKTOP, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}
