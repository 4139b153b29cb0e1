// RFC 2231 parameter values: a file name as charset and percent-encoded
// bytes, and as continuations when it does not fit on one line.
#include <cstdint>
#include <cstring>

#include "Smtp_encode.h"
#include "Smtp_encode_internal.h"

using smtp_encode::HeaderBytes;
using smtp_encode::SJISCharLength;

namespace {

const size_t kParameterLineMax = 78;
const char kIndent[] = "    ";

// The bytes a file name goes out in, and their charset.
std::string ParameterBytes(const std::string& text, int charConvType, std::string& charset) {
  if (charConvType == 2) {
    // Percent-encoded escape sequences help no reader: the name's own bytes.
    charset = "Shift_JIS";
    return text;
  }
  return HeaderBytes(text, charConvType, charset);
}

void AppendPercentEncoded(const char* bytes, size_t count, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        (c != 0 && std::strchr("!#$&+-.^_`|~", c)))
      out += static_cast<char>(c);
    else
      out += {'%', kDigits[c >> 4], kDigits[c & 15]};
  }
}

}  // namespace

std::string EncodeParameterValue(const std::string& text, int charConvType) {
  std::string charset;
  const std::string bytes = ParameterBytes(text, charConvType, charset);
  std::string value = charset + "''";
  AppendPercentEncoded(bytes.data(), bytes.size(), value);
  return value;
}

std::vector<std::string> FileNameParameterLines(const std::string& attribute, const std::string& text,
                                                int charConvType) {
  const bool extended = HasHighByte(text);
  const std::string one = kIndent + attribute +
                          (extended ? "*=" + EncodeParameterValue(text, charConvType) : "=\"" + text + "\"");
  if (one.size() <= kParameterLineMax) return {one};

  // Segments end between characters, not only between bytes: some readers
  // (Python's email) decode each segment on its own before joining them.
  std::string charset;
  const std::string bytes = extended ? ParameterBytes(text, charConvType, charset) : text;
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < bytes.size();) {
    std::string line = kIndent + attribute + "*" + std::to_string(lines.size()) + (extended ? "*=" : "=\"");
    if (extended && lines.empty()) line += charset + "''";
    const size_t close = extended ? 1 : 2;  // ";", or the quote and ";"
    for (bool first = true; pos < bytes.size(); first = false) {
      const size_t length = extended && charConvType == 2 ? SJISCharLength(bytes, pos) : 1;
      const size_t before = line.size();
      if (extended)
        AppendPercentEncoded(&bytes[pos], length, line);
      else
        line.append(bytes, pos, length);
      if (!first && line.size() + close > kParameterLineMax) {
        line.resize(before);
        break;
      }
      pos += length;
    }
    if (!extended) line += '"';
    lines.push_back(line);
  }
  for (size_t i = 0; i + 1 < lines.size(); ++i) lines[i] += ';';
  return lines;
}
