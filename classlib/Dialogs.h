// Message boxes of the class library. Win32.
#pragma once

#include <string>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// One OK button, owned by the active window; waits until it is closed.
void ShowMessage(const std::string& text);
// Buttons is a sum of TMsgDlgBtn; answers the TModalResult of the button pressed.
int MessageDlg(const std::string& text, TMsgDlgType type, int buttons);
