// Mail charsets: labels, the ISO recoding of Windows text, the bytes a header text goes out in.
#include "Smtp_encode.h"
#include "Smtp_encode_internal.h"

namespace {

// Windows-1250 bytes 0x80 to 0xFF in ISO-8859-2, 0 where it has no place.
const uint8_t k1250ToIso[128] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA9, 0x00, 0xA6, 0xAB, 0xAE, 0xAC,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB9, 0x00, 0xB6, 0xBB, 0xBE, 0xBC,
    0xA0, 0xB7, 0xA2, 0xA3, 0xA4, 0xA1, 0x00, 0xA7, 0xA8, 0x00, 0xAA, 0x00, 0x00, 0xAD, 0x00, 0xAF,
    0xB0, 0x00, 0xB2, 0xB3, 0xB4, 0x00, 0x00, 0x00, 0xB8, 0xB1, 0xBA, 0x00, 0xA5, 0xBD, 0xB5, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

}  // namespace

std::string MailCharsetName(int charConvType) {
  if (charConvType == 1) return "ISO-8859-2";
  if (charConvType == 2) return "ISO-2022-JP";
  return "ISO-8859-1";
}

bool HasHighByte(const std::string& text) {
  for (char c : text)
    if (static_cast<uint8_t>(c) > 127) return true;
  return false;
}

bool RecodeToIso(std::string& text, int charConvType) {
  if (charConvType == 1) {
    for (char c : text)
      if (static_cast<uint8_t>(c) > 127 && !k1250ToIso[static_cast<uint8_t>(c) - 0x80]) return false;
    for (char& c : text)
      if (static_cast<uint8_t>(c) > 127) c = static_cast<char>(k1250ToIso[static_cast<uint8_t>(c) - 0x80]);
    return true;
  }
  // Windows-1252 is ISO-8859-1 but for 0x80 to 0x9F (euro sign, quotes, dashes).
  for (char c : text)
    if (static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) <= 0x9F) return false;
  return true;
}

std::string TextCharsetName(int charConvType, bool iso) {
  if (iso || (charConvType != 0 && charConvType != 1)) return MailCharsetName(charConvType);
  return charConvType == 1 ? "windows-1250" : "windows-1252";
}

namespace smtp_encode {

std::string HeaderBytes(const std::string& text, int charConvType, std::string& charset) {
  std::string bytes = text;
  if (charConvType == 2) {
    SMTPLineClass line;
    bytes = line.SJIStoJIS(text);
    charset = MailCharsetName(2);
  } else if (charConvType == 0 || charConvType == 1) {
    charset = TextCharsetName(charConvType, RecodeToIso(bytes, charConvType));
  } else {
    // A stored type outside 0 to 2 is sent as the charset the body names,
    // rather than losing the value.
    charset = MailCharsetName(charConvType);
  }
  return bytes;
}

}  // namespace smtp_encode
