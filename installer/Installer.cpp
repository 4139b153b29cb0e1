// The setup program's entry: one wizard form, run until it closes.
#include <windows.h>

#include "Forms.h"
#include "Unit1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Application->Title = "Installer";
  int status = 0;
  try {
    TfrmMain form;
    frmMain = &form;
    form.Show();
    RunForm(form);
  } catch (const std::exception& e) {
    ShowException(e);
    status = 1;
  }
  frmMain = nullptr;
  return status;
}
