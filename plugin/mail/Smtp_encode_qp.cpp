// Quoted-printable escaping of one line, and the scratch buffer of the byte encoders.
#include "Smtp_encode.h"
#include "Smtp_encode_internal.h"

using smtp_encode::Collector;

// The scratch buffer that Collector fills; intCapacity has to match its 128 bytes.
SMTPLineClass::SMTPLineClass() : intCapacity(128), chrBuffer(new char[128]) {}

std::string SMTPLineClass::QPEncode(const std::string& text) {
  std::string out;
  QPEncode(text, out);
  return out;
}

void SMTPLineClass::QPEncode(const std::string& text, std::string& out) {
  out.clear();
  {
    // The Collector flushes its last bytes into `out` when destroyed at the closing brace, so
    // `out` is complete only after it.
    Collector put(*this, out, 5);
    for (char c : text) {
      const uint8_t b = static_cast<uint8_t>(c);
      // Bytes above 127 and '=' become "=XX", e.g. 0xE9 gives "=E9".
      if (b > 127 || c == '=') {
        static const char kDigits[] = "0123456789ABCDEF";
        put.Put('=');
        put.Put(kDigits[b >> 4]);
        put.Put(kDigits[b & 15]);
      } else {
        put.Put(c);
      }
    }
  }
}
