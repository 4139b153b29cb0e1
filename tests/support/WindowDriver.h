// Finds and drives the windows of this process from a test's second thread
// while the code under test runs its modal loop on the main thread: window
// texts, waits with a deadline, message boxes, the file-open dialog and
// screenshots. Every test that looks at a window goes through here; the
// finders also look at the windows of another process (pid), such as the
// setup program that a test starts.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// For a window of another process this is the text the system keeps (a
// caption, a static's text), read without a message to its thread.
std::string WindowText(HWND wnd);
std::string ItemText(HWND dlg, int id);
// The text the window's thread answers (WM_GETTEXT with a deadline): what an
// edit of another process holds. Empty when the thread does not answer.
std::string AskWindowText(HWND wnd, DWORD timeoutMs = 5000);

// Polls until done() or the deadline; false when the deadline came first.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// A message box: a dialog with the static text control 0xFFFF.
bool IsMessageBox(HWND wnd);
// The first visible top-level window of the process that matches, or null;
// pid 0 is this process.
HWND FindProcessWindow(const std::function<bool(HWND)>& match, DWORD pid = 0);
// Polls for such a window until the deadline; null when none came.
HWND WaitForProcessWindow(const std::function<bool(HWND)>& match, DWORD timeoutMs, DWORD pid = 0);
HWND WaitForWindow(const std::string& title, DWORD timeoutMs = 10000);
bool WaitUntilGone(HWND wnd, DWORD timeoutMs = 10000);
// Returns once the window's thread takes messages again, so a dialog that
// just showed has finished its set-up.
bool WaitUntilIdle(HWND wnd, DWORD timeoutMs = 10000);

struct Box {
  HWND wnd = nullptr;
  std::string title, text;
  bool yesNo = false;  // Yes and No buttons, else one OK
};
// A message box of the process (0: this one) shown now; false when none is.
bool FindBox(Box& box, DWORD pid = 0);
// Polls for one until the deadline; false when none came.
bool WaitForBox(Box& box, DWORD timeoutMs = 10000, DWORD pid = 0);
// Presses a button of the box (IDOK, IDYES, IDNO) and waits until it is
// gone, so that it is not seen twice; false when it stayed.
bool PressBox(const Box& box, int button, DWORD timeoutMs = 10000);
// Waits for a message box of this process, notes it, presses button and
// waits until it is gone. False when none came.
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

// Answers every message box this process shows, from a thread of its own,
// and records the texts: the boxes of the code under test are modal on the
// calling thread, so a test could not close them otherwise.
class MessageBoxWatcher {
 public:
  // Every box gets OK. onBox runs on the watcher's thread with the box's
  // text, before the box is closed.
  explicit MessageBoxWatcher(std::function<void(const std::string&)> onBox = {});
  // The n-th box gets answers[n] (IDOK, IDYES, IDNO), OK once they are used up.
  explicit MessageBoxWatcher(std::vector<int> answers);
  ~MessageBoxWatcher();
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

  std::vector<std::string> Texts() const;
  std::vector<std::string> Titles() const;

 private:
  void Loop();
  std::function<void(const std::string&)> onBox_;
  std::vector<int> answers_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  std::thread thread_;
};

// Keys as the keyboard gives them (SendInput): they reach the control with
// the focus in the foreground window, of this process or another.
void PressKey(WORD vk, bool shift = false);
void TypeText(const std::string& text);

// The file-open dialog's file name box: types the text and presses Open.
void ChooseInFileDialog(HWND dialog, const std::string& fileName);

// Saves the whole display as QUORIX_SHOTS/name.png, but only when
// QUORIX_SCREENSHOTS=1: a picture costs a second or more under Wine.
bool ScreenshotsWanted();
void Screenshot(const std::string& name);
