// Fuzz target for header values: EncodeHeaderText under each CharConvType.
// Properties: the value stays on one line and 7-bit; ASCII text goes out
// unchanged, unless a reader would take part of it for an encoded word;
// 8-bit text becomes well-formed encoded words whose label names the bytes
// and which decode to the typed text (Shift_JIS through ISO-2022-JP words
// that end in ASCII).
//
// Input: byte 0 the CharConvType (0 to 3), the rest the typed value.
#include <cstdint>
#include <string>
#include <vector>

#include "Fuzz_check.h"
#include "Mail_decode.h"
#include "Part_checks.h"
#include "Smtp_encode.h"

namespace {

std::string EncodeValue(const std::string& text, int charConvType) {
  return EncodeHeaderText(text, charConvType);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int charConvType = data[0] & 3;
  const std::string raw = TypedLine(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string typed = charConvType == 2 ? TypedShiftJIS(raw) : TypedCodePage(raw, charConvType);
  const std::string value = EncodeValue(typed, charConvType);

  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0') {
      EXPECT(false, "header-word-no-break", Visible(value));
      break;
    }
  bool ascii = true;
  for (char c : typed) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    EXPECT(value == typed, "header-word-ascii-unchanged", Visible(value));
    std::vector<HeaderRun> runs;
    std::string why;
    bool words = false;
    if (DecodeHeaderValue(value, runs, why))
      for (const auto& run : runs) words = words || run.encoded;
    EXPECT(!words, "header-word-lookalike", "a reader decodes part of " + Visible(value));
    return 0;
  }
  CheckHeaderValue(value, typed, charConvType);
  return 0;
}
