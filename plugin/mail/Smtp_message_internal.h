// What the message units share: the line end, list sizes and the quoting of parameter values.
#pragma once

#include <string>

#include "Classes.h"

namespace smtp_message {

inline constexpr char kCRLF[] = "\r\n";

inline int LinesOf(const TStrings* list) { return list ? list->Count() : 0; }

inline std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace smtp_message
