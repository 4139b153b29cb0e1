// RFC 2231 parameter values: a file name as charset and percent-encoded bytes.
#include <cstdint>
#include <cstring>

#include "Smtp_encode.h"
#include "Smtp_encode_internal.h"

using smtp_encode::HeaderBytes;

std::string EncodeParameterValue(const std::string& text, int charConvType) {
  std::string charset, bytes;
  if (charConvType == 2) {
    // Percent-encoded escape sequences help no reader: the name's own bytes.
    charset = "Shift_JIS";
    bytes = text;
  } else {
    bytes = HeaderBytes(text, charConvType, charset);
  }
  static const char kDigits[] = "0123456789ABCDEF";
  std::string value = charset + "''";
  for (char ch : bytes) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        (c != 0 && std::strchr("!#$&+-.^_`|~", c)))
      value += ch;
    else
      value += {'%', kDigits[c >> 4], kDigits[c & 15]};
  }
  return value;
}
