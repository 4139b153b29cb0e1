#include "WindowWaiter.h"

#include <cstdlib>

namespace {

struct Search {
  DWORD pid;
  const std::string* title;
  HWND found;
};

BOOL CALLBACK FindTitled(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid != s->pid || !IsWindowVisible(wnd)) return TRUE;
  char text[512] = {};
  GetWindowTextA(wnd, text, sizeof text);
  if (*s->title == text) {
    s->found = wnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

WindowWaiter::WindowWaiter(std::string title, std::function<void(HWND)> action, DWORD timeoutMs)
    : title_(std::move(title)), action_(std::move(action)), thread_([this, timeoutMs] {
        DWORD start = GetTickCount();
        while (!stop_ && GetTickCount() - start < timeoutMs) {
          Search s{GetCurrentProcessId(), &title_, nullptr};
          EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&s));
          if (s.found) {
            Sleep(200);  // let the window finish laying itself out
            found_ = true;
            action_(s.found);
            return;
          }
          Sleep(20);
        }
      }) {}

WindowWaiter::~WindowWaiter() {
  stop_ = true;
  thread_.join();
}

bool SaveScreenshot(const std::string& unixPath) {
  // Wine runs Unix programs given with their absolute path through start /unix.
  std::string cmd = "start /wait /unix /usr/bin/import -window root \"" + unixPath + "\"";
  return std::system(cmd.c_str()) == 0;
}

void ChooseInFileDialog(HWND dialog, const std::string& fileName) {
  // The file name box (a combo box whose edit takes WM_SETTEXT), then Open.
  SendDlgItemMessageA(dialog, 0x47C, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(fileName.c_str()));
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}
