// Finds and drives the windows of this process from a test's second thread
// while the code under test runs its modal loop on the main thread: window
// texts, waits with a deadline, message boxes, the file-open dialog and
// screenshots. Every test that looks at a window goes through here.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

std::string WindowText(HWND wnd);
std::string ItemText(HWND dlg, int id);

// A message box: a dialog with the static text control 0xFFFF.
bool IsMessageBox(HWND wnd);
// The first visible top-level window of this process that matches, or null.
HWND FindProcessWindow(const std::function<bool(HWND)>& match);
// Polls for such a window until the deadline; null when none came.
HWND WaitForProcessWindow(const std::function<bool(HWND)>& match, DWORD timeoutMs);
HWND WaitForWindow(const std::string& title, DWORD timeoutMs = 10000);
bool WaitUntilGone(HWND wnd, DWORD timeoutMs = 10000);
// Returns once the window's thread takes messages again, so a dialog that
// just showed has finished its set-up.
bool WaitUntilIdle(HWND wnd, DWORD timeoutMs = 10000);

struct Box {
  std::string title, text;
  bool yesNo = false;  // Yes and No buttons, else one OK
};
// Waits for a message box of this process, notes it, presses button (IDOK,
// IDYES, IDNO) and waits until it is gone. False when none came.
bool AnswerBox(int button, Box& box, DWORD timeoutMs = 10000);

// Runs an action on a visible top-level window of this process with the
// given title as soon as it is ready, from a thread of its own.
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

// Answers every message box this process shows with OK, from a thread of
// its own, and records the texts: the plug-in's boxes are modal on the
// calling thread, so a test could not close them otherwise.
class MessageBoxWatcher {
 public:
  // onBox runs on the watcher's thread with the box's text, before the box
  // is closed.
  explicit MessageBoxWatcher(std::function<void(const std::string&)> onBox = {});
  ~MessageBoxWatcher();
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

  std::vector<std::string> Texts() const;
  std::vector<std::string> Titles() const;

 private:
  std::function<void(const std::string&)> onBox_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  std::thread thread_;
};

// The file-open dialog's file name box: types the text and presses Open.
void ChooseInFileDialog(HWND dialog, const std::string& fileName);

// Saves the whole display as QUORIX_SHOTS/name.png, but only when
// QUORIX_SCREENSHOTS=1: a picture costs a second or more under Wine.
bool ScreenshotsWanted();
void Screenshot(const std::string& name);
