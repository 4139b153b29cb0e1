/*
 * Finds windows by enumerating the top-level windows of a process, polling with limits stretched
 * by ScaledLimit. A message box is recognized by its dialog class and static 0xFFFF, copied into a
 * Box, and pressed by posting WM_COMMAND and waiting until it is gone. WindowWaiter and
 * MessageBoxWatcher each start a thread in their constructor that polls through these finders.
 * Their destructors set a stop flag and join, so an action or answer in progress finishes first.
 * Keyboard input, the file dialog and screenshots are driven from here too.
 */
#include "WindowDriver.h"

#include <cstdlib>
#include <cstring>

#include "TimeScale.h"

std::string WindowText(HWND wnd) {
  std::string text(static_cast<size_t>(GetWindowTextLengthA(wnd)) + 1, '\0');
  // The length is asked first, with one more byte for the terminator; the string is then cut to
  // the count copied.
  text.resize(static_cast<size_t>(GetWindowTextA(wnd, &text[0], static_cast<int>(text.size()))));
  return text;
}

std::string ItemText(HWND dlg, int id) { return WindowText(GetDlgItem(dlg, id)); }

std::string AskWindowText(HWND wnd, DWORD timeoutMs) {
  // The buffer starts zeroed, so a window that does not answer in time yields an empty text.
  char text[8192] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutA(wnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                      ScaledLimit(timeoutMs), &got);
  return text;
}

bool IsMessageBox(HWND wnd) {
  char cls[32] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  // "#32770" is the system dialog class; a message box is also required to have the static with id
  // 0xFFFF.
  return strcmp(cls, "#32770") == 0 && GetDlgItem(wnd, 0xFFFF);
}

namespace {

// The state of one search, handed to Visit through LPARAM: which process, which test, and the
// first match.
struct Search {
  DWORD pid;
  const std::function<bool(HWND)>* match;
  HWND found;
};

BOOL CALLBACK Visit(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  // Returning TRUE goes on to the next window; FALSE stops EnumWindows at the first visible match.
  if (pid != s->pid || !IsWindowVisible(wnd) || !(*s->match)(wnd)) return TRUE;
  s->found = wnd;
  return FALSE;
}

Box Describe(HWND wnd) {
  Box box;
  box.wnd = wnd;
  // Asked with a deadline: a box whose thread hangs must not hang the test.
  box.title = AskWindowText(wnd);
  box.text = AskWindowText(GetDlgItem(wnd, 0xFFFF));
  // A box counts as Yes/No only when it has both buttons.
  box.yesNo = GetDlgItem(wnd, IDYES) && GetDlgItem(wnd, IDNO);
  return box;
}

const DWORD kPollMs = 10;

}  // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount(), limit = ScaledLimit(timeoutMs);
  while (!done()) {
    // The unsigned subtraction stays right even when GetTickCount wraps around.
    if (GetTickCount() - start >= limit) return false;
    Sleep(kPollMs);
  }
  return true;
}

HWND FindProcessWindow(const std::function<bool(HWND)>& match, DWORD pid) {
  // pid 0 means the calling process.
  Search s{pid ? pid : GetCurrentProcessId(), &match, nullptr};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitForProcessWindow(const std::function<bool(HWND)>& match, DWORD timeoutMs, DWORD pid) {
  HWND wnd = nullptr;
  // The lambda stores each result in wnd, so the window from the last poll is returned, or null at
  // the deadline.
  WaitUntil([&] { return (wnd = FindProcessWindow(match, pid)) != nullptr; }, timeoutMs);
  return wnd;
}

HWND WaitForWindow(const std::string& title, DWORD timeoutMs) {
  return WaitForProcessWindow([&title](HWND wnd) { return WindowText(wnd) == title; }, timeoutMs);
}

bool WaitUntilGone(HWND wnd, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (IsWindow(wnd) && IsWindowVisible(wnd)) {
    if (GetTickCount() - start > ScaledLimit(timeoutMs)) return false;
    Sleep(kPollMs);
  }
  return true;
}

bool WaitUntilIdle(HWND wnd, DWORD timeoutMs) {
  // A sent message is handled only when the window's thread asks for
  // messages: in a modal dialog's loop, after its set-up is done.
  DWORD_PTR ignored = 0;
  // WM_NULL does nothing. A nonzero return means the thread took the message within the limit.
  return SendMessageTimeoutA(wnd, WM_NULL, 0, 0, SMTO_NORMAL, ScaledLimit(timeoutMs), &ignored) != 0;
}

bool FindBox(Box& box, DWORD pid) {
  HWND wnd = FindProcessWindow(IsMessageBox, pid);
  if (wnd) box = Describe(wnd);
  return wnd != nullptr;
}

bool WaitForBox(Box& box, DWORD timeoutMs, DWORD pid) {
  HWND wnd = WaitForProcessWindow(IsMessageBox, timeoutMs, pid);
  if (wnd) box = Describe(wnd);
  return wnd != nullptr;
}

bool PressBox(const Box& box, int button, DWORD timeoutMs) {
  // The click is posted, so a box whose thread hangs cannot block here; WaitUntilGone then decides
  // the result.
  PostMessageA(box.wnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box.wnd, button)));
  return WaitUntilGone(box.wnd, timeoutMs);
}

bool AnswerBox(int button, Box& box, DWORD timeoutMs) {
  // The press happens only if a box came in time.
  return WaitForBox(box, timeoutMs) && PressBox(box, button, timeoutMs);
}

WindowWaiter::WindowWaiter(std::string title, std::function<void(HWND)> action, DWORD timeoutMs)
    : title_(std::move(title)), action_(std::move(action)), thread_([this, timeoutMs] {
        const DWORD start = GetTickCount();
        // stop_ is checked each round, so the destructor can end the search early. Once a window
        // is found, the action runs to its end.
        while (!stop_ && GetTickCount() - start < ScaledLimit(timeoutMs)) {
          if (HWND wnd = FindProcessWindow([this](HWND w) { return WindowText(w) == title_; })) {
            // Waiting for the dialog to take messages lets its set-up finish before the action
            // touches it.
            WaitUntilIdle(wnd, timeoutMs);
            found_ = true;
            action_(wnd);
            return;
          }
          Sleep(kPollMs);
        }
      }) {}

WindowWaiter::~WindowWaiter() {
  stop_ = true;
  // join waits for an action that is still running, so the action never outlives the captured
  // this.
  thread_.join();
}

MessageBoxWatcher::MessageBoxWatcher(std::function<void(const std::string&)> onBox)
    : onBox_(std::move(onBox)), thread_([this] { Loop(); }) {}

MessageBoxWatcher::MessageBoxWatcher(std::vector<int> answers)
    : answers_(std::move(answers)), thread_([this] { Loop(); }) {}

void MessageBoxWatcher::Loop() {
  while (!stop_) {
    Box box;
    if (!FindBox(box)) {
      Sleep(kPollMs);
      continue;
    }
    // onBox_ runs before the box is recorded or closed, without the lock held.
    if (onBox_) onBox_(box.text);
    size_t n;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      boxes_.push_back(box);
      n = boxes_.size();
    }
    // n counts from 1, so answers {IDYES, IDNO} give the first box IDYES, the second IDNO and the
    // third IDOK. PressBox waits until the box is gone, so the same box is not recorded twice.
    PressBox(box, n <= answers_.size() ? answers_[n - 1] : IDOK, 5000);
  }
}

MessageBoxWatcher::~MessageBoxWatcher() {
  stop_ = true;
  thread_.join();
}

std::vector<std::string> MessageBoxWatcher::Texts() const {
  // The lock is needed because the watcher's thread may be appending to boxes_ at the same time.
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> texts;
  for (const Box& b : boxes_) texts.push_back(b.text);
  return texts;
}

std::vector<std::string> MessageBoxWatcher::Titles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> titles;
  for (const Box& b : boxes_) titles.push_back(b.title);
  return titles;
}

void PressKey(WORD vk, bool shift) {
  std::vector<INPUT> keys;
  auto add = [&](WORD key, DWORD flags) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = flags;
    keys.push_back(in);
  };
  // Shift goes down before the key and comes up after it, so the key is read as shifted.
  if (shift) add(VK_SHIFT, 0);
  add(vk, 0);
  add(vk, KEYEVENTF_KEYUP);
  if (shift) add(VK_SHIFT, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

void TypeText(const std::string& text) {
  std::vector<INPUT> keys;
  for (unsigned char c : text) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = c;  // the byte as its character: the tests type ASCII
    // With KEYEVENTF_UNICODE the character travels in wScan. Each byte gets a key-down and then a
    // key-up event, sent all in one SendInput call.
    in.ki.dwFlags = KEYEVENTF_UNICODE;
    keys.push_back(in);
    in.ki.dwFlags |= KEYEVENTF_KEYUP;
    keys.push_back(in);
  }
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

void ChooseInFileDialog(HWND dialog, const std::string& fileName) {
  // The file name box (a combo box whose edit takes WM_SETTEXT), then Open.
  SendDlgItemMessageA(dialog, 0x47C, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(fileName.c_str()));
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

bool ScreenshotsWanted() {
  const char* on = getenv("QUORIX_SCREENSHOTS");
  const char* dir = getenv("QUORIX_SHOTS");
  return on && strcmp(on, "1") == 0 && dir && *dir;
}

void Screenshot(const std::string& name) {
  if (!ScreenshotsWanted()) return;
  Sleep(300);  // only for the picture: let the last paint reach the display
  const std::string unixPath = std::string(getenv("QUORIX_SHOTS")) + "/" + name + ".png";
  std::string path = "Z:" + unixPath;  // the same file through Wine's drive of the root
  for (char& c : path)
    if (c == '/') c = '\\';
  // Any old picture is deleted first, so its size is not mistaken for the new one.
  DeleteFileA(path.c_str());
  // Wine runs Unix programs given with their absolute path through start /unix.
  const std::string cmd = "start /wait /unix /usr/bin/import -window root \"" + unixPath + "\"";
  // A nonzero result from system means the command did not start, so there is no file to wait for.
  if (std::system(cmd.c_str()) != 0) return;
  // The program is started, not waited for: wait until the file is complete,
  // so that the next step does not show in the picture.
  LONGLONG last = -1;
  const DWORD start = GetTickCount();
  // Polls every 100 ms until the size is above zero and unchanged between two reads, giving up
  // after a scaled 10 seconds.
  while (GetTickCount() - start < ScaledLimit(10000)) {
    Sleep(100);
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) continue;
    const LONGLONG size = (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    if (size > 0 && size == last) return;
    last = size;
  }
}
