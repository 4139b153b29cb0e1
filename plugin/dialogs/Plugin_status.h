// clsStatusDialog: the small window that shows what a send is doing, a
// status text and a percentage with a progress bar. Built in code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ComCtrls.h"
#include "Smtp_status.h"
#include "StdCtrls.h"

class clsStatusDialog : public TForm, public SMTPStatusWindow {
 public:
  // Hidden, inside parentWindow (the host's active window; none: on the
  // desktop), and owned by nothing.
  explicit clsStatusDialog(HWND parentWindow);
  ~clsStatusDialog() override;

  // x and y are the screen place of the top-left corner; -1 centres that
  // coordinate. Each answers its trace text.
  std::string ShowStatus(int32_t x, int32_t y);
  std::string MoveStatus(int32_t x, int32_t y);
  std::string HideStatus();
  // Touches only what changed: the text, and the bar with its number.
  void SetStatus(const std::string& text, int32_t percent) override;

  std::string strStatusText = "Idle.";
  TLabel lblStatus{*this, 101};
  TLabel lblPercent{*this, 102};
  TProgressBar pbarStatus{*this, 103};

 private:
  void Place(int32_t& x, int32_t& y) const;
  POINT ScreenTopLeft() const;
};
