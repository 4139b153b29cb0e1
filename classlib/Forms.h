// The application object, its message pump, and hidden windows that turn
// window messages into calls on an object. Win32.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Classes.h"

class TForm;

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

// Answers true when it handled the message (Result then holds the answer);
// anything else goes to DefWindowProc.
using TWndMethod = std::function<bool(TMessage&)>;

HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND wnd);

class TApplication : public TComponent {
 public:
  TApplication() : TComponent(nullptr) {}
  // Dispatches every message waiting in this thread's queue, then returns.
  // Keyboard navigation goes to the dialog the message is for, as in Run.
  void ProcessMessages();
  // Dispatches messages until `done` answers true (true) or no time is left
  // (false). In between it sleeps until a message arrives, also one already
  // queued. `timeLeft` answers milliseconds, 0 when the time is up and
  // INFINITE for no limit; it is asked again after every wake-up, so a
  // deadline may move. `done` is asked first, before anything is dispatched.
  // With `window` only that window's messages are dispatched.
  bool ProcessMessagesUntil(const std::function<bool()>& done, const std::function<DWORD()>& timeLeft,
                            HWND window = nullptr);
  // The same with a fixed limit from now (INFINITE for none).
  bool ProcessMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);
  // A program's message loop: runs until Terminate (closing the main form
  // calls it). Keyboard navigation goes to the dialog the message is for.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The standard box for an exception that reached the message loop.
  void ShowException(const std::exception& e);

  std::string Title;
  TForm* MainForm = nullptr;  // borrowed

 private:
  // ProcessMessages (of one window, or all); true when it met (and left
  // queued) a quit request.
  bool DispatchPending(HWND window = nullptr);
  bool terminated_ = false;
};

// Created on first use; lives as long as the module.
TApplication* GetApplication();
#define Application (GetApplication())

// The module (DLL or program) this class library is linked into.
HINSTANCE ModuleInstance();
