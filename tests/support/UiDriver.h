// Reads and works the controls of a dialog by their ids, from a test's
// second thread while the dialog runs its modal loop on the main thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "WindowDriver.h"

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

// Client-area rectangle of a dialog's control.
RECT ControlRect(HWND dlg, int id);
