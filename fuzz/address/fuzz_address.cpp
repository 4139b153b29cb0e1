// Fuzz target for the address side: SplitString, the cleaner
// CleanEmailAddresses, and the reading that it, the header writer and the
// envelope share (AddressListPieces, SplitAddress, StripAngles). Properties:
//   - SplitString loses nothing but delimiters and the blanks it trims;
//   - AddressListPieces covers the value, one separator between two pieces;
//   - SplitAddress gives the text's own pieces, in order, each trimmed;
//   - StripAngles gives a piece of the text, blanks aside, with no bracket
//     outside quotes when the text had one;
//   - every accepted address with no quotes but around a whole name or
//     comment, and no control byte, gives an envelope address without
//     blanks, brackets or quotes, the same mailbox that the header names,
//     and is accepted unchanged when cleaned again, and its name and comment
//     hold no "(" without its ")" nor a ")" without its "(" outside quotes;
//     the rejected items begin with the trimmed items;
//   - no piece holds CR or LF.
//
// Input: byte 0 the delimiter and switches of SplitString, the rest the
// parameter lines (CR ends a line).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Classes.h"
#include "Fuzz_check.h"
#include "Mail_decode.h"
#include "Plugin_address.h"
#include "Plugin_functions.h"
#include "Smtp_encode.h"
#include "SysUtils.h"

namespace {

clsPluginFunctions& Functions() {
  static clsPluginFunctions* functions = new clsPluginFunctions;  // kept for the process
  return *functions;
}

void Clean(const TStrings& params, TStrings& valid, TStrings& invalid) {
  Functions().CleanEmailAddresses(params, valid, invalid);
}
void Split(const std::string& text, std::string& name, std::string& address, std::string& comment) {
  SplitAddress(text, name, address, comment);
}
std::string Envelope(const std::string& text) { return StripAngles(text); }

bool IsTrimmed(const std::string& s) {
  return s.empty() ||
         (static_cast<unsigned char>(s.front()) > ' ' && static_cast<unsigned char>(s.back()) > ' ');
}
bool OnlyBlanks(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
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
  std::string joined, compact;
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

void CheckSplitAddress(const std::string& text) {
  std::string name, address, comment;
  Split(text, name, address, comment);
  const std::string work = Trim(text);
  EXPECT(IsTrimmed(name) && IsTrimmed(comment) && IsTrimmed(address), "split-address-pieces",
         Visible(name) + " | " + Visible(address) + " | " + Visible(comment));
  // name, blanks, address, blanks, comment: nothing else and in order.
  size_t at = 0;
  bool inOrder = work.compare(0, name.size(), name) == 0;
  at = name.size();
  const size_t a = work.find(address, at);
  inOrder = inOrder && a != std::string::npos && OnlyBlanks(work.substr(at, a - at));
  at = a == std::string::npos ? work.size() : a + address.size();
  inOrder = inOrder && work.size() >= at + comment.size() &&
            work.compare(work.size() - comment.size(), comment.size(), comment) == 0 &&
            OnlyBlanks(work.substr(at, work.size() - comment.size() - at));
  EXPECT(inOrder, "split-address-pieces",
         Visible(work) + " gave " + Visible(name) + " | " + Visible(address) + " | " + Visible(comment));
}

// Whether `c` stands in `s` outside its quoted strings and comments.
bool HasOutside(const std::string& s, char c) {
  size_t at = 0;
  for (const auto& span : QuotedAndCommentSpans(s, 0)) {
    if (s.substr(at, span.begin - at).find(c) != std::string::npos) return true;
    at = span.end;
  }
  return s.find(c, at) != std::string::npos;
}

void CheckAddressListPieces(const std::string& value) {
  const auto pieces = AddressListPieces(value, 0);
  bool covered = !pieces.empty() && pieces.front().begin == 0 && pieces.back().end == value.size();
  for (size_t i = 0; covered && i + 1 < pieces.size(); ++i) {
    const char separator = value[pieces[i].end];
    covered = pieces[i + 1].begin == pieces[i].end + 1 &&
              (pieces[i].group ? separator == ':' : separator == ',' || separator == ';');
  }
  EXPECT(covered, "address-list-pieces", Visible(value));
}

void CheckStripAngles(const std::string& text) {
  const std::string bare = Envelope(text);
  EXPECT(Without(Without(text, ' '), '\t').find(Without(Without(bare, ' '), '\t')) != std::string::npos,
         "strip-angles-piece", Visible(text) + " gave " + Visible(bare));
  EXPECT(bare.empty() ||
             (bare.front() != ' ' && bare.front() != '\t' && bare.back() != ' ' && bare.back() != '\t'),
         "strip-angles-piece", Visible(text) + " gave " + Visible(bare));
  // Past eight parentheses left open a text opens no more comments, so that
  // its reading stays linear: a piece of it may then read otherwise alone.
  if (HasOutside(text, '<') && std::count(text.begin(), text.end(), '(') <= 8)
    EXPECT(!HasOutside(bare, '<') && !HasOutside(bare, '>'), "strip-angles-piece",
           Visible(text) + " gave " + Visible(bare));
}

bool HasControlByte(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) return true;
  return false;
}

// No quote, or one pair around the whole piece.
bool WellQuoted(const std::string& s) {
  const auto quotes = std::count(s.begin(), s.end(), '"');
  return quotes == 0 || (quotes == 2 && s.front() == '"' && s.back() == '"');
}

// Every "(" outside quotes has its ")" after it, and every ")" its "(";
// inside quotes and comments a backslash takes the next byte as it is.
bool Balanced(const std::string& s) {
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' && (quoted || depth > 0)) {
      ++i;
      continue;
    }
    if (c == '"' && depth == 0) quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

void CheckCleaner(const std::vector<std::string>& lines) {
  TStringList params, valid, invalid;
  bool control = false;
  for (const auto& line : lines) {
    params.Add(line);
    control = control || HasControlByte(line);
  }
  Clean(params, valid, invalid);
  for (const auto& item : invalid) {
    EXPECT(IsTrimmed(item) && !item.empty(), "clean-rejected-trimmed", Visible(item));
    EXPECT(!HasLineBreak(item), "clean-no-line-break", Visible(item));
  }
  for (const auto& text : valid) {
    EXPECT(!HasLineBreak(text), "clean-no-line-break", Visible(text));
    // The cleaner keeps the text around the address as it stands and trims
    // each piece of blanks and control bytes, the matched address included,
    // so control bytes at the edge of an address give other mailboxes by
    // design; the mailbox properties hold for the rest.
    // Likewise quotes that do not enclose the whole name or comment: the
    // cleaner adds one missing quote and wraps only a piece without one, so
    // a comma can stay outside them and split the text when it is cleaned
    // again.
    if (control) continue;
    std::string name, address, comment;
    Split(text, name, address, comment);
    if (!WellQuoted(name) || !WellQuoted(comment)) continue;
    EXPECT(Balanced(name) && Balanced(comment), "clean-balanced",
           Visible(text) + ": name " + Visible(name) + ", comment " + Visible(comment));
    // The envelope: RCPT TO and MAIL FROM take the bare address of the text.
    const std::string mailbox = Envelope(text);
    EXPECT(!mailbox.empty() && mailbox.find('@') != std::string::npos &&
               mailbox.find_first_of(" \"()<>,") == std::string::npos,
           "clean-envelope-address", Visible(text) + " gives the envelope address " + Visible(mailbox));
    // The header: the address part that SplitAddress finds names the same mailbox.
    EXPECT(Envelope(address) == mailbox, "clean-header-envelope-agree",
           Visible(text) + ": header " + Visible(address) + ", envelope " + Visible(mailbox));
    // An accepted address text is accepted as it stands.
    TStringList again, valid2, invalid2;
    again.Add(text);
    Clean(again, valid2, invalid2);
    EXPECT(
        valid2.Count() == 1 && invalid2.Empty() && valid2[0] == text, "clean-idempotent",
        Visible(text) + " cleaned again gives " + Visible(valid2.Text()) + " / " + Visible(invalid2.Text()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2000) return 0;
  static const char kDelimiters[] = {',', '|', '"', ' '};
  const char delimiter = kDelimiters[data[0] & 3];
  const bool quotes = data[0] & 4, trim = data[0] & 8;
  const std::vector<std::string> lines =
      TypedLines(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  for (const auto& line : lines) {
    CheckSplitString(line, delimiter, quotes, trim);
    CheckAddressListPieces(line);
    CheckSplitAddress(line);
    CheckStripAngles(line);
  }
  CheckCleaner(lines);
  return 0;
}
