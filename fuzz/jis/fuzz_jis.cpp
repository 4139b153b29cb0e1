// Fuzz target for ISO-2022-JP: the Shift_JIS converter, its line cutter, and
// the text and HTML producers that use both, sent as a single-part message
// through the client's data phase. Properties: the output is 7-bit; every
// line, read on its own from ASCII, decodes and ends in ASCII; the lines
// keep to the line-break column; the text decodes back to the typed text
// (half-width katakana as their full-width forms), whatever the cuts; typed
// bytes that are no Shift_JIS character still give 7-bit lines and words.
//
// Input: byte 0 chooses HTML or plain text, byte 1 the line-break column,
// the rest is typed Shift_JIS (CR ends a line; invalid bytes are dropped).
#include <cstdint>
#include <string>
#include <vector>

#include "Fuzz_check.h"
#include "Mail_decode.h"
#include "Message_driver.h"
#include "Mime_parse.h"
#include "Part_checks.h"
#include "Smtp_encode.h"

namespace {

std::string ToISO2022JP(const std::string& sjis) {
  SMTPLineClass encoder;
  return encoder.SJIStoJIS(sjis);
}

std::string CutJIS(std::string& text, int width) {
  SMTPLineClass cutter;
  return cutter.CutLineJIS(text, width);
}

int LineBreakFrom(uint8_t b) {
  if (b < 16) return b + 6;  // stored columns below the dialog's range
  if (b >= 240) return 1000 + 4 * (b - 240);
  return 80 + (b - 16) * 176 / 224;
}

// One converted or cut line read on its own.
bool CheckLine(const std::string& line, std::string& sjis) {
  bool ascii = false;
  std::string why;
  if (!ISO2022JPLineToSJIS(line, sjis, ascii, why)) {
    EXPECT(false, why.find("8-bit") != std::string::npos ? "jis-7bit" : "jis-decodes",
           why + ": " + Visible(line));
    return false;
  }
  EXPECT(ascii, "jis-ends-ascii", "a line that ends outside ASCII: " + Visible(line));
  return true;
}

// The typed bytes as they come, stray ones kept (a character cut off at
// the end, a byte that starts no character); only ASCII controls, which no
// converter makes 7-bit safe, are dropped.
std::string StrayShiftJIS(const std::string& raw) {
  std::string out;
  for (char c : raw)
    if (static_cast<uint8_t>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

// Every encoded word of a header value is 7-bit ISO-2022-JP that decodes
// and ends in ASCII.
void CheckWords(const std::string& value) {
  std::vector<HeaderRun> runs;
  std::string why;
  if (!DecodeHeaderValue(value, runs, why)) {
    EXPECT(false, "header-word-wellformed", why + ": " + Visible(value));
    return;
  }
  for (const auto& run : runs) {
    std::string sjis;
    if (run.encoded) CheckLine(run.bytes, sjis);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool html = data[0] & 1;
  const int lineBreak = LineBreakFrom(data[1]);
  const size_t column = static_cast<size_t>(std::max(lineBreak, 6));
  std::vector<std::string> lines;
  for (const auto& line : TypedLines(std::string(reinterpret_cast<const char*>(data) + 2, size - 2)))
    lines.push_back(TypedShiftJIS(line));

  for (const auto& line : TypedLines(std::string(reinterpret_cast<const char*>(data) + 2, size - 2))) {
    const std::string stray = StrayShiftJIS(line);
    std::string sjis;
    CheckLine(ToISO2022JP(stray), sjis);
    CheckWords(EncodeHeaderText(stray, 2, 9));
  }

  for (const auto& line : lines) {
    const std::string typed = TrimRightBlanks(line);
    const std::string jis = ToISO2022JP(typed);
    std::string sjis;
    if (CheckLine(jis, sjis))
      EXPECT(sjis == FullWidthKana(typed), "jis-roundtrip",
             "got " + Visible(sjis) + " want " + Visible(typed));

    // The cutter as the producers call it, on the converter's output.
    std::string rest = jis, joined;
    bool decodes = true;
    for (int cuts = 0; !rest.empty() && cuts <= static_cast<int>(jis.size()); ++cuts) {
      const size_t before = rest.size();
      const std::string piece = CutJIS(rest, static_cast<int>(column) - 5);
      EXPECT(rest.size() < before || rest.empty(), "jis-cut-progress", Visible(rest));
      EXPECT(piece.size() <= std::max<size_t>(column, 8), "jis-line-width",
             std::to_string(piece.size()) + " bytes at column " + std::to_string(column) + ": " +
                 Visible(piece));
      std::string part;
      decodes = CheckLine(piece, part) && decodes;
      joined += part;
    }
    if (decodes)
      EXPECT(joined == FullWidthKana(typed), "jis-roundtrip",
             "cut lines give " + Visible(joined) + " want " + Visible(typed));
  }

  SMTPMessage m;
  MessageLists lists;
  lists.Bind(m, 2);
  m.intLineBreak = lineBreak;
  m.strFrom = "ann@example.org";
  lists.to.Add("bob@example.org");
  AddLines(html ? lists.htmlBody : lists.textBody, lines);
  size_t bound = 50;
  for (const auto& line : lines) bound += 4 + 2 * line.size();
  const SentMessage sent = SendThroughClient(m, bound);
  CheckWire(sent);

  MimeEntity top;
  if (!ReadBack(sent, top)) return 0;
  CheckTextPart(top, TypedText{lines, 2, lineBreak, html});
  return 0;
}
