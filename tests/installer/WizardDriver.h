// Runs a copy of the real Installer.exe in its own process and works its
// window from outside, the way a user would: clicks posted to the controls
// by id, texts read and typed through window messages, message boxes
// answered by their buttons.
#pragma once

#include <windows.h>

#include <string>

#include "InstallerTestSupport.h"

// Polls until done() or the timeout; the answer is done()'s last.
template <typename F>
bool WaitFor(F done, DWORD timeoutMs = 20000) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(2);
  }
  return true;
}

class WizardProcess {
 public:
  // Starts the program and waits for its window; fails the test otherwise.
  explicit WizardProcess(const std::string& program);
  ~WizardProcess();  // a wizard still running is ended
  WizardProcess(const WizardProcess&) = delete;
  WizardProcess& operator=(const WizardProcess&) = delete;

  bool Started() const { return form_ != nullptr; }
  HWND Form() const { return form_; }
  DWORD Pid() const { return pid_; }
  HWND Control(int id) const { return GetDlgItem(form_, id); }

  void Click(int id);  // posted: a handler that opens a box does not block the test
  std::string Text(int id) const;
  std::string Caption() const;
  void SetText(int id, const std::string& text);
  void SetChecked(int id, bool checked);
  bool Checked(int id) const;
  bool Visible(int id) const { return IsWindowVisible(Control(id)) != 0; }
  bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != 0; }
  int FocusedId() const;  // the control with the input focus, 0 when none of ours
  // The focused control once it is `expected`, or whatever has it after a while: the
  // wizard moves the focus only after its message box has gone.
  int WaitFocusedId(int expected) const;

  // The page shown, 0 to 6, found by the controls that are visible; -1 while none is.
  int Page() const;
  // Waits until the page shows and its show handler has run (the wizard
  // went back to reading its messages on it).
  bool WaitPage(int page, DWORD timeoutMs = 20000) const;
  // Returns once the wizard's thread has taken a message sent to it: what
  // the handler running before did is done, up to its next message pump.
  void Settle() const;

  // Holds the wizard's thread, so that what it shows stays as it is while
  // the test looks and posts; only what needs no answer from the thread
  // works meanwhile (visibility, StaticText, posting).
  void Suspend();
  void Resume();
  // The text of a static control, read without the wizard's thread.
  std::string StaticText(int id) const;

  Box WaitBox(DWORD timeoutMs = 20000) const { return ::WaitBox(pid_, timeoutMs); }
  bool HasBox() const {
    Box ignored;
    return FindBox(pid_, ignored);
  }
  // Waits for the program to end; its exit code, or -1 when it did not end in time.
  int WaitExit(DWORD timeoutMs = 20000);
  bool Running() const;

 private:
  HANDLE process_ = nullptr;
  HANDLE threadHandle_ = nullptr;
  DWORD pid_ = 0;
  DWORD thread_ = 0;
  HWND form_ = nullptr;
};
