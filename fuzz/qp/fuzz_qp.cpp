// Fuzz target for quoted-printable: the encoder on one line, and the text
// and HTML producers that cut its output into lines with soft breaks, sent
// as a single-part message through the client's data phase. Properties:
// each encoded line decodes back to the typed line; every sent line stays
// within the line-break column and never splits an escape; the part
// decodes to the typed text under its charset label; the wire properties
// of every message.
//
// Input: byte 0 chooses HTML or plain text and the character set, byte 1
// the line-break column, the rest is the typed text (CR ends a line).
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

std::string QPEncodeLine(const std::string& line) {
  SMTPLineClass encoder;
  return encoder.QPEncode(line);
}

int LineBreakFrom(uint8_t b) {
  if (b < 16) return b + 60;                  // below the dialog's range, down to 60
  if (b >= 240) return 1000 + 4 * (b - 240);  // a stored column past the buffer
  return 80 + (b - 16) * 176 / 224;           // the dialog's 80 to 256
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool html = data[0] & 1;
  const int charConvType = (data[0] >> 1) & 1;
  const int lineBreak = LineBreakFrom(data[1]);
  std::vector<std::string> lines;
  for (const auto& line : TypedLines(std::string(reinterpret_cast<const char*>(data) + 2, size - 2)))
    lines.push_back(TypedCodePage(line, charConvType));

  for (const auto& line : lines) {
    const std::string typed = TrimRightBlanks(line);
    const std::string encoded = QPEncodeLine(typed);
    std::string decoded, why;
    EXPECT(QPDecodeLines({encoded}, decoded, why), "qp-wellformed", why + ": " + Visible(encoded));
    EXPECT(decoded == typed, "qp-roundtrip", "got " + Visible(decoded) + " want " + Visible(typed));
  }

  SMTPMessage m;
  MessageLists lists;
  lists.Bind(m, charConvType);
  m.blnQuotedPrintable = true;
  m.intLineBreak = lineBreak;
  m.strFrom = "ann@example.org";
  lists.to.Add("bob@example.org");
  AddLines(html ? lists.htmlBody : lists.textBody, lines);
  size_t bound = 50;
  for (const auto& line : lines) bound += 4 + line.size();
  const SentMessage sent = SendThroughClient(m, bound);
  CheckWire(sent);

  MimeEntity top;
  if (!ReadBack(sent, top)) return 0;
  EXPECT(top.Encoding() == "quoted-printable", "qp-chosen", "the part says " + top.Encoding());
  CheckTextPart(top, TypedText{lines, charConvType, lineBreak, html});
  return 0;
}
