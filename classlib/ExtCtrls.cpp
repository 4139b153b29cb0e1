#include "ExtCtrls.h"

namespace {
constexpr UINT_PTR kTimerId = 1;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  wnd_ = AllocateHWnd([this](TMessage& msg) { return WndProc(msg); });
  Update();
}

TTimer::~TTimer() {
  KillTimer(wnd_, kTimerId);
  DeallocateHWnd(wnd_);
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Update();
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

// Setting a timer again restarts its period, as the class library's timer does.
void TTimer::Update() {
  KillTimer(wnd_, kTimerId);
  if (enabled_ && interval_ > 0) SetTimer(wnd_, kTimerId, interval_, nullptr);
}

bool TTimer::WndProc(TMessage& msg) {
  if (msg.Msg != WM_TIMER) return false;
  // An exception must not unwind through the system's frames.
  try {
    if (OnTimer) OnTimer(this);
  } catch (const std::exception& e) {
    Application->ShowException(e);
  }
  msg.Result = 0;
  return true;
}
