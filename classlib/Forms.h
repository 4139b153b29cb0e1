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
  void ProcessMessages();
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
  bool terminated_ = false;
};

// Created on first use; lives as long as the module.
TApplication* GetApplication();
#define Application (GetApplication())

// The module (DLL or program) this class library is linked into.
HINSTANCE ModuleInstance();
