#include "Plugin_status.h"

#include "Plugin_globals.h"
#include "SysUtils.h"

namespace {
const int kWidth = 250, kHeight = 96, kMargin = 8;

std::string Coords(long long x, long long y) { return "(" + IntToStr(x) + "," + IntToStr(y) + ")"; }
}  // namespace

clsStatusDialog::clsStatusDialog(HWND parentWindow) : TForm(nullptr) {
  ParentWindow = parentWindow;
  Position = poScreenCenter;
  // A dialog frame without system menu, so without any border icon.
  CreateNew(WS_POPUP | WS_CAPTION | DS_MODALFRAME, kWidth, kHeight);
  SetCaption(std::string(kProductWord) + " Status");

  const int cw = ClientWidth();
  lblStatus.Create(kMargin, kMargin, cw - 2 * kMargin, 13, strStatusText);
  pbarStatus.Create(kMargin, 46, cw - 2 * kMargin - 32, 16, true);
  pbarStatus.SetRange(0, 100);
  pbarStatus.SetPosition(0);
  lblPercent.Create(cw - 2 * kMargin - 16, 46, 32, 13, "0%");
}

clsStatusDialog::~clsStatusDialog() = default;

void clsStatusDialog::Place(int32_t& x, int32_t& y) const {
  // Wide arithmetic: a coordinate near the 32-bit limit must not wrap
  // around and slip past the screen check.
  const long long screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const long long w = Width(), h = Height();
  long long nx = x, ny = y;
  if (x == -1) nx = screenW / 2 - w / 2;
  if (y == -1) ny = screenH / 2 - h / 2;
  if (nx + w > screenW) nx = screenW - w;
  if (ny + h > screenH) ny = screenH - h;
  x = static_cast<int32_t>(nx);
  y = static_cast<int32_t>(ny);
}

POINT clsStatusDialog::ScreenTopLeft() const {
  // Left and top are in the parent window's client area while it has one.
  POINT p{Left(), Top()};
  MapWindowPoints(ParentWindow, HWND_DESKTOP, &p, 1);
  return p;
}

std::string clsStatusDialog::ShowStatus(int32_t x, int32_t y) {
  const HWND parent = ParentWindow;
  SetParentWindow(nullptr);
  Place(x, y);
  // Shown without taking the activation: the host's window keeps the keyboard.
  ShowWindow(Handle(), SW_SHOWNOACTIVATE);
  SetLeftTop(x, y);
  const std::string trace = "Status Shown; New Coords=" + Coords(Left(), Top());
  SetParentWindow(parent);
  return trace;
}

std::string clsStatusDialog::MoveStatus(int32_t x, int32_t y) {
  const POINT old = ScreenTopLeft();
  const HWND parent = ParentWindow;
  SetParentWindow(nullptr);
  Place(x, y);
  SetLeftTop(x, y);
  const std::string trace =
      "Status Moved; Old Coords=" + Coords(old.x, old.y) + "; New Coords=" + Coords(Left(), Top());
  SetParentWindow(parent);
  return trace;
}

std::string clsStatusDialog::HideStatus() {
  const POINT old = ScreenTopLeft();
  Hide();
  return "Status Hidden; Old Coords=" + Coords(old.x, old.y);
}

void clsStatusDialog::SetStatus(const std::string& text, int32_t percent) {
  if (text != strStatusText) {
    strStatusText = text;
    lblStatus.SetCaption(text);
    // Paint now: the send goes on before the next paint message is handled.
    lblStatus.Repaint();
  }
  if (percent != pbarStatus.Position()) {
    pbarStatus.SetPosition(percent);
    lblPercent.SetCaption(IntToStr(pbarStatus.Position()) + "%");
  }
}
