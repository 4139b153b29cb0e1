// TTimer: a window timer (SetTimer) on a hidden window of its own, raising
// OnTimer from the thread's message pump while Enabled; an exception that
// OnTimer raises is shown by the application. Win32.
#pragma once

#include <windows.h>

#include <functional>

#include "Classes.h"
#include "Forms.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner = nullptr);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  unsigned Interval() const { return interval_; }  // milliseconds
  void SetInterval(unsigned ms);

  std::function<void(TObject* Sender)> OnTimer;
  int Tag = 0;

 private:
  void Update();
  bool WndProc(TMessage& msg);

  HWND wnd_ = nullptr;
  bool enabled_ = true;
  unsigned interval_ = 1000;
};
