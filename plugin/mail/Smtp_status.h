// The status window as the mail session driver sees it: the one thing it
// reports each step to. The plug-in's dialogs implement it.
#pragma once

#include <cstdint>
#include <string>

class SMTPStatusWindow {
 public:
  virtual ~SMTPStatusWindow() = default;
  virtual void SetStatus(const std::string& text, int32_t percent) = 0;
};
