#include "Dialogs.h"

#include <windows.h>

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
  if ((buttons & mbYes) && (buttons & mbNo))
    flags |= (buttons & mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if ((buttons & mbOK) && (buttons & mbCancel))
    flags |= MB_OKCANCEL;
  else
    flags |= MB_OK;
  static const char* const kTitles[] = {"Warning", "Error", "Information", "Confirm", ""};
  std::string title = type == mtCustom ? DialogTitle() : kTitles[type];
  switch (MessageBoxA(GetActiveWindow(), text.c_str(), title.c_str(), flags)) {
    case IDOK: return mrOk;
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    default: return mrCancel;
  }
}
