// Waits, on a thread of its own, for a visible top-level window of this
// process with a given title and runs an action on it: tests drive the
// plug-in's modal dialogs this way while the call that opened them waits.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class WindowWaiter {
 public:
  WindowWaiter(std::string title, std::function<void(HWND)> action, DWORD timeoutMs = 20000);
  ~WindowWaiter();
  WindowWaiter(const WindowWaiter&) = delete;
  WindowWaiter& operator=(const WindowWaiter&) = delete;

  bool Found() const { return found_; }

 private:
  std::string title_;
  std::function<void(HWND)> action_;
  std::atomic<bool> found_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Saves the whole X display (DISPLAY) as a PNG with imagemagick's import.
bool SaveScreenshot(const std::string& unixPath);

// The file-open dialog's file name box: types the text and presses Open.
void ChooseInFileDialog(HWND dialog, const std::string& fileName);
