/*
 * Decoders kept apart from the plug-in's own code, used by the fuzz targets to read back what it
 * writes: quoted-printable lines, strict base64, encoded words of header values, ISO-2022-JP lines
 * turned into Shift_JIS, and single-byte charsets mapped to Unicode. Every charset conversion goes
 * through iconv, via descriptors cached per charset pair in Converter and reset before each use.
 * ByteTable and IsJISPair build their lookup tables from those same conversions on first call. The
 * Typed helpers narrow raw fuzzer bytes to what could be typed under a given encoding.
 */
#include "Mail_decode.h"

#include <iconv.h>
#include <sanitizer/lsan_interface.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// glibc's converters stand for the readers: nothing of the plug-in's own
// tables or arithmetic is used to read what it sent. One descriptor per
// pair of charsets, opened at first use.
iconv_t Converter(const std::string& from, const std::string& to) {
  // The cache lives until the process ends, so iconv_open runs once per (from, to) pair; the pair
  // order matters because a descriptor converts one way only.
  static std::map<std::pair<std::string, std::string>, iconv_t> open;
  auto it = open.find({from, to});
  if (it == open.end()) {
    // Kept for the whole run: not a leak of the input that opened it.
    __lsan_disable();
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    __lsan_enable();
    // iconv_open signals failure with (iconv_t)-1, not null; the run aborts at once rather than
    // passing an invalid descriptor to later conversions.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "iconv has no converter from %s to %s\n", from.c_str(), to.c_str());
      std::abort();
    }
    it = open.emplace(std::make_pair(from, to), cd).first;
  }
  // A shared descriptor may still hold shift state from an earlier call, e.g. an ISO-2022-JP
  // conversion that stopped in two-byte mode, which would change how the next input is read.
  iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  return it->second;
}

// Converts all of `in`; false when iconv finds a sequence it cannot convert
// or the input ends inside a character. `at` is where the conversion stopped.
bool Convert(const std::string& from, const std::string& to, const std::string& in, std::string& out,
             size_t& at) {
  iconv_t cd = Converter(from, to);
  out.clear();
  // Four output bytes per input byte plus slack, room for one UTF-32 code point per input byte;
  // e.g. 3 bytes in give 28 bytes of room.
  std::string buffer(4 * in.size() + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char* dst = buffer.data();
  size_t room = buffer.size();
  const size_t done = iconv(cd, &src, &left, &dst, &room);
  // at counts the input bytes consumed, so on failure it points at the first byte iconv could not
  // convert or at the start of an incomplete trailing sequence.
  at = in.size() - left;
  if (done == static_cast<size_t>(-1)) return false;
  // The flush call writes any closing shift sequence a stateful target needs; without it such
  // output would end in the wrong mode.
  if (iconv(cd, nullptr, nullptr, &dst, &room) == static_cast<size_t>(-1)) return false;
  // room is the unused tail, so size minus room is the count of bytes written.
  out.assign(buffer.data(), buffer.size() - room);
  return true;
}

// The glibc name of a label the plug-in may send, or null.
const char* IconvName(const std::string& label) {
  // Labels are matched exactly, so callers lowercase them first, as CodePoint does; any other
  // label gives null.
  static const std::pair<const char*, const char*> kNames[] = {{"us-ascii", "ANSI_X3.4-1968"},
                                                               {"iso-8859-1", "ISO-8859-1"},
                                                               {"iso-8859-2", "ISO-8859-2"},
                                                               {"windows-1250", "WINDOWS-1250"},
                                                               {"windows-1252", "WINDOWS-1252"}};
  for (const auto& name : kNames)
    if (label == name.first) return name.second;
  return nullptr;
}

// Unicode of each byte under a single-byte charset, 0 where it has none.
const std::array<long, 256>& ByteTable(const char* charset) {
  // Cached per charset, so the 256 one-byte conversions run once; the returned reference stays
  // valid because std::map never moves its elements.
  static std::map<std::string, std::array<long, 256>> tables;
  auto it = tables.find(charset);
  if (it != tables.end()) return it->second;
  std::array<long, 256> table{};
  for (int b = 0; b < 256; ++b) {
    std::string unicode;
    size_t at = 0;
    // A byte counts only when it converts to exactly one code point (4 bytes of UTF-32LE),
    // assembled little-endian, e.g. bytes 0x41 0 0 0 give 0x41; bytes the charset leaves undefined
    // stay 0.
    if (Convert(charset, "UTF-32LE", std::string(1, static_cast<char>(b)), unicode, at) &&
        unicode.size() == 4)
      table[b] = static_cast<uint8_t>(unicode[0]) | static_cast<uint8_t>(unicode[1]) << 8 |
                 static_cast<uint8_t>(unicode[2]) << 16 |
                 static_cast<long>(static_cast<uint8_t>(unicode[3])) << 24;
  }
  return tables.emplace(charset, table).first->second;
}

// Shift_JIS pairs that stand for a JIS X 0208 character, as glibc reads
// Shift_JIS: what ISO-2022-JP can carry.
bool IsJISPair(uint8_t lead, uint8_t trail) {
  // Built once by asking iconv about every lead 0x81..0xFC and trail 0x40..0xFC, 124 × 189 =
  // 23,436 conversions; the table is indexed lead * 256 + trail.
  static const std::vector<bool> known = [] {
    std::vector<bool> pairs(65536);
    for (int l = 0x81; l <= 0xFC; ++l)
      for (int t = 0x40; t <= 0xFC; ++t) {
        const std::string pair{static_cast<char>(l), static_cast<char>(t)};
        std::string unicode;
        size_t at = 0;
        // A pair counts only when it decodes to one code point; pairs iconv rejects or reads as
        // two characters stay false.
        pairs[l << 8 | t] = Convert("SHIFT_JIS", "UTF-32LE", pair, unicode, at) && unicode.size() == 4;
      }
    return pairs;
  }();
  return known[lead << 8 | trail];
}

// Half-width katakana 0xA1 to 0xDF as full-width Shift_JIS.
const uint16_t kFullWidth[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
    0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352,
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384,
    0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};
// A half-width kana byte and the one full-width Shift_JIS pair that replaces it together with the
// mark that follows it.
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

// Only these ranges count as lead bytes here, so TypedShiftJIS and FullWidthKana never ask
// IsJISPair about bytes 0xF0 and above.
bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }
bool IsTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
// These single-byte kana lie between the two lead ranges, so a byte is never both lead and kana.
bool IsKana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// Uppercase only, so QPDecodeLines rejects "=3d" as a broken escape; HexAnyCase accepts both cases
// for Q-encoded words.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
int HexAnyCase(char c) {
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return Hex(c);
}

// The standard alphabet only; '=', '-', '_' and white space give -1, so the strict decoder rejects
// them outside the padding places.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// High byte first, the lead-then-trail order of a Shift_JIS pair.
void PutPair(std::string& out, uint16_t pair) {
  out += static_cast<char>(pair >> 8);
  out += static_cast<char>(pair & 0xFF);
}

}  // namespace

// Reads lines given without their breaks: a trailing '=' joins a line to the next, and every other
// line but the last ends in CRLF in out. It fails with a reason on trailing white space, an escape
// not of two uppercase hex digits, or a raw 8-bit, NUL, CR or LF byte. E.g. lines {"a=3D=", "b"}
// give "a=b".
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
        // The i + 2 test catches an escape cut short at the end of a line, e.g. "x=4".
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

// Accepts only whole groups of four characters, with '=' allowed only in the last two places of
// the final group and nothing after it. Padding whose unused bits are set fails, e.g. "QR==" is
// rejected while "QQ==" gives "A". Empty text gives true and empty out.
bool Base64DecodeStrict(const std::string& text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pads = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // An '=' in the first two places falls to the else branch, where Base64Value gives -1 and
      // the text fails.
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

// Each call starts in ASCII mode whatever the previous line ended in; endsInAscii reports the
// final mode, and why gets the byte offset of the first fault.
bool ISO2022JPLineToSJIS(const std::string& line, std::string& sjis, bool& endsInAscii, std::string& why) {
  // The escapes and byte ranges are checked here, so that a broken line says
  // where; the two-byte runs are read by glibc and written back as glibc's
  // Shift_JIS. One-byte runs (ASCII, JIS Roman) are Shift_JIS as they stand.
  enum { kAscii, kRoman, kTwoByte } mode = kAscii;
  sjis.clear();
  std::string run;
  size_t runStart = 0;
  // The run goes to iconv behind an ESC $ B prefix so it starts in two-byte mode; at counts those
  // 3 prefix bytes, hence at - 3. In the second step, at / 2 maps 4 UTF-32 bytes per character
  // back to 2 line bytes, e.g. at = 8 gives runStart + 4.
  auto flush = [&]() {
    if (run.empty()) return true;
    std::string unicode, out;
    size_t at = 0;
    if (!Convert("ISO-2022-JP", "UTF-32LE", "\x1b$B" + run, unicode, at)) {
      why = "no JIS X 0208 character at byte " + std::to_string(runStart + (at >= 3 ? at - 3 : 0));
      return false;
    }
    if (!Convert("UTF-32LE", "SHIFT_JIS", unicode, out, at)) {
      why = "a JIS X 0208 character without Shift_JIS at byte " + std::to_string(runStart + at / 2);
      return false;
    }
    sjis += out;
    run.clear();
    return true;
  };
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1B) {
      // Flushing before each escape keeps every run to bytes read in one two-byte stretch.
      if (!flush()) return false;
      // Near the end of the line substr yields fewer than 3 bytes, which match no escape and fail.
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
    // Both bytes must lie in 0x21..0x7E, so a space or control byte in two-byte mode fails here
    // before reaching iconv.
    const unsigned j1 = c, j2 = static_cast<unsigned char>(line[i + 1]);
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) {
      why = "byte outside the two-byte range at " + std::to_string(i);
      return false;
    }
    if (run.empty()) runStart = i;
    run += line.substr(i, 2);
    i += 2;
  }
  if (!flush()) return false;
  // A line left in two-byte or Roman mode sets this false while the call still returns true.
  endsInAscii = mode == kAscii;
  return true;
}

// Replaces each half-width kana byte with its full-width pair. A following 0xDE is folded in
// through kVoiced and 0xDF through kSemiVoiced when the table lists that kana. Two-byte characters
// are copied whole so their trail bytes are never read as kana.
std::string FullWidthKana(const std::string& sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    // A lead byte last in the string has no trail and is copied as a single byte.
    if (IsLead(b) && i + 1 < sjis.size()) {
      out += sjis.substr(i++, 2);
    } else if (IsKana(b)) {
      // b - 0xA1 gives 0..62 for 0xA1..0xDF, the 63 entries of kFullWidth.
      uint16_t full = kFullWidth[b - 0xA1];
      const uint8_t next = i + 1 < sjis.size() ? static_cast<uint8_t>(sjis[i + 1]) : 0;
      const Combined* table = next == 0xDE ? kVoiced : next == 0xDF ? kSemiVoiced : nullptr;
      // With no mark after it the table is null and the loop does not run. A kana the table lacks
      // keeps its plain pair, and the mark is mapped alone on the next turn.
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

// An unknown label gives -1; a byte the charset leaves undefined gives 0.
long CodePoint(const std::string& label, uint8_t byte) {
  const char* charset = IconvName(Lower(label));
  return charset ? ByteTable(charset)[byte] : -1;
}

std::vector<long> Decode8Bit(const std::string& label, const std::string& bytes, bool& known) {
  std::vector<long> out;
  // Probing with 'a' only tells whether the label is in IconvName's list, since every listed
  // charset maps it.
  known = CodePoint(label, 'a') >= 0;
  if (!known) return out;
  for (char c : bytes) out.push_back(CodePoint(label, static_cast<uint8_t>(c)));
  return out;
}

// Types 0 and 1 have host code pages; any other value falls through to the last line.
const char* HostCodePage(int charConvType) {
  if (charConvType == 0) return "windows-1252";
  if (charConvType == 1) return "windows-1250";
  // A stored type without a host table: the host's bytes come in unconverted,
  // in no code page the plug-in knows, and go out unchanged under the label
  // the message names for them.
  return "iso-8859-1";
}

// Splits a header value into plain runs and encoded-word runs, each word kept as raw bytes with
// its charset for the caller to convert. White space alone between two encoded words is dropped,
// and a "=?" that opens no complete word stays plain text. E.g. "=?a?Q?x?= =?a?Q?y?=" gives two
// encoded runs and no plain run.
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
    // q2 == q1 + 2 demands exactly one encoding letter between the first two '?' after the
    // opening.
    const size_t q2 = q1 == std::string::npos ? q1 : value.find('?', q1 + 1);
    const size_t end = q2 == std::string::npos ? q2 : value.find("?=", q2 + 1);
    if (end == std::string::npos || q2 != q1 + 2) {
      // Only the "=?" is consumed, so a real word may still begin right after it.
      plain += value.substr(pos, start + 2 - pos);  // not a word: plain text
      pos = start + 2;
      continue;
    }
    // plain holds text from rejected openings, so it joins the text before this word into one
    // plain run.
    std::string between = plain + value.substr(pos, start - pos);
    plain.clear();
    const bool onlySpace = between.find_first_not_of(" \t") == std::string::npos;
    if (!(onlySpace && !runs.empty() && runs.back().encoded) && !between.empty())
      runs.push_back({false, "", between});
    HeaderRun word;
    word.encoded = true;
    word.charset = value.substr(start + 2, q1 - start - 2);
    // A language tag after '*' is cut, leaving the bare charset label.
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
      // '_' stands for a space and "=XX" for a byte in hex of either case; an '=' without two hex
      // digits after it fails.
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

// Drops NUL, CR and LF and keeps every other byte in order.
std::string TypedLine(const std::string& raw) {
  std::string out;
  for (char c : raw)
    if (c != '\0' && c != '\r' && c != '\n') out += c;
  return out;
}

// Splits at CR only, dropping NUL and LF; empty input gives no lines, any other gives one more
// line than it has CRs, e.g. "a\rb\r" gives "a", "b", "".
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

// Keeps printable ASCII, tab, half-width kana and lead-trail pairs iconv reads as one character.
// Any other byte, including a lead of an unknown pair, is dropped alone, so its would-be trail is
// judged next on its own.
std::string TypedShiftJIS(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(raw[i]);
    if ((b >= 0x20 && b < 0x7F) || b == '\t' || IsKana(b)) {
      out += static_cast<char>(b);
    } else if (IsLead(b) && i + 1 < raw.size() && IsTrail(static_cast<uint8_t>(raw[i + 1])) &&
               IsJISPair(b, static_cast<uint8_t>(raw[i + 1]))) {
      out += raw.substr(i++, 2);
    }
  }
  return out;
}

// Bytes below 0x80 are always kept; a higher byte survives only if the host code page of
// charConvType defines it.
std::string TypedCodePage(const std::string& raw, int charConvType) {
  std::string out;
  for (char c : raw)
    if (static_cast<uint8_t>(c) < 0x80 || CodePoint(HostCodePage(charConvType), static_cast<uint8_t>(c)) != 0)
      out += c;
  return out;
}

// Trims every byte at or below space, control bytes included, from the right end only.
std::string TrimRightBlanks(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return s.substr(0, end);
}

// ASCII letters only; bytes above 127 stay as they are, whatever the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
