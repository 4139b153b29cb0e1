// What the encoder units share: the ISO-2022-JP escapes, the scratch-buffer
// collector of the byte encoders, a Shift_JIS and a charset helper.
#pragma once

#include <cstdint>
#include <string>

#include "Smtp_encode.h"

namespace smtp_encode {

inline constexpr char kJisIn[] = "\x1b$B";
inline constexpr char kJisOut[] = "\x1b(B";    // ASCII, so that every reader ends the line in it
inline constexpr char kJisRoman[] = "\x1b(J";  // read as a way out of two-byte mode too

// Collects bytes in the scratch buffer and flushes it into `out` in runs.
class Collector {
 public:
  Collector(SMTPLineClass& line, std::string& out, int reserve)
      : buf_(line.chrBuffer.get()), limit_(line.intCapacity - reserve), out_(out) {}
  ~Collector() { Flush(); }
  void Put(char c) {
    buf_[used_++] = c;
    if (used_ > limit_) Flush();
  }
  void Put(const char* s) {
    while (*s) Put(*s++);
  }
  void Flush() {
    out_.append(buf_, static_cast<size_t>(used_));
    used_ = 0;
  }

 private:
  char* buf_;
  int limit_;
  int used_ = 0;
  std::string& out_;
};

// Bytes of one Shift_JIS character as SJIStoJIS reads it: a pair, a
// katakana with the sound mark it joins, or one byte.
size_t SJISCharLength(const std::string& text, size_t pos);

// The bytes of a header text and the charset they are in.
std::string HeaderBytes(const std::string& text, int charConvType, std::string& charset);

}  // namespace smtp_encode
