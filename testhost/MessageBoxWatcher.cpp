/*
 * A background thread polls this process's top-level windows every 20 ms for a visible message
 * box, passes its text to the callback, records its text and title, sends it the OK command and
 * waits for it to vanish before polling again. FindBox is the EnumWindows callback and stops the
 * enumeration at the first match. The mutex guards the two lists that Texts and Titles copy out
 * while the thread keeps appending.
 */
#include "MessageBoxWatcher.h"

namespace {

struct Found {
  DWORD pid;
  HWND box;
};

BOOL CALLBACK FindBox(HWND wnd, LPARAM lp) {
  auto* f = reinterpret_cast<Found*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  char cls[32] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  // A message box is a dialog with the static text control 0xFFFF.
  if (pid == f->pid && IsWindowVisible(wnd) && strcmp(cls, "#32770") == 0 && GetDlgItem(wnd, 0xFFFF)) {
    f->box = wnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// thread_ is declared last, so the callback, the flag, the mutex and the lists all exist before
// Loop starts on the new thread.
MessageBoxWatcher::MessageBoxWatcher(std::function<void(const std::string&)> onBox)
    : onBox_(std::move(onBox)), thread_([this] { Loop(); }) {}

// Blocks until Loop next checks stop_, which can take several seconds while a box is being closed.
MessageBoxWatcher::~MessageBoxWatcher() {
  stop_ = true;
  thread_.join();
}

void MessageBoxWatcher::Loop() {
  while (!stop_) {
    Found f{GetCurrentProcessId(), nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&f));
    if (!f.box) {
      Sleep(20);
      continue;
    }
    char text[4096] = {};
    GetDlgItemTextA(f.box, 0xFFFF, text, sizeof text);
    char title[256] = {};
    GetWindowTextA(f.box, title, sizeof title);
    if (onBox_) onBox_(text);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Both lists grow under one lock, so Texts()[i] and Titles()[i] always come from the same
      // box.
      texts_.push_back(text);
      titles_.push_back(title);
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(f.box, WM_COMMAND, IDOK, 0, SMTO_NORMAL, 5000, &ignored);
    // Wait until this box is gone so it is not counted twice.
    for (int i = 0; i < 500 && IsWindow(f.box); ++i) Sleep(10);
  }
}

std::vector<std::string> MessageBoxWatcher::Texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

std::vector<std::string> MessageBoxWatcher::Titles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return titles_;
}
