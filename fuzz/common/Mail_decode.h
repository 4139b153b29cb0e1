// Small decoders for what the mail side writes, kept apart from the encoders
// they check: quoted-printable, base64, ISO-2022-JP back to Shift_JIS, RFC 2047
// encoded words, the 8-bit character sets by their labels, and the typed text
// that the host hands over. The character sets are read by glibc's iconv, so
// that no table of the plug-in's stands in its own check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Lines of a quoted-printable body (without CR LF) to bytes, lines joined by
// CR LF. False with a reason when an escape is broken, a byte is outside
// 7-bit, or white space ends a line (readers drop it).
bool QPDecodeLines(const std::vector<std::string>& lines, std::string& out, std::string& why);

// Base64 with the standard alphabet, full groups, correct padding, no
// stray bits; line breaks are not accepted here.
bool Base64DecodeStrict(const std::string& text, std::string& out);

// One line of ISO-2022-JP to Shift_JIS, starting in ASCII, the pairs read and
// written by glibc. endsInAscii tells whether the line leaves the decoder in
// ASCII (ESC ( B or never switched). False with a reason on an unknown
// escape, an 8-bit byte, a half pair, or a pair that is no JIS X 0208 character.
bool ISO2022JPLineToSJIS(const std::string& line, std::string& sjis, bool& endsInAscii, std::string& why);

// Shift_JIS text with its half-width katakana made full width, the voiced
// and semi-voiced marks joined to the kana before them where a combined
// form exists; what a reader of ISO-2022-JP gets back at best.
std::string FullWidthKana(const std::string& sjis);

// Unicode of an 8-bit byte under a charset label (case ignored): US-ASCII,
// ISO-8859-1, ISO-8859-2, Windows-1250, Windows-1252, as glibc reads them. -1
// for another label, 0 for a byte the set leaves undefined.
long CodePoint(const std::string& label, uint8_t byte);
std::vector<long> Decode8Bit(const std::string& label, const std::string& bytes, bool& known);

// The code page that the host's text is in for a CharConvType setting (0
// and 1); for a type without a host table, the label its bytes go out under.
const char* HostCodePage(int charConvType);

// One encoded word or a run of plain text in a header value.
struct HeaderRun {
  bool encoded = false;
  std::string charset;  // of an encoded word
  std::string bytes;
};
// Splits a header value into plain runs and RFC 2047 words (B and Q); white
// space between two words is dropped, as readers do. False with a reason on
// a malformed word.
bool DecodeHeaderValue(const std::string& value, std::vector<HeaderRun>& runs, std::string& why);

// The typed text the host hands over for one line: NUL, CR and LF never
// reach the plug-in inside a line.
std::string TypedLine(const std::string& raw);
// Several lines: CR ends a line, NUL and LF are dropped.
std::vector<std::string> TypedLines(const std::string& raw);
// Valid Shift_JIS made from any bytes: ASCII without controls (ESC
// included), half-width katakana and the pairs that glibc's Shift_JIS reads
// as JIS X 0208 characters (what ISO-2022-JP can carry); other bytes dropped.
std::string TypedShiftJIS(const std::string& raw);
// Text in the host's code page: bytes the code page leaves undefined are
// dropped (the host's tables never produce them).
std::string TypedCodePage(const std::string& raw, int charConvType);

std::string TrimRightBlanks(const std::string& s);  // bytes <= ' ' off the end
std::string Lower(std::string s);
