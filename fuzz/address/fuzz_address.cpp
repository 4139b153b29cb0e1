// Fuzz target for the address side: SplitString, the one reading of an
// entry (TokenizeAddress, ParseAddressList), the cleaner CleanEmailAddresses
// and the one writer, judged by a reader of its own (Rfc5322_reader.h)
// rather than by the plug-in's reading. Properties:
//   - SplitString loses nothing but delimiters and the blanks it trims;
//   - the tokens cover the entry in order, and the items stand in it in
//     order, trimmed;
//   - the rejected items begin with the trimmed items, nothing holds CR or LF;
//   - every accepted address text reads again as itself, one mailbox, is
//     cleaned again unchanged, and gives an envelope address without blanks,
//     brackets or quotes;
//   - where its address is one the standard's grammar has, the independent
//     reader reads the text, and the header form of it (7-bit, with encoded
//     words), as exactly one mailbox with that envelope address.
//
// Input: byte 0 the delimiter and switches of SplitString, bits 4 and 5 the
// conversion type of the reading (the cleaner, without settings, reads
// Windows-1252), the rest the parameter lines (CR ends a line).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Classes.h"
#include "Fuzz_check.h"
#include "Mail_decode.h"
#include "Plugin_address.h"
#include "Plugin_functions.h"
#include "Rfc5322_reader.h"
#include "Smtp_encode.h"
#include "SysUtils.h"

namespace {

clsPluginFunctions& Functions() {
  static clsPluginFunctions* functions = new clsPluginFunctions;  // kept for the process
  return *functions;
}

bool IsTrimmed(const std::string& s) {
  return s.empty() ||
         (static_cast<unsigned char>(s.front()) > ' ' && static_cast<unsigned char>(s.back()) > ' ');
}
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::string Without(const std::string& s, char c) {
  std::string out;
  for (char x : s)
    if (x != c) out += x;
  return out;
}

void CheckSplitString(const std::string& text, char delimiter, bool quotes, bool trim) {
  TStringList pieces;
  SplitString(text, delimiter, pieces, quotes, trim);
  const std::string r = Trim(text);
  std::string joined;
  for (const auto& p : pieces) {
    EXPECT(!trim || IsTrimmed(p), "split-string-trim", Visible(p));
    joined += p;
  }
  if (!trim) {
    // Every byte of the text is in a piece, except the delimiters that split.
    const bool quotedMode = quotes && delimiter != '"' && r.find('"') != std::string::npos;
    if (quotedMode) {
      std::string rest;
      bool in = false;
      for (char c : r) {
        if (c == '"') in = !in;
        if (in || c != delimiter) rest += c;
      }
      EXPECT(joined == rest, "split-string-pieces", "got " + Visible(joined) + " want " + Visible(rest));
    } else {
      EXPECT(joined == Without(r, delimiter), "split-string-pieces",
             "got " + Visible(joined) + " want " + Visible(Without(r, delimiter)));
    }
  }
}

void CheckReading(const std::string& line, int type) {
  size_t at = 0;
  bool covered = true;
  for (const auto& tok : TokenizeAddress(line, type)) {
    covered = covered && tok.begin == at && tok.end > tok.begin;
    at = tok.end;
  }
  EXPECT(covered && at == line.size(), "tokens-cover", Visible(line));
  at = 0;
  for (const auto& item : ParseAddressList(line, type)) {
    const std::string typed = line.substr(item.begin, item.end - item.begin);
    EXPECT(item.piece >= at && item.begin >= item.piece && item.end >= item.begin &&
               item.end <= line.size() && IsTrimmed(typed),
           "items-in-order", Visible(line));
    at = item.end;
  }
}

// The address as the standard writes one: dot-atoms around "@", or a
// domain literal. The pattern the cleaner judges by takes more (a backslash,
// a colon, a second "@"); those are beyond this reader.
bool StandardAddress(const std::string& address) {
  std::vector<rfc5322::Mailbox> read;
  return rfc5322::ReadAddressList(address, read) && read.size() == 1 && read[0].address == address &&
         read[0].name.empty();
}

void CheckCleaner(const std::vector<std::string>& lines, int type) {
  TStringList params, valid, invalid;
  for (const auto& line : lines) params.Add(line);
  Functions().CleanEmailAddresses(params, valid, invalid);
  for (const auto& item : invalid) {
    EXPECT(IsTrimmed(item) && !item.empty(), "clean-rejected-trimmed", Visible(item));
    EXPECT(!HasLineBreak(item), "clean-no-line-break", Visible(item));
  }
  for (const auto& text : valid) {
    EXPECT(!HasLineBreak(text), "clean-no-line-break", Visible(text));
    const auto items = ParseAddressList(text, type);
    EXPECT(items.size() == 1 && items[0].kind == AddressItem::kMailbox &&
               WriteMailbox(items[0].mailbox, type) == text,
           "clean-reads-as-written", Visible(text));
    if (items.size() != 1 || items[0].kind != AddressItem::kMailbox) continue;
    const std::string mailbox = StripAngles(text, type);
    EXPECT(!mailbox.empty() && mailbox.find('@') != std::string::npos &&
               mailbox.find_first_of(" \t\"()<>,;") == std::string::npos,
           "clean-envelope-address", Visible(text) + " gives the envelope address " + Visible(mailbox));
    TStringList again, valid2, invalid2;
    again.Add(text);
    Functions().CleanEmailAddresses(again, valid2, invalid2);
    EXPECT(
        valid2.Count() == 1 && invalid2.Empty() && valid2[0] == text, "clean-idempotent",
        Visible(text) + " cleaned again gives " + Visible(valid2.Text()) + " / " + Visible(invalid2.Text()));
    if (!StandardAddress(mailbox)) continue;
    // Another reader finds the one mailbox of the envelope, in the answer
    // and in the header.
    std::vector<rfc5322::Mailbox> read;
    EXPECT(rfc5322::ReadAddressList(text, read) && read.size() == 1 && read[0].address == mailbox,
           "answer-reads-as-envelope", Visible(text) + " for " + Visible(mailbox));
    const std::string header = WriteMailbox(items[0].mailbox, type, true, 4, 1);
    EXPECT(rfc5322::ReadAddressList(header, read) && read.size() == 1 && read[0].address == mailbox,
           "header-reads-as-envelope", Visible(header) + " for " + Visible(mailbox));
    EXPECT(!HasHighByte(header), "header-7bit", Visible(header));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2000) return 0;
  static const char kDelimiters[] = {',', '|', '"', ' '};
  const char delimiter = kDelimiters[data[0] & 3];
  const bool quotes = data[0] & 4, trim = data[0] & 8;
  const int type = (data[0] >> 4) % 3;
  const std::vector<std::string> lines =
      TypedLines(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  for (const auto& line : lines) {
    CheckSplitString(line, delimiter, quotes, trim);
    CheckReading(line, type);
  }
  CheckCleaner(lines, 0);  // the cleaner without settings reads Windows-1252
  return 0;
}
