// The setup program's entry: one wizard form, the main form of the
// application, run until it closes.
#include <windows.h>

#include "Forms.h"
#include "Unit1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Application->Title = "Installer";
  int status = 0;
  try {
    TfrmMain form;
    frmMain = &form;
    Application->MainForm = &form;
    form.Show();
    Application->Run();
  } catch (const std::exception& e) {
    Application->ShowException(e);
    status = 1;
  }
  Application->MainForm = nullptr;
  frmMain = nullptr;
  return status;
}
