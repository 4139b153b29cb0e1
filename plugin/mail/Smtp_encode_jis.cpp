// Shift_JIS to ISO-2022-JP: JIS X 0208 pairs, katakana made full-width, the geta mark for the rest.
#include "Smtp_encode.h"
#include "Smtp_encode_internal.h"

using namespace smtp_encode;

namespace {

const char kGeta[] = "\x22\x2e";  // U+3013, in place of a byte that is no character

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

// Whether a JIS X 0208 cell holds a character: rows 9-15 and 85-94 are
// empty, and a few rows end early or have gaps. Vendor extensions there
// (NEC's circled digits, IBM's kanji) are no ISO-2022-JP a reader can decode.
bool IsJisCharacter(int row, int cell) {
  struct Span {
    int row, first, last;
  };
  static const Span kSpans[] = {
      {2, 1, 14},  {2, 26, 33}, {2, 42, 48}, {2, 60, 74}, {2, 82, 89}, {2, 94, 94},
      {3, 16, 25}, {3, 33, 58}, {3, 65, 90}, {4, 1, 83},  {5, 1, 86},  {6, 1, 24},
      {6, 33, 56}, {7, 1, 33},  {7, 49, 81}, {8, 1, 32},  {47, 1, 51}, {84, 1, 6},
  };
  if (cell < 1 || cell > 94) return false;
  if (row == 1 || (row >= 16 && row <= 83 && row != 47)) return true;
  for (const Span& s : kSpans)
    if (s.row == row && cell >= s.first && cell <= s.last) return true;
  return false;
}

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

}  // namespace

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
        SJISCharToJIS(lead, trail);
        if (IsJisCharacter(lead - 0x20, trail - 0x20)) {
          put.Put(static_cast<char>(lead));
          put.Put(static_cast<char>(trail));
        } else {
          // User-defined and vendor characters lie beyond JIS X 0208.
          put.Put(kGeta);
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

namespace smtp_encode {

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

}  // namespace smtp_encode
