// Address texts: the name, address and comment of one, and its bare address;
// the addresses of a list and the encoding of their names and comments.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Classes.h"
#include "Smtp_encode.h"
#include "Smtp_encode_internal.h"

namespace {

// Bytes of the character at `pos`: a Shift_JIS pair counts as one, so that
// a trail byte 0x5C is never taken for a backslash.
size_t CharLength(const std::string& text, size_t pos, int charConvType) {
  return charConvType == 2 ? smtp_encode::SJISCharLength(text, pos) : 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// ",", ":", ";", "<" and "@" as bits from ",".
constexpr uint32_t kListBytes =
    1u << 0 | 1u << (':' - ',') | 1u << (';' - ',') | 1u << ('<' - ',') | 1u << ('@' - ',');

// The quoted string or comment that opens at `pos`: its end past the
// closing byte, or npos when it is left open; with `inner`, its text with
// the backslash escapes taken off. Comments nest.
size_t ReadDelimited(const std::string& text, size_t pos, int charConvType, std::string* inner) {
  const bool comment = text[pos] == '(';
  const char close = comment ? ')' : '"';
  int depth = 1;
  if (!inner && charConvType != 2) {
    // Only its end is wanted, and without Shift_JIS every byte is a
    // character: the quick walk.
    for (size_t i = pos + 1; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\\') {
        ++i;
      } else if (comment && c == '(') {
        ++depth;
      } else if (c == close && --depth == 0) {
        return i + 1;
      }
    }
    return std::string::npos;
  }
  if (inner) inner->clear();
  for (size_t i = pos + 1; i < text.size();) {
    const size_t n = CharLength(text, i, charConvType);
    if (n == 1 && text[i] == '\\' && i + 1 < text.size()) {
      const size_t escaped = CharLength(text, i + 1, charConvType);
      if (inner) inner->append(text, i + 1, escaped);
      i += 1 + escaped;
      continue;
    }
    if (n == 1 && comment && text[i] == '(') {
      ++depth;
    } else if (n == 1 && text[i] == close && --depth == 0) {
      return i + 1;
    }
    if (inner) inner->append(text, i, n);
    i += n;
  }
  return std::string::npos;
}

// The bytes [begin, end) of `text` without the blanks that only stand around
// the pieces of an address there (at its ends, beside "@" and "."):
// `outside` is the text blanked out as it was read, so that blanks in its
// quoted strings stay.
std::string WithoutBlanksAroundPieces(const std::string& text, const std::string& outside, size_t begin,
                                      size_t end) {
  std::string out;
  for (size_t i = begin; i < end;) {
    if (!IsBlank(outside[i])) {
      out += text[i++];
      continue;
    }
    size_t run = i;
    while (run < end && IsBlank(outside[run])) ++run;
    const bool edge = out.empty() || run == end || out.back() == '@' || out.back() == '.' ||
                      text[run] == '@' || text[run] == '.';
    if (!edge) out.append(text, i, run - i);
    i = run;
  }
  return out;
}

// One reading of a mailbox text (trimmed), with where its name, address
// part and comment stand: [0, nameEnd), [begin, end), [commentBegin, size).
struct MailboxReading {
  std::string work, outside;
  size_t nameEnd = 0, begin = 0, end = 0, commentBegin = 0;
};

MailboxReading ReadMailbox(const std::string& text, int charConvType) {
  MailboxReading r;
  r.work = Trim(text);
  const auto spans = QuotedAndCommentSpans(r.work, charConvType);
  r.outside = BlankedOut(r.work, spans, '\0');
  const std::string& work = r.work;
  r.end = r.commentBegin = work.size();
  size_t open, close;
  FindAngleAddress(r.outside, open, close);
  if (open == std::string::npos) {
    // Without brackets the address ends at a ">" or where its comment opens.
    close = r.outside.find('>');
    if (close == std::string::npos) {
      size_t paren = r.outside.find('(');
      for (const auto& span : spans)
        if (work[span.begin] == '(') {
          paren = std::min(paren, span.begin);
          break;
        }
      if (paren != std::string::npos && paren > 0) r.end = r.commentBegin = paren;
      return r;
    }
  } else {
    r.nameEnd = r.begin = open;
  }
  if (close != std::string::npos) {
    r.end = close + 1;
    r.commentBegin = close + 1;
  }
  return r;
}

}  // namespace

std::vector<TextSpan> QuotedAndCommentSpans(const std::string& text, int charConvType) {
  std::vector<TextSpan> spans;
  // Neither opening byte is ever the second of a Shift_JIS pair.
  const char* const data = text.data();
  const size_t size = text.size();
  // The last `c` of the text, or 0 for none: most texts have none.
  auto last = [data, size](char c) {
    const void* any = std::memchr(data, c, size);
    if (!any) return size_t{0};
    size_t i = size;
    while (data[--i] != c) {
    }
    return i;
  };
  // One left open is found by reading on to the end, so only openers with a
  // closing byte after them are read at all: a quote left open means every
  // later one is too (they were all escaped inside it), and a parenthesis
  // left open is read again from the next byte, but after a few the rest of
  // the text opens no comment. So the reading stays linear.
  size_t lastQuote = last('"');
  size_t lastClose = last(')');
  if (lastClose > 0 && !std::memchr(data, '(', lastClose)) lastClose = 0;
  int openComments = 0;
  for (size_t i = 0; i < std::max(lastQuote, lastClose); ++i) {
    const char c = data[i];
    if ((c != '"' || i >= lastQuote) && (c != '(' || i >= lastClose)) continue;
    const size_t end = ReadDelimited(text, i, charConvType, nullptr);
    if (end != std::string::npos) {
      // Two of a kind that touch are one span.
      if (!spans.empty() && spans.back().end == i && data[spans.back().begin] == c)
        spans.back().end = end;
      else
        spans.push_back({i, end});
      i = end - 1;
    } else if (c == '"') {
      lastQuote = 0;
    } else if (++openComments == 8) {
      lastClose = 0;
    }
  }
  return spans;
}

std::string BlankedOut(const std::string& text, const std::vector<TextSpan>& spans, char fill) {
  std::string out = text;
  for (const auto& span : spans) std::fill(out.begin() + span.begin, out.begin() + span.end, fill);
  return out;
}

bool HasAnyOf(const std::string& text, const char* bytes, size_t from) {
  if (from >= text.size()) return false;
  for (; *bytes; ++bytes)
    if (std::memchr(text.data() + from, *bytes, text.size() - from)) return true;
  return false;
}

std::vector<AddressListPiece> AddressListPieces(const std::string& value, int charConvType) {
  std::vector<AddressListPiece> pieces;
  if (!HasAnyOf(value, ",;:")) return {{0, value.size(), false}};
  const auto spans = QuotedAndCommentSpans(value, charConvType);
  const std::string outside = spans.empty() ? std::string() : BlankedOut(value, spans, '\0');
  const std::string& text = spans.empty() ? value : outside;
  size_t start = 0;
  bool mailbox = false;  // an "@" or "<" since the piece began: no group name
  const char* const data = text.data();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = data[i];
    if (charConvType == 2) i += CharLength(text, i, charConvType) - 1;
    // One test for the five bytes that may end a piece or a group's name.
    const unsigned offset = static_cast<unsigned char>(c) - ',';
    if (offset > '@' - ',' || !((kListBytes >> offset) & 1)) continue;
    if (c == '@' || c == '<') {
      mailbox = true;
    } else if (c == ',' || c == ';') {
      pieces.push_back({start, i, false});
      start = i + 1;
      mailbox = false;
    } else if (c == ':' && !mailbox && text.find_first_not_of(" \t", start) < i) {
      pieces.push_back({start, i, true});
      start = i + 1;
    }
  }
  pieces.push_back({start, value.size(), false});
  return pieces;
}

std::vector<std::string> SplitAddressList(const std::string& value, int charConvType) {
  std::vector<std::string> mailboxes;
  for (const auto& piece : AddressListPieces(value, charConvType))
    if (!piece.group) mailboxes.push_back(value.substr(piece.begin, piece.end - piece.begin));
  return mailboxes;
}

void FindAngleAddress(const std::string& outside, size_t& open, size_t& close) {
  open = outside.find('<');
  close = open == std::string::npos ? std::string::npos : outside.find('>', open + 1);
}

std::string WithTightAngleAddress(const std::string& text, int charConvType) {
  const size_t lt = text.find('<');
  if (lt == std::string::npos || !HasAnyOf(text, " \t", lt)) return text;
  const std::string outside = BlankedOut(text, QuotedAndCommentSpans(text, charConvType), '\0');
  size_t open, close;
  FindAngleAddress(outside, open, close);
  if (open == std::string::npos) return text;
  const size_t end = close == std::string::npos ? text.size() : close;
  return text.substr(0, open + 1) + WithoutBlanksAroundPieces(text, outside, open + 1, end) +
         text.substr(end);
}

void SplitAddress(const std::string& text, std::string& name, std::string& address, std::string& comment,
                  int charConvType) {
  const MailboxReading r = ReadMailbox(text, charConvType);
  name = Trim(r.work.substr(0, r.nameEnd));
  address = Trim(r.work.substr(r.begin, r.end - r.begin));
  comment = Trim(r.work.substr(r.commentBegin));
}

std::string StripAngles(const std::string& text, int charConvType) {
  const MailboxReading r = ReadMailbox(text, charConvType);
  size_t begin = r.begin, end = r.end;
  if (begin < end && r.work[begin] == '<') {
    // The address runs from the last "<" before its ">": one that stands
    // before another is none of its.
    begin = r.outside.rfind('<', end - 1) + 1;
    if (end > begin && r.outside[end - 1] == '>') --end;
  } else if (end > begin && r.outside[end - 1] == '>') {
    --end;
  }
  return WithoutBlanksAroundPieces(r.work, r.outside, begin, end);
}

std::string EncodeDisplayText(const std::string& text, int charConvType, size_t used, size_t tail) {
  if (!HasHighByte(text)) return text;
  std::string out;
  bool afterWord = false;
  // An encoded word stands apart from whatever touches it.
  auto put = [&](const std::string& piece, bool word) {
    if (piece.empty()) return;
    if ((word || afterWord) && !out.empty() && !IsBlank(out.back()) && !IsBlank(piece[0])) out += ' ';
    out += piece;
    afterWord = word;
  };
  // Blanks around the words are no part of them: a reader shows none there,
  // and one blank sets a word apart. In a comment a word leaves room for
  // the "(" before it on a line of its own and the ")" after it.
  auto words = [&](const std::string& shown, bool comment) {
    const size_t first = shown.find_first_not_of(" \t"), last = shown.find_last_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return EncodeHeaderText(shown.substr(first, last + 1 - first), charConvType,
                            used + out.size() + 1 + comment, tail + (comment ? 2 : 0));
  };
  // The words since the last comment, as typed and as a reader shows them
  // (quotes and escapes taken off): an encoded word protects the commas
  // that the quotes stood for.
  std::string typed, shown;
  auto putPhrase = [&] {
    if (HasHighByte(typed)) {
      put(words(shown, false), true);
    } else {
      put(typed, false);
    }
    typed.clear();
    shown.clear();
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '"' && text[i] != '(') {
      const size_t n = CharLength(text, i, charConvType);
      typed.append(text, i, n);
      shown.append(text, i, n);
      i += n;
      continue;
    }
    std::string inner;
    // Shown as typed, one left open runs to the end.
    const size_t end = std::min(ReadDelimited(text, i, charConvType, &inner), text.size());
    if (text[i] == '"') {
      typed.append(text, i, end - i);
      shown += inner;
    } else {
      putPhrase();
      const std::string comment = text.substr(i, end - i);
      if (HasHighByte(comment)) {
        // Encoded words may stand inside a comment; its parentheses stay.
        put("(" + words(inner, true) + ")", false);
      } else {
        put(comment, false);
      }
    }
    i = end;
  }
  putPhrase();
  return out;
}

bool IsAddressField(const std::string& name) {
  static const char* const kFields[] = {"From",
                                        "Sender",
                                        "Reply-To",
                                        "To",
                                        "Cc",
                                        "Bcc",
                                        "Resent-From",
                                        "Resent-Sender",
                                        "Resent-To",
                                        "Resent-Cc",
                                        "Resent-Bcc",
                                        "Resent-Reply-To",
                                        "Errors-To",
                                        "Return-Receipt-To",
                                        "Disposition-Notification-To",
                                        "Mail-Followup-To",
                                        "Mail-Reply-To"};
  for (const char* field : kFields)
    if (SameTextAscii(name, field)) return true;
  return false;
}
