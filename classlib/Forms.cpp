#include "Forms.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const char kHiddenClass[] = "TQuorixHiddenWindow";

LRESULT CALLBACK HiddenWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  if (method && *method) {
    TMessage m{msg, wp, lp, 0};
    if ((*method)(m)) return m.Result;
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

void RegisterHiddenClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HiddenWndProc;
  wc.hInstance = ModuleInstance();
  wc.lpszClassName = kHiddenClass;
  RegisterClassA(&wc);
  registered = true;
}

// Tab, arrows, Enter and Esc move through a modeless dialog only when the
// loop asks the dialog the message is for (a form or a message box); true
// when the dialog took the message.
bool IsDialogMessageOfRoot(MSG& msg) {
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  char windowClass[8] = {};
  return root && GetClassNameA(root, windowClass, sizeof windowClass) && strcmp(windowClass, "#32770") == 0 &&
         IsDialogMessageA(root, &msg);
}

}  // namespace

HINSTANCE ModuleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ModuleInstance), &module);
  return module;
}

HWND AllocateHWnd(TWndMethod method) {
  RegisterHiddenClass();
  // Message-only windows would not be found by FindWindow; a plain
  // invisible top-level window behaves as the socket pack's did.
  HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, kHiddenClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             ModuleInstance(), nullptr);
  if (!wnd) throw Exception("Could not create a hidden window");
  SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(std::move(method))));
  return wnd;
}

void DeallocateHWnd(HWND wnd) {
  if (!wnd) return;
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  SetWindowLongPtrA(wnd, GWLP_USERDATA, 0);
  DestroyWindow(wnd);
  delete method;
}

void TApplication::ProcessMessages() { DispatchPending(); }

bool TApplication::DispatchPending(HWND window) {
  MSG msg;
  while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit request for the host's own loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return true;
    }
    if (IsDialogMessageOfRoot(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return false;
}

bool TApplication::ProcessMessagesUntil(const std::function<bool()>& done,
                                        const std::function<DWORD()>& timeLeft, HWND window) {
  for (;;) {
    if (done()) return true;
    DWORD left = timeLeft ? timeLeft() : INFINITE;
    if (left == 0) return false;
    const bool quitting = DispatchPending(window);
    if (done()) return true;
    left = timeLeft ? timeLeft() : INFINITE;
    if (left == 0) return false;
    if (quitting) {
      // The quit request left for the host keeps the queue signalled: a
      // wait on it would spin.
      Sleep(std::min<DWORD>(left, 10));
    } else if (window) {
      // Other windows' messages stay queued: only newer input may wake.
      MsgWaitForMultipleObjectsEx(0, nullptr, left, QS_ALLINPUT, 0);
    } else {
      // Without MWMO_INPUTAVAILABLE only input newer than the last look at
      // the queue would wake it.
      MsgWaitForMultipleObjectsEx(0, nullptr, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  }
}

bool TApplication::ProcessMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  if (timeoutMs == INFINITE) return ProcessMessagesUntil(done, std::function<DWORD()>());
  const DWORD start = GetTickCount();
  return ProcessMessagesUntil(done, [&]() -> DWORD {
    const DWORD waited = GetTickCount() - start;
    return waited >= timeoutMs ? 0 : timeoutMs - waited;
  });
}

void TApplication::Run() {
  MSG msg;
  while (!terminated_ && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageOfRoot(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  // Wakes the loop, which may be waiting in GetMessage.
  PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

void TApplication::ShowException(const std::exception& e) {
  std::string text = e.what();
  if (!text.empty() && text.back() != '.') text += '.';
  MessageBoxA(GetActiveWindow(), text.c_str(), Title.empty() ? nullptr : Title.c_str(),
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

TApplication* GetApplication() {
  static TApplication* app = new TApplication();  // never freed: outlives every component
  return app;
}
