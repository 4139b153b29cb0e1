#include "Smtp_encode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Smtp_codec.h"

namespace {

const char kJisIn[] = "\x1b$B";
const char kJisOut[] = "\x1b(J";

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

std::string ByteToHex(uint8_t b) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[b >> 4], kDigits[b & 15]};
}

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
  {
    Collector put(*this, out, 5);
    for (char c : text) {
      const uint8_t b = static_cast<uint8_t>(c);
      if (b > 127 || c == '=') {
        put.Put('=');
        put.Put(ByteToHex(b).c_str());
      } else {
        put.Put(c);
      }
    }
  }
  return out;
}

std::string SMTPLineClass::SJIStoJIS(const std::string& text) {
  std::string out;
  {
    Collector put(*this, out, 8);
    bool twoByte = false;
    size_t pos = 0;
    while (pos < text.size()) {
      uint8_t lead = static_cast<uint8_t>(text[pos]);
      if (IsLeadByte(lead) && pos + 1 < text.size() && IsTrailByte(static_cast<uint8_t>(text[pos + 1]))) {
        uint8_t trail = static_cast<uint8_t>(text[pos + 1]);
        SJISCharToJIS(lead, trail);
        if (!twoByte) {
          put.Put(kJisIn);
          twoByte = true;
        }
        put.Put(static_cast<char>(lead));
        put.Put(static_cast<char>(trail));
        pos += 2;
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
  return out;
}

std::string SMTPLineClass::CutLine(std::string& text, int width) {
  if (width < 1) width = 1;
  const size_t w = static_cast<size_t>(width);
  std::string line;
  if (text.size() <= w) {
    line.swap(text);
    return line;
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
  line = text.substr(0, end);
  text.erase(0, end);
  return line;
}

std::string SMTPLineClass::CutLineJIS(std::string& text, int width) {
  const size_t n = text.size();
  std::string line;
  if (static_cast<long long>(n) <= width) {
    line.swap(text);
    return line;
  }
  const size_t w = width < 0 ? 0 : static_cast<size_t>(width);
  bool twoByte = false;
  bool blankBreak = false;
  size_t breakEnd = std::string::npos;
  size_t pos = 0;
  while (pos < n) {
    const bool mayPass = pos + 1 <= w || breakEnd == std::string::npos;
    if (!twoByte) {
      if (At(text, pos, kJisIn)) {
        twoByte = true;
        pos += 3;
      } else if (text[pos] == ' ') {
        blankBreak = true;
        breakEnd = ++pos;
      } else if (mayPass) {
        ++pos;
      } else {
        break;
      }
    } else {
      if (At(text, pos, kJisOut)) {
        twoByte = false;
        pos += 3;
      } else if (pos + 1 < n && text[pos] == 0x21 && text[pos + 1] == 0x21) {
        blankBreak = false;
        breakEnd = pos += 2;
      } else if (mayPass) {
        pos = pos + 2 < n ? pos + 2 : n;
      } else {
        break;
      }
    }
  }
  if (breakEnd == std::string::npos) {
    line.swap(text);
    return line;
  }
  line = text.substr(0, breakEnd);
  text.erase(0, breakEnd);
  if (!blankBreak) {
    line += kJisOut;
    if (!text.empty()) text.insert(0, kJisIn);
  }
  return line;
}

int Base64EncodeBuffer(const void* source, int length, char* dest) {
  const std::string text =
      length > 0 ? Base64Encode(std::string(static_cast<const char*>(source), static_cast<size_t>(length)))
                 : std::string();
  std::memcpy(dest, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

std::string MailCharsetName(int charConvType) {
  if (charConvType == 1) return "ISO-8859-2";
  if (charConvType == 2) return "ISO-2022-JP";
  return "ISO-8859-1";
}

std::string EncodeHeaderText(const std::string& text, int charConvType) {
  bool high = false;
  for (char c : text) high = high || static_cast<uint8_t>(c) > 127;
  if (!high) return text;
  // A stored type outside 0 to 2 is sent as the charset the body names,
  // rather than losing the value.
  std::string bytes = text;
  if (charConvType == 2) {
    SMTPLineClass line;
    bytes = line.SJIStoJIS(text);
  }
  return "=?" + MailCharsetName(charConvType) + "?B?" + Base64Encode(bytes) + "?=";
}

std::string FormatRFC822Date(TDateTime local, int biasMinutes) {
  static const char* const kDays[] = {"Sun, ", "Mon, ", "Tue, ", "Wed, ", "Thu, ", "Fri, ", "Sat, "};
  static const char* const kMonths[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                        "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  int year, month, day, hour, minute, second, msec;
  DecodeDate(local, year, month, day);
  DecodeTime(local, hour, minute, second, msec);
  // Day 0 of the date type (30 December 1899) was a Saturday.
  long long days = static_cast<long long>(local);
  if (local < 0 && static_cast<double>(days) != local) --days;
  const int weekday = static_cast<int>(((days + 6) % 7 + 7) % 7);
  char text[64];
  std::snprintf(text, sizeof text, "%02u %s%04u %02u:%02u:%02u ", static_cast<unsigned>(day),
                kMonths[(month - 1) % 12], static_cast<unsigned>(year), static_cast<unsigned>(hour),
                static_cast<unsigned>(minute), static_cast<unsigned>(second));
  return kDays[weekday] + std::string(text) + FormatZoneOffset(biasMinutes);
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
