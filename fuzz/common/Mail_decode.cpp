#include "Mail_decode.h"

#include <cstring>

namespace {

// 0x80 to 0xFF of the Windows code pages and ISO-8859-2, by code point.
const uint16_t kWindows1252[128] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};
const uint16_t kWindows1250[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};
const uint16_t kISO8859_2[128] = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C,
    0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099,
    0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A,
    0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142,
    0x00B4, 0x013E, 0x015B, 0x02C7, 0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Half-width katakana 0xA1 to 0xDF as full-width Shift_JIS.
const uint16_t kFullWidth[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
    0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352,
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384,
    0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};
struct Combined {
  uint8_t kana;
  uint16_t full;
};
const Combined kVoiced[] = {{0xB3, 0x8394}, {0xB6, 0x834B}, {0xB7, 0x834D}, {0xB8, 0x834F}, {0xB9, 0x8351},
                            {0xBA, 0x8353}, {0xBB, 0x8355}, {0xBC, 0x8357}, {0xBD, 0x8359}, {0xBE, 0x835B},
                            {0xBF, 0x835D}, {0xC0, 0x835F}, {0xC1, 0x8361}, {0xC2, 0x8364}, {0xC3, 0x8366},
                            {0xC4, 0x8368}, {0xCA, 0x836F}, {0xCB, 0x8372}, {0xCC, 0x8375}, {0xCD, 0x8378},
                            {0xCE, 0x837B}};
const Combined kSemiVoiced[] = {
    {0xCA, 0x8370}, {0xCB, 0x8373}, {0xCC, 0x8376}, {0xCD, 0x8379}, {0xCE, 0x837C}};

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool IsTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool IsKana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
int HexAnyCase(char c) {
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return Hex(c);
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void PutPair(std::string& out, uint16_t pair) {
  out += static_cast<char>(pair >> 8);
  out += static_cast<char>(pair & 0xFF);
}

}  // namespace

bool QPDecodeLines(const std::vector<std::string>& lines, std::string& out, std::string& why) {
  out.clear();
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    bool soft = false;
    if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      why = "white space ends line " + std::to_string(n + 1);
      return false;
    }
    for (size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '=') {
        if (i + 1 == line.size()) {
          soft = true;
          break;
        }
        if (i + 2 >= line.size() || Hex(line[i + 1]) < 0 || Hex(line[i + 2]) < 0) {
          why = "broken escape in line " + std::to_string(n + 1);
          return false;
        }
        out += static_cast<char>(Hex(line[i + 1]) * 16 + Hex(line[i + 2]));
        i += 2;
      } else if (c >= 0x80 || c == 0 || c == '\r' || c == '\n') {
        why = "unencoded byte in line " + std::to_string(n + 1);
        return false;
      } else {
        out += static_cast<char>(c);
      }
    }
    if (!soft && n + 1 < lines.size()) out += "\r\n";
  }
  return true;
}

bool Base64DecodeStrict(const std::string& text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pads;
      } else {
        if (pads > 0) return false;  // data after padding
        v[k] = Base64Value(c);
        if (v[k] < 0) return false;
      }
    }
    const uint32_t bits = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
    if ((pads == 1 && (bits & 0xFF)) || (pads == 2 && (bits & 0xFFFF))) return false;  // stray bits
    out += static_cast<char>(bits >> 16);
    if (pads < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (pads < 1) out += static_cast<char>(bits & 0xFF);
  }
  return true;
}

bool ISO2022JPLineToSJIS(const std::string& line, std::string& sjis, bool& endsInAscii, std::string& why) {
  enum { kAscii, kRoman, kTwoByte } mode = kAscii;
  sjis.clear();
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1B) {
      const std::string esc = line.substr(i, 3);
      if (esc == "\x1b(B")
        mode = kAscii;
      else if (esc == "\x1b(J")
        mode = kRoman;
      else if (esc == "\x1b$B" || esc == "\x1b$@")
        mode = kTwoByte;
      else {
        why = "unknown escape at byte " + std::to_string(i);
        return false;
      }
      i += 3;
      continue;
    }
    if (c >= 0x80) {
      why = "8-bit byte at " + std::to_string(i);
      return false;
    }
    if (mode != kTwoByte) {
      sjis += static_cast<char>(c);
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) {
      why = "half a two-byte character at the end";
      return false;
    }
    const unsigned j1 = c, j2 = static_cast<unsigned char>(line[i + 1]);
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) {
      why = "byte outside the two-byte range at " + std::to_string(i);
      return false;
    }
    const unsigned s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
    const unsigned s2 = (j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
    sjis += static_cast<char>(s1);
    sjis += static_cast<char>(s2);
    i += 2;
  }
  endsInAscii = mode == kAscii;
  return true;
}

std::string FullWidthKana(const std::string& sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    if (IsLead(b) && i + 1 < sjis.size()) {
      out += sjis.substr(i++, 2);
    } else if (IsKana(b)) {
      uint16_t full = kFullWidth[b - 0xA1];
      const uint8_t next = i + 1 < sjis.size() ? static_cast<uint8_t>(sjis[i + 1]) : 0;
      const Combined* table = next == 0xDE ? kVoiced : next == 0xDF ? kSemiVoiced : nullptr;
      const size_t count =
          next == 0xDE ? sizeof kVoiced / sizeof *kVoiced : sizeof kSemiVoiced / sizeof *kSemiVoiced;
      for (size_t k = 0; table && k < count; ++k)
        if (table[k].kana == b) {
          full = table[k].full;
          ++i;
          break;
        }
      PutPair(out, full);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

long CodePoint(const std::string& label, uint8_t byte) {
  const std::string l = Lower(label);
  if (l == "us-ascii") return byte < 0x80 ? byte : 0;
  if (byte < 0x80) {
    if (l == "iso-8859-1" || l == "iso-8859-2" || l == "windows-1250" || l == "windows-1252") return byte;
    return -1;
  }
  if (l == "iso-8859-1") return byte;
  if (l == "iso-8859-2") return kISO8859_2[byte - 0x80];
  if (l == "windows-1250") return kWindows1250[byte - 0x80];
  if (l == "windows-1252") return kWindows1252[byte - 0x80];
  return -1;
}

std::vector<long> Decode8Bit(const std::string& label, const std::string& bytes, bool& known) {
  std::vector<long> out;
  known = CodePoint(label, 'a') >= 0;
  if (!known) return out;
  for (char c : bytes) out.push_back(CodePoint(label, static_cast<uint8_t>(c)));
  return out;
}

const char* HostCodePage(int charConvType) {
  if (charConvType == 0) return "windows-1252";
  if (charConvType == 1) return "windows-1250";
  // A stored type without a host table: the host's bytes come in unconverted,
  // in no code page the plug-in knows, and go out unchanged under the label
  // the message names for them.
  return "iso-8859-1";
}

bool DecodeHeaderValue(const std::string& value, std::vector<HeaderRun>& runs, std::string& why) {
  runs.clear();
  size_t pos = 0;
  std::string plain;
  while (pos < value.size()) {
    const size_t start = value.find("=?", pos);
    if (start == std::string::npos) {
      plain += value.substr(pos);
      break;
    }
    const size_t q1 = value.find('?', start + 2);
    const size_t q2 = q1 == std::string::npos ? q1 : value.find('?', q1 + 1);
    const size_t end = q2 == std::string::npos ? q2 : value.find("?=", q2 + 1);
    if (end == std::string::npos || q2 != q1 + 2) {
      plain += value.substr(pos, start + 2 - pos);  // not a word: plain text
      pos = start + 2;
      continue;
    }
    std::string between = plain + value.substr(pos, start - pos);
    plain.clear();
    const bool onlySpace = between.find_first_not_of(" \t") == std::string::npos;
    if (!(onlySpace && !runs.empty() && runs.back().encoded) && !between.empty())
      runs.push_back({false, "", between});
    HeaderRun word;
    word.encoded = true;
    word.charset = value.substr(start + 2, q1 - start - 2);
    const size_t star = word.charset.find('*');
    if (star != std::string::npos) word.charset.erase(star);
    const char kind = value[q1 + 1];
    const std::string text = value.substr(q2 + 1, end - q2 - 1);
    if (kind == 'B' || kind == 'b') {
      if (!Base64DecodeStrict(text, word.bytes)) {
        why = "bad base64 in an encoded word";
        return false;
      }
    } else if (kind == 'Q' || kind == 'q') {
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
          word.bytes += ' ';
        } else if (text[i] == '=' && i + 2 < text.size() && HexAnyCase(text[i + 1]) >= 0 &&
                   HexAnyCase(text[i + 2]) >= 0) {
          word.bytes += static_cast<char>(HexAnyCase(text[i + 1]) * 16 + HexAnyCase(text[i + 2]));
          i += 2;
        } else if (text[i] == '=') {
          why = "bad escape in an encoded word";
          return false;
        } else {
          word.bytes += text[i];
        }
      }
    } else {
      why = "unknown encoding in an encoded word";
      return false;
    }
    runs.push_back(word);
    pos = end + 2;
  }
  if (!plain.empty()) runs.push_back({false, "", plain});
  return true;
}

std::string TypedLine(const std::string& raw) {
  std::string out;
  for (char c : raw)
    if (c != '\0' && c != '\r' && c != '\n') out += c;
  return out;
}

std::vector<std::string> TypedLines(const std::string& raw) {
  std::vector<std::string> lines;
  if (raw.empty()) return lines;
  std::string line;
  for (char c : raw) {
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\0' && c != '\n') {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

std::string TypedShiftJIS(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(raw[i]);
    if ((b >= 0x20 && b < 0x7F) || b == '\t' || IsKana(b)) {
      out += static_cast<char>(b);
    } else if (IsLead(b) && i + 1 < raw.size() && IsTrail(static_cast<uint8_t>(raw[i + 1]))) {
      out += raw.substr(i++, 2);
    }
  }
  return out;
}

std::string TypedCodePage(const std::string& raw, int charConvType) {
  std::string out;
  for (char c : raw)
    if (static_cast<uint8_t>(c) < 0x80 || CodePoint(HostCodePage(charConvType), static_cast<uint8_t>(c)) != 0)
      out += c;
  return out;
}

std::string TrimRightBlanks(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return s.substr(0, end);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
