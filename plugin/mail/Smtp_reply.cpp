#include "Smtp_reply.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Far above any three-digit code, far below the int range.
constexpr long long kCodeCeiling = 1000000;

}  // namespace

size_t ParseStatusCode(const std::string& text, int& code) {
  size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  long long value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (value < kCodeCeiling) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  code = static_cast<int>(negative ? -value : value);
  return pos;
}

bool IsContinuationLine(const std::string& line, size_t afterCode) {
  return afterCode < line.size() && line[afterCode] == '-';
}

bool IsReplyCode(int code) { return code >= 100 && code <= 599; }
