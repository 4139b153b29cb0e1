#include "WizardDriver.h"

#include <gtest/gtest.h>

#include "Installer_ids.h"

namespace {

struct FormSearch {
  DWORD pid;
  HWND form;
};

BOOL CALLBACK FindForm(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<FormSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid == s->pid && IsWindowVisible(wnd) && GetDlgItem(wnd, IDC_TABSTABCONTROL)) {
    s->form = wnd;
    return FALSE;
  }
  return TRUE;
}

std::string TextOf(HWND wnd) {
  char text[8192] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutA(wnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, &got);
  return text;
}

}  // namespace

WizardProcess::WizardProcess(const std::string& program) {
  std::string command = "\"" + program + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::string folder = program.substr(0, program.find_last_of('\\'));
  if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                      &pi)) {
    ADD_FAILURE() << "could not start " << program << ": " << GetLastError();
    return;
  }
  process_ = pi.hProcess;
  threadHandle_ = pi.hThread;
  pid_ = pi.dwProcessId;
  thread_ = pi.dwThreadId;
  DWORD start = GetTickCount();
  while (!form_ && GetTickCount() - start < 20000 && Running()) {
    FormSearch s{pid_, nullptr};
    EnumWindows(FindForm, reinterpret_cast<LPARAM>(&s));
    form_ = s.form;
    if (!form_) Sleep(20);
  }
  if (!form_) ADD_FAILURE() << "the wizard's window did not appear";
}

WizardProcess::~WizardProcess() {
  if (!process_) return;
  if (Running()) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 10000);
  }
  CloseHandle(threadHandle_);
  CloseHandle(process_);
}

void WizardProcess::Click(int id) {
  PostMessageA(form_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
}

std::string WizardProcess::Text(int id) const { return TextOf(Control(id)); }
std::string WizardProcess::Caption() const { return TextOf(form_); }

void WizardProcess::SetText(int id, const std::string& text) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 5000,
                      &ignored);
}

void WizardProcess::SetChecked(int id, bool checked) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_NORMAL, 5000,
                      &ignored);
}

bool WizardProcess::Checked(int id) const {
  DWORD_PTR state = 0;
  SendMessageTimeoutA(Control(id), BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &state);
  return state == BST_CHECKED;
}

int WizardProcess::FocusedId() const {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(thread_, &info) || !info.hwndFocus) return 0;
  return GetParent(info.hwndFocus) == form_ ? GetDlgCtrlID(info.hwndFocus) : 0;
}

int WizardProcess::WaitFocusedId(int expected) const {
  WaitFor([&] { return FocusedId() == expected; }, 5000);
  return FocusedId();
}

int WizardProcess::Page() const {
  // One control that only its page has, page by page.
  const int marks[] = {IDC_TXTWELCOME, IDC_TXTCLOSEFMP, IDC_CHKINSTALL4, IDC_LBLSEARCHING,
                       IDC_GBOXFMP4,   IDC_LBLINSTALL,  IDC_TXTFINISHED};
  for (int page = 0; page < 7; ++page)
    if (Visible(marks[page])) return page;
  return -1;
}

bool WizardProcess::WaitPage(int page, DWORD timeoutMs) const {
  // A page's controls show before its show handler runs; the handler may
  // pump messages once on the way, so two round trips see it through.
  return WaitFor(
      [&] {
        if (Page() != page) return false;
        Settle();
        Settle();
        return Page() == page;
      },
      timeoutMs);
}

void WizardProcess::Settle() const {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(form_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
}

void WizardProcess::Suspend() { ASSERT_NE(static_cast<DWORD>(-1), SuspendThread(threadHandle_)); }
void WizardProcess::Resume() { ASSERT_NE(static_cast<DWORD>(-1), ResumeThread(threadHandle_)); }

std::string WizardProcess::StaticText(int id) const {
  // For another process's window this is the text the system keeps, no message.
  char text[4096] = {};
  GetWindowTextA(Control(id), text, sizeof text);
  return text;
}

int WizardProcess::WaitExit(DWORD timeoutMs) {
  if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

bool WizardProcess::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
