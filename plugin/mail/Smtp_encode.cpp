#include "Smtp_encode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Md5.h"
#include "Smtp_codec.h"

namespace {

const char kJisIn[] = "\x1b$B";
const char kJisOut[] = "\x1b(B";    // ASCII, so that every reader ends the line in it
const char kJisRoman[] = "\x1b(J";  // read as a way out of two-byte mode too
const char kGeta[] = "\x22\x2e";    // U+3013, in place of a byte that is no character

// JIS X 0208 codes of the one-byte katakana 0xA1 to 0xDF, and of their
// combinations with a following voiced (0xDE) or semi-voiced (0xDF) mark.
const uint16_t kKanaFull[63] = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, 0x2525, 0x2527, 0x2529, 0x2563, 0x2565,
    0x2567, 0x2543, 0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D, 0x252F, 0x2531, 0x2533,
    0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C,
    0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E, 0x255F, 0x2560, 0x2561, 0x2562, 0x2564,
    0x2566, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,
};
const uint16_t kKanaVoiced[63] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x2574, 0x0000, 0x0000, 0x252C, 0x252E, 0x2530, 0x2532, 0x2534,
    0x2536, 0x2538, 0x253A, 0x253C, 0x253E, 0x2540, 0x2542, 0x2545, 0x2547, 0x2549, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x2550, 0x2553, 0x2556, 0x2559, 0x255C, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
};
const uint16_t kKanaSemiVoiced[63] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x2551, 0x2554, 0x2557, 0x255A, 0x255D, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
};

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

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

bool At(const std::string& text, size_t pos, const char* what) {
  return text.compare(pos, std::strlen(what), what) == 0;
}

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

}  // namespace

bool NeedsSpaceStuffing(const std::string& text, size_t pos) {
  if (pos >= text.size()) return false;
  return text[pos] == ' ' || text[pos] == '>' || text.compare(pos, 5, "From ") == 0;
}

std::string ByteToHex(uint8_t b) { return HexDigits(&b, 1, true); }

void SJISCharToJIS(uint8_t& lead, uint8_t& trail) {
  lead = static_cast<uint8_t>(lead <= 0x9F ? lead - 0x71 : lead - 0xB1);
  lead = static_cast<uint8_t>(lead * 2 + 1);
  if (trail >= 0x7F) trail = static_cast<uint8_t>(trail - 1);
  if (trail >= 0x9E) {
    trail = static_cast<uint8_t>(trail - 0x7D);
    lead = static_cast<uint8_t>(lead + 1);
  } else {
    trail = static_cast<uint8_t>(trail - 0x1F);
  }
}

int FindText(const std::string& text, const std::string& pattern, bool ignoreCase) {
  if (pattern.empty()) return 1;
  if (pattern.size() > text.size()) return -1;
  auto fold = [ignoreCase](unsigned char c) {
    return (ignoreCase && c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
  };
  for (size_t start = 0; start + pattern.size() <= text.size(); ++start) {
    size_t i = 0;
    while (i < pattern.size() &&
           fold(static_cast<unsigned char>(text[start + i])) == fold(static_cast<unsigned char>(pattern[i])))
      ++i;
    if (i == pattern.size()) return static_cast<int>(start) + 1;
  }
  return -1;
}

SMTPLineClass::SMTPLineClass() : intCapacity(128), chrBuffer(new char[128]) {}

std::string SMTPLineClass::QPEncode(const std::string& text) {
  std::string out;
  QPEncode(text, out);
  return out;
}

void SMTPLineClass::QPEncode(const std::string& text, std::string& out) {
  out.clear();
  {
    Collector put(*this, out, 5);
    for (char c : text) {
      const uint8_t b = static_cast<uint8_t>(c);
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

std::string SMTPLineClass::SJIStoJIS(const std::string& text) {
  std::string out;
  SJIStoJIS(text, out);
  return out;
}

void SMTPLineClass::SJIStoJIS(const std::string& text, std::string& out) {
  out.clear();
  {
    Collector put(*this, out, 8);
    bool twoByte = false;
    size_t pos = 0;
    while (pos < text.size()) {
      uint8_t lead = static_cast<uint8_t>(text[pos]);
      if (IsLeadByte(lead) && pos + 1 < text.size() && IsTrailByte(static_cast<uint8_t>(text[pos + 1]))) {
        uint8_t trail = static_cast<uint8_t>(text[pos + 1]);
        if (!twoByte) {
          put.Put(kJisIn);
          twoByte = true;
        }
        if (lead >= 0xF0) {
          // The user-defined and vendor rows lie beyond JIS X 0208.
          put.Put(kGeta);
        } else {
          SJISCharToJIS(lead, trail);
          put.Put(static_cast<char>(lead));
          put.Put(static_cast<char>(trail));
        }
        pos += 2;
      } else if (lead >= 0xA1 && lead <= 0xDF) {
        // One-byte katakana have no place in ISO-2022-JP: their full-width
        // forms, a following sound mark joined where a combined form exists.
        uint16_t code = kKanaFull[lead - 0xA1];
        size_t used = 1;
        if (pos + 1 < text.size()) {
          const uint8_t mark = static_cast<uint8_t>(text[pos + 1]);
          const uint16_t joined = mark == 0xDE   ? kKanaVoiced[lead - 0xA1]
                                  : mark == 0xDF ? kKanaSemiVoiced[lead - 0xA1]
                                                 : 0;
          if (joined) code = joined, used = 2;
        }
        if (!twoByte) {
          put.Put(kJisIn);
          twoByte = true;
        }
        put.Put(static_cast<char>(code >> 8));
        put.Put(static_cast<char>(code & 0xFF));
        pos += used;
      } else if (lead >= 0x80) {
        // A byte that starts no character (a lead byte cut off, say) has no
        // place in a 7-bit text: the geta mark that Japanese mailers show.
        if (!twoByte) {
          put.Put(kJisIn);
          twoByte = true;
        }
        put.Put(kGeta);
        ++pos;
      } else {
        if (twoByte) {
          put.Put(kJisOut);
          twoByte = false;
        }
        put.Put(text[pos]);
        ++pos;
      }
    }
    if (twoByte) put.Put(kJisOut);
  }
}

std::string SMTPLineClass::CutLine(std::string& text, int width) {
  std::string line;
  CutLine(text, width, line);
  return line;
}

void SMTPLineClass::CutLine(std::string& text, int width, std::string& line) {
  if (width < 1) width = 1;
  const size_t w = static_cast<size_t>(width);
  if (text.size() <= w) {
    line.swap(text);
    text.clear();
    return;
  }
  size_t end;
  if (text[w - 1] == ' ') {
    end = w;
  } else {
    size_t lastBlank = text.rfind(' ', w - 1);
    if (lastBlank != std::string::npos) {
      end = lastBlank + 1;
    } else {
      size_t next = text.find(' ', w);
      end = next == std::string::npos ? text.size() : next + 1;
    }
  }
  line.assign(text, 0, end);
  text.erase(0, end);
}

std::string SMTPLineClass::CutLineJIS(std::string& text, int width) {
  std::string line;
  CutLineJIS(text, width, line);
  return line;
}

void SMTPLineClass::CutLineJIS(std::string& text, int width, std::string& line) {
  const size_t n = text.size();
  if (static_cast<long long>(n) <= width) {
    line.swap(text);
    text.clear();
    return;
  }
  const size_t w = width < 1 ? 1 : static_cast<size_t>(width);
  bool twoByte = false;
  size_t breakEnd = std::string::npos, boundary = 0;
  bool breakTwoByte = false, boundaryTwoByte = false;
  size_t pos = 0;
  while (pos < n) {
    if (!twoByte && At(text, pos, kJisIn)) {
      twoByte = true;
      pos += 3;
      continue;
    }
    if (twoByte && (At(text, pos, kJisOut) || At(text, pos, kJisRoman))) {
      twoByte = false;
      pos += 3;
      continue;
    }
    const size_t size = twoByte && pos + 1 < n ? 2 : 1;
    // A character that starts within the width goes on the line; the first
    // always does, so that every call makes progress.
    if (pos >= w && boundary > 0) break;
    const bool isBreak = twoByte ? size == 2 && text[pos] == 0x21 && text[pos + 1] == 0x21 : text[pos] == ' ';
    pos += size;
    boundary = pos;
    boundaryTwoByte = twoByte;
    if (isBreak) {
      breakEnd = pos;
      breakTwoByte = twoByte;
    }
  }
  if (pos >= n) {
    line.swap(text);
    text.clear();
    return;
  }
  size_t cut = boundary;
  bool open = boundaryTwoByte;
  if (breakEnd != std::string::npos) {
    cut = breakEnd;
    open = breakTwoByte;
  }
  line.assign(text, 0, cut);
  text.erase(0, cut);
  if (open) {
    line += kJisOut;
    if (At(text, 0, kJisOut) || At(text, 0, kJisRoman))
      text.erase(0, 3);
    else if (!text.empty())
      text.insert(0, kJisIn);
  }
}

std::string SMTPLineClass::CutLineQP(std::string& text, int width) {
  std::string line;
  CutLineQP(text, width, line);
  return line;
}

void SMTPLineClass::CutLineQP(std::string& text, int width, std::string& line) {
  const size_t w = width < 3 ? 3 : static_cast<size_t>(width);
  if (text.size() <= w) {
    line.swap(text);
    text.clear();
    return;
  }
  size_t end;
  const size_t blank = text.rfind(' ', w - 1);
  if (blank != std::string::npos) {
    end = blank + 1;
  } else {
    end = w;
    if (text[end - 1] == '=')
      end -= 1;
    else if (text[end - 2] == '=')
      end -= 2;
  }
  line.assign(text, 0, end);
  text.erase(0, end);
}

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

// The bytes of a header text and the charset they are in.
static std::string HeaderBytes(const std::string& text, int charConvType, std::string& charset) {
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

namespace {

const size_t kWordMax = 75;       // an encoded word, delimiters included
const size_t kWordLineMax = 76;   // a header line that holds encoded words
const size_t kHeaderFoldAt = 78;  // a folded line of plain text
const size_t kHeaderLineMax = 998;

// The first word beside `used` characters; a name too long to leave room
// for a word beside it gets a full one.
size_t FirstWordMax(size_t used) {
  return used + 30 <= kWordLineMax ? std::min(kWordMax, kWordLineMax - used) : kWordMax;
}

// Bytes of one Shift_JIS character as SJIStoJIS reads it: a pair, a
// katakana with the sound mark it joins, or one byte.
size_t SJISCharLength(const std::string& text, size_t pos) {
  const uint8_t b = static_cast<uint8_t>(text[pos]);
  if (pos + 1 >= text.size()) return 1;
  const uint8_t next = static_cast<uint8_t>(text[pos + 1]);
  if (IsLeadByte(b) && IsTrailByte(next)) return 2;
  if (b >= 0xA1 && b <= 0xDF &&
      ((next == 0xDE && kKanaVoiced[b - 0xA1]) || (next == 0xDF && kKanaSemiVoiced[b - 0xA1])))
    return 2;
  return 1;
}

// Encoded words of `bytes` joined by blanks, the first within `firstMax`
// characters, the others within kWordMax. Shift_JIS text is cut between
// characters and each word converted on its own, so that each one starts
// and ends in ASCII.
std::string EncodedWords(const std::string& bytes, const std::string& charset, bool jis, size_t firstMax) {
  const std::string open = "=?" + charset + "?B?";
  const size_t overhead = open.size() + 2;
  std::string out;
  size_t max = firstMax;
  SMTPLineClass line;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t room = max > overhead + 4 ? (max - overhead) / 4 * 3 : 3;  // source bytes per word
    size_t end = pos;
    std::string chunk;
    if (jis) {
      // The escapes count too: grow the piece while its conversion fits.
      for (;;) {
        const size_t next = end + SJISCharLength(bytes, end);
        std::string converted = line.SJIStoJIS(bytes.substr(pos, next - pos));
        if (end > pos && converted.size() > room) break;
        chunk.swap(converted);
        end = next;
        if (end >= bytes.size()) break;
      }
    } else {
      end = std::min(bytes.size(), pos + room);
      chunk = bytes.substr(pos, end - pos);
    }
    if (!out.empty()) out += ' ';
    out += open + Base64Encode(chunk) + "?=";
    pos = end;
    max = kWordMax;
  }
  return out;
}

}  // namespace

std::string EncodeHeaderText(const std::string& text, int charConvType, size_t used) {
  if (!HasHighByte(text)) return text;
  if (charConvType == 2) return EncodedWords(text, MailCharsetName(2), true, FirstWordMax(used));
  std::string charset;
  const std::string bytes = HeaderBytes(text, charConvType, charset);
  return EncodedWords(bytes, charset, false, FirstWordMax(used));
}

std::vector<std::string> FoldHeaderLine(const std::string& line, size_t keep, bool encoded, bool words) {
  if (line.size() <= (encoded ? kWordLineMax : kHeaderLineMax)) return {line};
  std::string text = line;
  if (words) {
    // Runs that no fold brings under the limit become words of their own.
    text.assign(line, 0, std::min(keep, line.size()));
    for (size_t pos = text.size(); pos < line.size();) {
      const size_t runEnd = std::min(line.find(' ', pos), line.size());
      const size_t column = pos == keep ? keep : 1;
      if (column + runEnd - pos > kHeaderLineMax) {
        text += EncodedWords(line.substr(pos, runEnd - pos), "us-ascii", false,
                             pos == keep ? FirstWordMax(keep) : kWordMax);
        encoded = true;
      } else {
        text.append(line, pos, runEnd - pos);
      }
      pos = runEnd;
      while (pos < line.size() && line[pos] == ' ') text += line[pos++];
    }
  }
  const size_t width = encoded ? kWordLineMax : kHeaderFoldAt;
  std::vector<std::string> out;
  size_t start = 0;
  while (text.size() - start > width) {
    // Fold before the last blank of a run, so that no line is blanks only.
    size_t best = std::string::npos;
    const size_t content = text.find_first_not_of(' ', start);
    for (size_t i = std::max(start + 1, keep); i + 1 < text.size(); ++i) {
      if (text[i] != ' ' || text[i + 1] == ' ' || i <= content) continue;
      if (i - start <= width || best == std::string::npos) best = i;
      if (i - start > width) break;
    }
    if (best == std::string::npos) break;
    out.push_back(text.substr(start, best - start));
    start = best;
  }
  out.push_back(text.substr(start));
  return out;
}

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

void SplitAddress(const std::string& text, std::string& name, std::string& address, std::string& comment) {
  std::string work = Trim(text);
  name.clear();
  comment.clear();
  address = work;
  if (work.empty()) return;
  size_t lt = work.find('<');
  if (lt != std::string::npos && lt > 0) {
    name = Trim(work.substr(0, lt));
    work.erase(0, lt);
  }
  size_t gt = work.find('>');
  if (gt != std::string::npos && work.size() > gt + 1) {
    comment = Trim(work.substr(gt + 1));
    work.erase(gt + 1);
  }
  address = work;
}

std::string StripAngles(const std::string& text) {
  size_t lt = text.find('<');
  if (lt == std::string::npos) return text;
  size_t gt = text.find('>');
  if (gt == std::string::npos) return text.substr(lt + 1);
  if (gt <= lt + 1) return std::string();
  return text.substr(lt + 1, gt - lt - 1);
}
