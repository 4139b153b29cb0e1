// Message boxes of the class library. Win32.
#pragma once

#include <string>

#include "Classes.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// One OK button, owned by the active window; waits until it is closed.
void ShowMessage(const std::string& text);
// Buttons is a sum of TMsgDlgBtn; answers the TModalResult of the button pressed.
int MessageDlg(const std::string& text, TMsgDlgType type, int buttons);

// The system's file-open dialog; keeps the last file name between runs.
enum TOpenOption {
  ofHideReadOnly = 1 << 0,
  ofPathMustExist = 1 << 1,
  ofFileMustExist = 1 << 2,
  ofEnableSizing = 1 << 3,
};

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}
  // Shows the dialog modally over the active window; true when a file was chosen.
  bool Execute();
  std::string Title;
  int Options = ofHideReadOnly | ofEnableSizing;
  std::string InitialDir;
  std::string FileName;
  std::string Filter;  // "Text|*.txt|All|*.*"; empty: no filter
};
