/*
 * Shows the system's message boxes and file-open dialog over the active window. Their answers
 * become the library's modal results and its file name.
 */
#include "Dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "Forms.h"

static std::string DialogTitle() { return Application->Title; }

void ShowMessage(const std::string& text) {
  MessageBoxA(GetActiveWindow(), text.c_str(), DialogTitle().c_str(), MB_OK | MB_TASKMODAL);
}

int MessageDlg(const std::string& text, TMsgDlgType type, int buttons) {
  UINT flags = MB_TASKMODAL;
  switch (type) {
    case mtWarning: flags |= MB_ICONWARNING; break;
    case mtError: flags |= MB_ICONERROR; break;
    case mtInformation: flags |= MB_ICONINFORMATION; break;
    case mtConfirmation: flags |= MB_ICONQUESTION; break;
    case mtCustom: break;
  }
  // Only these button sums get their own box. mbYes|mbNo gives Yes and No, and adding mbCancel
  // gives three buttons. mbOK|mbCancel gives OK and Cancel. Any other sum, mbYes alone for one,
  // falls back to a single OK.
  if ((buttons & mbYes) && (buttons & mbNo))
    flags |= (buttons & mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if ((buttons & mbOK) && (buttons & mbCancel))
    flags |= MB_OKCANCEL;
  else
    flags |= MB_OK;
  // The titles follow the order of TMsgDlgType, so a type value indexes its own title.
  static const char* const kTitles[] = {"Warning", "Error", "Information", "Confirm", ""};
  // A custom box takes the application's title in place of a fixed one.
  std::string title = type == mtCustom ? DialogTitle() : kTitles[type];
  switch (MessageBoxA(GetActiveWindow(), text.c_str(), title.c_str(), flags)) {
    case IDOK: return mrOk;
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    // Cancel, Esc and any other answer come back as mrCancel.
    default: return mrCancel;
  }
}

bool TOpenDialog::Execute() {
  std::vector<char> file(MAX_PATH * 4, '\0');
  // At most size-1 characters go into a zeroed buffer, so the name always stays terminated.
  FileName.copy(file.data(), file.size() - 1);
  std::string filter = Filter;
  for (char& c : filter)
    if (c == '|') c = '\0';
  // The bars become separators, and the list ends in extra NULs: "Text|*.txt" becomes "Text",
  // "*.txt" and an empty entry.
  if (!filter.empty()) filter += std::string(2, '\0');
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (Options & ofHideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
  if (Options & ofPathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
  if (Options & ofFileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (Options & ofEnableSizing) ofn.Flags |= OFN_ENABLESIZING;
  // On Cancel, FileName keeps its old value.
  if (!GetOpenFileNameA(&ofn)) return false;
  FileName = file.data();
  return true;
}
