// Shared by the units of the SMTP client (engine, commands, attachments).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

namespace smtpprot {

// A data line: up to 1023 characters from the body source, one more for a
// doubled leading dot, and the terminating zero byte.
constexpr int kMaxDataLine = 1023;

constexpr char kAlreadyConnected[] = "SMTP component already connected";

// Copies at most `limit` characters and a zero byte.
inline void CopyLine(const std::string& line, char* buffer, int limit) {
  size_t n = std::min(line.size(), static_cast<size_t>(limit));
  std::memcpy(buffer, line.data(), n);
  buffer[n] = '\0';
}

}  // namespace smtpprot
