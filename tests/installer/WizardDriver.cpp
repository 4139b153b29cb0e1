/*
 * WizardProcess starts or attaches to an installer wizard and drives its main form from the test's
 * process. It does so through posted and sent window messages, the wizard's GUI thread info and
 * keyboard input while the wizard is in the foreground. Sends use timeouts scaled by ScaledLimit,
 * so a hung wizard cannot block the test forever. WizardTestBase gives each test a clean registry
 * and clean folders, copies the installer and an optional archive into a run folder and starts it,
 * and then NextTo walks the pages that Page recognises by a marker control each.
 */
#include "WizardDriver.h"

#include <gtest/gtest.h>

#include "Installer_ids.h"
#include "TimeScale.h"

WizardProcess::WizardProcess(const std::string& program) {
  // The quotes keep a path with spaces as one argument.
  std::string command = "\"" + program + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // The wizard runs in its own folder, so files it looks for beside itself are found there.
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
  // The form is the first window of the new process that owns the tab control.
  form_ = WaitForProcessWindow([](HWND wnd) { return GetDlgItem(wnd, IDC_TABSTABCONTROL) != nullptr; }, 20000,
                               pid_);
  if (!form_) ADD_FAILURE() << "the wizard's window did not appear";
}

// Attaches to a wizard already running, with only the rights that Running, WaitExit, the
// destructor and Hold use; if either handle fails to open, form_ is cleared.
WizardProcess::WizardProcess(HWND form) : form_(form) {
  thread_ = GetWindowThreadProcessId(form, &pid_);
  process_ = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid_);
  threadHandle_ = OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread_);
  if (!process_ || !threadHandle_) {
    ADD_FAILURE() << "could not open the wizard's process " << pid_ << ": " << GetLastError();
    form_ = nullptr;
  }
}

WizardProcess::~WizardProcess() {
  if (Running()) {
    // A wizard still alive at the end is killed with exit code 99, so WaitExit reports 99 for such
    // a run.
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, ScaledLimit(10000));
  }
  if (threadHandle_) CloseHandle(threadHandle_);
  if (process_) CloseHandle(process_);
}

void WizardProcess::Click(int id) {
  // Posted, not sent, so Click returns at once even when the click's handler opens a modal dialog
  // or box.
  PostMessageA(form_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
}

std::string ReadPlugin() { return ReadBytes(BinDir() + "Quorix.fmx"); }

namespace {
bool OwnsKeyboard(DWORD pid) {
  DWORD owner = 0;
  HWND foreground = GetForegroundWindow();
  // True only when a foreground window exists and belongs to the wizard's process.
  return foreground && GetWindowThreadProcessId(foreground, &owner) && owner == pid;
}
}  // namespace

void WizardProcess::Key(WORD vk, bool shift) {
  // Keys are pressed only while the wizard holds the foreground; otherwise the assertion returns
  // before any key is pressed.
  ASSERT_TRUE(OwnsKeyboard(pid_)) << "the wizard is not the foreground program";
  PressKey(vk, shift);
}

void WizardProcess::Type(const std::string& text) {
  ASSERT_TRUE(OwnsKeyboard(pid_)) << "the wizard is not the foreground program";
  TypeText(text);
}

std::string WizardProcess::Text(int id) const { return AskWindowText(Control(id)); }
std::string WizardProcess::Caption() const { return AskWindowText(form_); }

void WizardProcess::SetText(int id, const std::string& text) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL,
                      ScaledLimit(5000), &ignored);
}

void WizardProcess::SetChecked(int id, bool checked) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_NORMAL,
                      ScaledLimit(5000), &ignored);
}

bool WizardProcess::Checked(int id) const {
  DWORD_PTR state = 0;
  SendMessageTimeoutA(Control(id), BM_GETCHECK, 0, 0, SMTO_NORMAL, ScaledLimit(5000), &state);
  // A send that times out leaves state at 0, so a hung wizard reads as unchecked.
  return state == BST_CHECKED;
}

int WizardProcess::FocusedId() const {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  // Reads the focus of the wizard's UI thread from outside its process.
  if (!GetGUIThreadInfo(thread_, &info) || !info.hwndFocus) return 0;
  // Focus on anything other than a direct child of the form, such as an edit inside a combo box,
  // yields 0.
  return GetParent(info.hwndFocus) == form_ ? GetDlgCtrlID(info.hwndFocus) : 0;
}

int WizardProcess::WaitFocusedId(int expected) const {
  // The id returned is the one seen after the wait, so on timeout the caller sees the actual
  // focus.
  WaitUntil([&] { return FocusedId() == expected; }, 5000);
  return FocusedId();
}

std::vector<std::string> WizardProcess::DefaultButtons() const {
  std::vector<std::string> captions;
  // Only direct children of the form are scanned, in z-order.
  for (HWND child = GetWindow(form_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char cls[16] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") == 0 && (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      captions.push_back(WindowText(child));
  }
  return captions;
}

std::pair<int, int> WizardProcess::Selection(int id) const {
  DWORD_PTR selection = 0;
  SendMessageTimeoutA(Control(id), EM_GETSEL, 0, 0, SMTO_NORMAL, ScaledLimit(5000), &selection);
  // The start is in the low word and the end in the high word: 0x00050002 gives {2, 5}.
  return {LOWORD(selection), HIWORD(selection)};
}

int WizardProcess::Page() const {
  // One control that only its page has, page by page.
  const int marks[] = {IDC_TXTWELCOME, IDC_TXTCLOSEFMP, IDC_CHKINSTALL4, IDC_LBLSEARCHING,
                       IDC_GBOXFMP4,   IDC_LBLINSTALL,  IDC_TXTFINISHED};
  // The first page whose marker is visible wins; with none visible the result is -1.
  for (int page = 0; page < 7; ++page)
    if (Visible(marks[page])) return page;
  return -1;
}

bool WizardProcess::WaitPage(int page, DWORD timeoutMs) const {
  // A page's controls show before its show handler runs; the handler may
  // pump messages once on the way, so two round trips see it through.
  return WaitUntil(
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
  // A sent WM_NULL returns only once the form's thread is pumping messages again, so work queued
  // before it has been handled.
  SendMessageTimeoutA(form_, WM_NULL, 0, 0, SMTO_NORMAL, ScaledLimit(20000), &ignored);
}

WizardProcess::Hold::Hold(HANDLE thread)
    : thread_(thread), held_(SuspendThread(thread) != static_cast<DWORD>(-1)) {
  EXPECT_TRUE(held_) << "the wizard's thread could not be held: " << GetLastError();
}

WizardProcess::Hold::~Hold() {
  if (held_ && ResumeThread(thread_) == static_cast<DWORD>(-1))
    ADD_FAILURE() << "the wizard's thread could not be resumed: " << GetLastError();
}

std::string WizardProcess::StaticText(int id) const { return WindowText(Control(id)); }

Box WizardProcess::WaitBox(DWORD timeoutMs) const {
  Box box;
  // On timeout the failure is recorded and a default Box is returned.
  if (!WaitForBox(box, timeoutMs, pid_)) ADD_FAILURE() << "no message box appeared";
  return box;
}

int WizardProcess::WaitExit(DWORD timeoutMs) {
  // -1 means the process had not exited within the scaled limit.
  if (WaitForSingleObject(process_, ScaledLimit(timeoutMs)) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

// A zero wait that times out means the process is alive; a null handle counts as not running.
bool WizardProcess::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

void WizardTestBase::SetUp() {
  // Cleaning before each test also removes leftovers of a run that crashed.
  Clean();
  SetSearchRoots(hostFolder_);  // the search never walks the machine's drives
}

void WizardTestBase::TearDown() {
  // The wizard is ended before Clean, so none of the files it has open are still in use when they
  // are deleted.
  wizard.reset();
  Clean();
  SetSearchRoots("");
}

void WizardTestBase::Clean() {
  ClearHostRegistry();
  // RemoveTree returns at once on missing paths, so Clean does nothing on a machine that is
  // already clean.
  RemoveTree(runFolder_);
  RemoveTree(hostFolder_);
  RemoveTree(TempDir() + "unzip32.dll");
  RemoveTree(TempDir() + "Quorix.fmx");
}

void WizardTestBase::Start(const std::string& program, const std::string& archiveName,
                           const std::string& archiveSource) {
  MakeDirs(runFolder_);
  // The installer is copied under the name the test chooses, next to the archive when a source is
  // given.
  CopyOrFail(BinDir() + "Installer.exe", runFolder_ + program);
  if (!archiveSource.empty()) CopyOrFail(archiveSource, runFolder_ + archiveName);
  wizard = std::make_unique<WizardProcess>(runFolder_ + program);
  ASSERT_TRUE(wizard->Started());
}

void WizardTestBase::NextTo(int page) {
  wizard->Click(IDC_BTNNEXT);
  // On failure the message names the page that is showing instead.
  ASSERT_TRUE(wizard->WaitPage(page)) << "page " << wizard->Page() << " instead of " << page;
}

void WizardTestBase::RememberBothFolders() {
  CreateHklmKey(kKey4);
  CreateHklmKey(kKey5);
  MakeDirs(hostFolder_ + "FMP4\\System\\");
  MakeDirs(hostFolder_ + "FMP5\\System\\");
  // InstallDir and InstallDir5 point at the two System folders created above, each with a trailing
  // backslash.
  WriteHklmString(kInstallerKey, "InstallDir", hostFolder_ + "FMP4\\System\\");
  WriteHklmString(kInstallerKey, "InstallDir5", hostFolder_ + "FMP5\\System\\");
}
