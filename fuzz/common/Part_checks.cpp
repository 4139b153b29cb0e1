/*
 * Compares one MIME part, as read back from the wire, with the text that was typed for it, and
 * reports each broken property through EXPECT under a name. CheckTextPart first checks the line
 * widths against the LineBreak column and the bytes of a part labelled 7bit. It then undoes the
 * transfer encoding and takes one of two paths: ISO-2022-JP lines go back to Shift_JIS and are
 * compared with the typed text, its kana made full width; other labels have both sides decoded to
 * code points. CheckHeaderValue does the same for the encoded words of a header value.
 */
#include "Part_checks.h"

#include <algorithm>

#include "Fuzz_check.h"
#include "Mail_decode.h"

namespace {

// Trailing empty lines are ignored on both sides of each comparison.
void DropTrailingEmpty(std::vector<std::string>& lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

std::string Without(const std::string& s, const std::string& what) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, what.size(), what) == 0) {
      i += what.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

// A flowed reader takes a stuffed blank off every line, so that reading is
// the one that must give the typed text. When only the reading without
// unstuffing gives it, the sender left a line unstuffed.
template <typename Same>
void CompareFlowed(const std::vector<std::string>& asSent, const std::vector<std::string>& unstuffed,
                   bool flowed, Same same, const char* property, const std::string& evidence) {
  if (!flowed) {
    EXPECT(same(asSent), property, evidence);
    return;
  }
  // For flowed text the unstuffed reading decides. When only the as-sent reading matches, the
  // negated EXPECT fails and names the missing stuffing, and the main property is reported as
  // well.
  if (same(unstuffed)) return;
  EXPECT(!same(asSent), "flowed-space-stuffing", "a line that begins with a blank loses it: " + evidence);
  EXPECT(false, property, evidence);
}

}  // namespace

void CheckTextPart(const MimeEntity& part, const TypedText& typed) {
  const std::string encoding = part.Encoding();
  const auto found = part.params.find("charset");
  const std::string label = found == part.params.end() ? std::string("us-ascii") : found->second;
  const bool jis = Lower(label) == "iso-2022-jp";
  // The column is never below 6; with lineBreak 3 it is 6, so a quoted-printable line may hold 4
  // characters.
  const size_t column = static_cast<size_t>(std::max(typed.lineBreak, 6));
  const char* roundtrip = typed.html ? "html-roundtrip" : "text-roundtrip";

  for (const auto& line : part.lines) {
    if (encoding == "quoted-printable" && line.size() > column - 2) {
      EXPECT(false, "qp-line-width",
             std::to_string(line.size()) + " characters at column " + std::to_string(column) + ": " +
                 Visible(line));
      break;
    }
  }
  const bool flowed =
      !typed.html && Lower(part.params.count("format") ? part.params.at("format") : "") == "flowed";
  const bool delsp = flowed && Lower(part.params.count("delsp") ? part.params.at("delsp") : "") == "yes";
  // ESC $ B, a character, ESC ( B, and a soft break's blank
  const size_t jisMin = delsp ? 9 : 8;
  for (const auto& line : part.lines) {
    // When the column is below jisMin the limit is jisMin, because one character with both escapes
    // cannot be split.
    if (jis && line.size() > std::max<size_t>(column, jisMin)) {
      EXPECT(
          false, "jis-line-width",
          std::to_string(line.size()) + " bytes at column " + std::to_string(column) + ": " + Visible(line));
      break;
    }
  }
  if (encoding == "7bit") {
    for (const auto& line : part.lines)
      for (char c : line)
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0) {
          EXPECT(false, "cte-7bit", "8-bit byte in a part labelled 7bit: " + Visible(line));
          // The goto leaves both loops after the first offending byte, so only one report is made
          // per part.
          goto labelled;
        }
  }
labelled:

  std::vector<std::string> decoded;
  std::string why;
  if (!DecodedLines(part, decoded, why)) {
    EXPECT(false, encoding == "quoted-printable" ? "qp-wellformed" : "cte-decodes", why);
    return;
  }

  std::vector<std::string> want;
  // The expected text is the typed lines with bytes <= ' ' cut from their ends and trailing empty
  // lines dropped.
  for (const auto& line : typed.lines) want.push_back(TrimRightBlanks(line));
  DropTrailingEmpty(want);

  // A Shift_JIS type and an ISO-2022-JP label must come together; a mismatch on either side is
  // reported, and the comparison stops.
  if (typed.charConvType == 2 || jis) {
    EXPECT(jis && typed.charConvType == 2, "charset-label",
           "label " + label + " for a text of CharConvType " + std::to_string(typed.charConvType));
    if (!jis || typed.charConvType != 2) return;
    std::vector<std::string> sjis;
    for (const auto& line : decoded) {
      std::string out;
      bool ascii = false;
      // Each decoded line is read on its own, starting in ASCII.
      if (!ISO2022JPLineToSJIS(line, out, ascii, why)) {
        EXPECT(false, why.find("8-bit") != std::string::npos ? "jis-7bit" : "jis-decodes",
               why + ": " + Visible(line));
        return;
      }
      EXPECT(ascii, "jis-ends-ascii", "a line that ends outside ASCII: " + Visible(line));
      sjis.push_back(out);
    }
    // The cuts may add line breaks to a paragraph without blanks; the text
    // must come back whole and in order.
    std::string expected;
    // The expected text has no line breaks, because cuts may fall anywhere; the lines read back
    // are joined with nothing between them and any CR LF is removed before the comparison.
    for (const auto& line : want) expected += FullWidthKana(line);
    auto same = [&](std::vector<std::string> lines) {
      if (flowed) lines = Unflow(lines, false, delsp);
      return Without(Join(lines, ""), "\r\n") == expected;
    };
    CompareFlowed(sjis, flowed ? Unflow(sjis, true, delsp) : sjis, flowed, same, "jis-roundtrip",
                  "got " + Visible(Join(sjis, "|")) + " want " + Visible(expected));
    return;
  }

  // Two readings are kept, one without unstuffing and one with it, and CompareFlowed decides
  // between them.
  const std::vector<std::string> asSent = flowed ? Unflow(decoded, false, delsp) : decoded;
  const std::vector<std::string> unstuffed = flowed ? Unflow(decoded, true, delsp) : decoded;
  const std::string wantBytes = Join(want, "\r\n");
  bool hostKnown = false, labelKnown = false;
  // The typed bytes decode to code points under the host's code page; the call below passes empty
  // bytes only to learn whether the part's label is known.
  const std::vector<long> wantText = Decode8Bit(HostCodePage(typed.charConvType), wantBytes, hostKnown);
  Decode8Bit(label, "", labelKnown);
  EXPECT(labelKnown, "charset-label", "unknown label " + label);
  if (!labelKnown) return;
  auto sameBytes = [&](std::vector<std::string> lines) {
    DropTrailingEmpty(lines);
    return Join(lines, "\r\n") == wantBytes;
  };
  auto sameText = [&](std::vector<std::string> lines) {
    DropTrailingEmpty(lines);
    bool known = false;
    return Decode8Bit(label, Join(lines, "\r\n"), known) == wantText;
  };
  const std::string evidence = "got " + Visible(Join(asSent, "|")) + " want " + Visible(wantBytes);
  // Equal bytes but different letters mean the label is wrong; for example, Windows-1252 bytes
  // labelled ISO-8859-2.
  if (!sameText(asSent) && sameBytes(asSent)) {
    EXPECT(false, "charset-label",
           "the bytes are right but " + label + " names other letters: " + Visible(wantBytes));
    return;
  }
  CompareFlowed(asSent, unstuffed, flowed, sameText, roundtrip, evidence);
}

void CheckHeaderValue(const std::string& value, const std::string& typed, int charConvType) {
  bool ascii = true;
  for (char c : typed) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return;
  // Any 8-bit byte, CR or LF in the value is reported once, and the checks stop there.
  for (char c : value)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n') {
      EXPECT(false, "header-word-7bit", Visible(value));
      return;
    }
  std::vector<HeaderRun> runs;
  std::string why;
  if (!DecodeHeaderValue(value, runs, why)) {
    EXPECT(false, "header-word-wellformed", why + ": " + Visible(value));
    return;
  }
  // For Shift_JIS, plain runs are taken as they are and each encoded word is read from ASCII as
  // ISO-2022-JP; the results are joined and compared with the typed text, its kana made full
  // width.
  if (charConvType == 2) {
    std::string sjis;
    for (const auto& run : runs) {
      if (!run.encoded) {
        sjis += run.bytes;
        continue;
      }
      EXPECT(Lower(run.charset) == "iso-2022-jp", "charset-label", "word labelled " + run.charset);
      std::string out;
      bool endsAscii = false;
      if (!ISO2022JPLineToSJIS(run.bytes, out, endsAscii, why)) {
        EXPECT(false, why.find("8-bit") != std::string::npos ? "jis-7bit" : "jis-decodes", why);
        return;
      }
      EXPECT(endsAscii, "jis-ends-ascii", "an encoded word that ends outside ASCII: " + Visible(run.bytes));
      sjis += out;
    }
    EXPECT(sjis == FullWidthKana(typed), "header-word-roundtrip",
           "got " + Visible(sjis) + " want " + Visible(typed));
    return;
  }
  // For the other types, plain runs are read as US-ASCII and each word under its own label; the
  // code points are joined and compared with the typed text, decoded under the host's code page.
  bool known = false;
  const std::vector<long> want = Decode8Bit(HostCodePage(charConvType), typed, known);
  std::vector<long> got;
  std::string bytes;
  for (const auto& run : runs) {
    const std::vector<long> text = Decode8Bit(run.encoded ? run.charset : "us-ascii", run.bytes, known);
    EXPECT(known, "charset-label", "unknown label " + run.charset);
    if (!known) return;
    got.insert(got.end(), text.begin(), text.end());
    bytes += run.bytes;
  }
  // As in CheckTextPart, equal bytes with different letters mean the label is wrong, and that is
  // reported instead of a round-trip failure.
  if (got != want && bytes == typed) {
    EXPECT(false, "charset-label",
           "the bytes are right but the label names other letters: " + Visible(value));
    return;
  }
  EXPECT(got == want, "header-word-roundtrip", "got " + Visible(bytes) + " want " + Visible(typed));
}
