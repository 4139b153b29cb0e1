// Address entries: the one tokenizer and grammar that read them, the one
// writer of a mailbox, the views the envelope and the header take of it,
// and the encoding of names and comments.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "Classes.h"
#include "Smtp_encode.h"
#include "Smtp_encode_internal.h"

namespace {

constexpr size_t npos = std::string::npos;

// Bytes of the character at `pos`: a Shift_JIS pair counts as one, so that
// no trail byte is ever taken for "@", "[", "\" or "]".
size_t CharLength(const std::string& text, size_t pos, int charConvType) {
  return charConvType == 2 ? smtp_encode::SJISCharLength(text, pos) : 1;
}

bool IsBlankByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' || u == 0x7f;
}

bool IsSpecialByte(char c) {
  switch (c) {
    case '<':
    case '>':
    case '@':
    case ',':
    case ';':
    case ':':
    case '[':
    case ']': return true;
    default: return false;
  }
}

// Where the comment that a "(" would open closes, for every "(" of a text
// at once: a backslash takes the character after it (whatever came before,
// a "(" is no backslash, so each reading from a "(" pairs the escapes
// alike), and the comment from a "(" closes at the first ")" after it that
// brings the count of unescaped parentheses below its own. One walk to the
// right and one back to the left, however many are left open.
class CommentEnds {
 public:
  CommentEnds(const std::string& text, int charConvType) {
    struct Event {
      size_t pos;
      long depth;
      bool open;
    };
    std::vector<Event> events;
    long depth = 0;
    bool escaped = false;
    for (size_t i = 0; i < text.size();) {
      const size_t n = CharLength(text, i, charConvType);
      const char c = n == 1 ? text[i] : '\0';
      if (c == '(') {
        if (!escaped) ++depth;
        events.push_back({i, depth, true});
      } else if (c == ')' && !escaped) {
        events.push_back({i, --depth, false});
      }
      escaped = !escaped && c == '\\';
      i += n;
    }
    const long span = static_cast<long>(events.size()) + 1;
    std::vector<size_t> nearest(static_cast<size_t>(2 * span + 1), npos);  // by depth + span
    for (auto e = events.rbegin(); e != events.rend(); ++e) {
      if (!e->open) {
        nearest[static_cast<size_t>(e->depth + span)] = e->pos;
      } else {
        const size_t close = nearest[static_cast<size_t>(e->depth - 1 + span)];
        ends_.push_back({e->pos, close == npos ? npos : close + 1});
      }
    }
    std::reverse(ends_.begin(), ends_.end());
  }
  // Past the ")" of the comment opening at `open`, or npos when it never
  // closes. Asked in the order of the text, so a cursor finds each.
  size_t End(size_t open) const {
    while (next_ < ends_.size() && ends_[next_].first < open) ++next_;
    return next_ < ends_.size() && ends_[next_].first == open ? ends_[next_].second : npos;
  }

 private:
  std::vector<std::pair<size_t, size_t>> ends_;  // each "(" with its comment's end
  mutable size_t next_ = 0;
};

// The text of [begin, end) with the backslash escapes taken off.
std::string Unescaped(const std::string& text, size_t begin, size_t end, int charConvType) {
  std::string out;
  for (size_t i = begin; i < end;) {
    size_t n = CharLength(text, i, charConvType);
    if (n == 1 && text[i] == '\\' && i + 1 < end) n = CharLength(text, ++i, charConvType);
    out.append(text, i, n);
    i += n;
  }
  return out;
}

// The inside of the quoted strings of a token (touching ones are one):
// their quotes off, their escapes taken off too when `unescape`.
std::string QuotedInside(const std::string& text, size_t begin, size_t end, int charConvType, bool unescape) {
  std::string out;
  for (size_t i = begin; i < end;) {
    size_t n = CharLength(text, i, charConvType);
    if (n == 1 && text[i] == '"') {
      ++i;
      continue;
    }
    if (n == 1 && text[i] == '\\' && i + 1 < end) {
      if (!unescape) out += '\\';
      n = CharLength(text, ++i, charConvType);
    }
    out.append(text, i, n);
    i += n;
  }
  return out;
}

}  // namespace

std::vector<AddressToken> TokenizeAddress(const std::string& s, int charConvType) {
  // What ends a word, by byte: 1 a blank, 2 a special, 3 what may open a
  // quoted string or a comment; 4 a lead byte of Shift_JIS (type 2 only).
  struct Classes {
    uint8_t of[256] = {};
    explicit Classes(bool sjis) {
      for (int c = 0; c < 256; ++c) {
        if (IsBlankByte(static_cast<char>(c))) of[c] = 1;
        if (IsSpecialByte(static_cast<char>(c))) of[c] = 2;
        if (sjis && c >= 0x80) of[c] = 4;
      }
      of[static_cast<uint8_t>('"')] = of[static_cast<uint8_t>('(')] = 3;
    }
  };
  static const Classes kBytes(false), kShiftJIS(true);
  Classes bytes = charConvType == 2 ? kShiftJIS : kBytes;  // an opener that cannot close is a letter
  uint8_t* const of = bytes.of;
  auto classOf = [&](size_t i) { return of[static_cast<uint8_t>(s[i])]; };
  std::vector<AddressToken> tokens;
  const size_t size = s.size();
  tokens.reserve(size / 4 + 4);
  auto push = [&tokens](AddressToken::Kind kind, size_t begin, size_t end) {
    tokens.push_back({kind, static_cast<uint32_t>(begin), static_cast<uint32_t>(end)});
  };
  // Only a "(" before the last ")" may open a comment; most entries have none.
  size_t lastClose = npos;
  if (std::memchr(s.data(), ')', size))
    for (lastClose = size - 1; s[lastClose] != ')'; --lastClose) {
    }
  const bool parens = lastClose != npos && s.find('(') < lastClose;
  if (!parens) of[static_cast<uint8_t>('(')] = 0;
  const CommentEnds comments(parens ? s : std::string(), charConvType);
  // A quote that finds no partner means that every later one finds none
  // either (each was escaped or it would have been the partner).
  bool quotesClose = s.find('"') != npos;
  if (!quotesClose) of[static_cast<uint8_t>('"')] = 0;
  size_t lastQuote = npos, lastQuoteEnd = npos;
  auto quoteEnd = [&](size_t open) {
    if (!quotesClose) return npos;
    if (open == lastQuote) return lastQuoteEnd;
    size_t end = npos;
    if (charConvType != 2) {
      for (size_t i = open + 1; i < size; ++i) {
        if (s[i] == '"') {
          end = i + 1;
          break;
        }
        if (s[i] == '\\') ++i;
      }
    } else {
      for (size_t i = open + 1; i < size;) {
        const size_t n = CharLength(s, i, charConvType);
        if (n == 1 && s[i] == '"') {
          end = i + 1;
          break;
        }
        i += n == 1 && s[i] == '\\' && i + 1 < size ? 1 + CharLength(s, i + 1, charConvType) : n;
      }
    }
    if (end == npos) {
      quotesClose = false;
      of[static_cast<uint8_t>('"')] = 0;
    }
    lastQuote = open;
    lastQuoteEnd = end;
    return end;
  };
  // The end of the quoted string or comment that opens at `i`, or npos
  // (a "(" is one of this class only when some may close).
  auto closingEnd = [&](size_t i) { return s[i] == '"' ? quoteEnd(i) : comments.End(i); };
  for (size_t i = 0; i < size;) {
    const char c = s[i];
    const uint8_t kind = classOf(i);
    if (kind == 1) {
      size_t j = i + 1;
      while (j < size && classOf(j) == 1) ++j;
      push(AddressToken::kBlank, i, j);
      i = j;
      continue;
    }
    if (kind == 2) {
      // A run of "<" or of ">" is one token: doubled brackets are one.
      size_t j = i + 1;
      if (c == '<' || c == '>')
        while (j < size && s[j] == c) ++j;
      push(AddressToken::kSpecial, i, j);
      i = j;
      continue;
    }
    if (kind == 3) {
      const size_t end = c == '"' ? quoteEnd(i) : comments.End(i);
      if (end != npos) {
        // Quoted strings that touch are one word of a phrase, and one token.
        if (c == '"' && !tokens.empty() && tokens.back().kind == AddressToken::kQuoted &&
            tokens.back().end == i)
          tokens.back().end = static_cast<uint32_t>(end);
        else
          push(c == '"' ? AddressToken::kQuoted : AddressToken::kComment, i, end);
        i = end;
        continue;
      }
    }
    size_t j = i + CharLength(s, i, charConvType);
    while (j < size) {
      const uint8_t next = classOf(j);
      if (next == 0) {
        // The letters of a word, eight at a time where they run on.
        const auto* p = reinterpret_cast<const uint8_t*>(s.data());
        ++j;
        while (j + 8 <= size && !(of[p[j]] | of[p[j + 1]] | of[p[j + 2]] | of[p[j + 3]] | of[p[j + 4]] |
                                  of[p[j + 5]] | of[p[j + 6]] | of[p[j + 7]]))
          j += 8;
        while (j < size && of[p[j]] == 0) ++j;
      } else if (next == 4) {
        j += CharLength(s, j, charConvType);
      } else if (next == 3 && closingEnd(j) == npos) {
        ++j;
      } else {
        break;
      }
    }
    push(AddressToken::kWord, i, j);
    i = j;
  }
  return tokens;
}

const char kTwoAddresses[] =
    " (not sent: two addresses, or text after the address; put a comma between two addresses, and a "
    "name that holds an address in quotes)";

namespace {

// The grammar over the tokens of one entry.
class ListReader {
 public:
  ListReader(const std::string& entry, int charConvType)
      : s_(entry), type_(charConvType), t_(TokenizeAddress(entry, charConvType)) {
    // "mailto:" before an address, as links copy it, is no part of it.
    if (!std::memchr(entry.data(), ':', entry.size())) return;
    size_t kept = 0;
    for (size_t k = 0; k < t_.size(); ++k) {
      if (t_[k].kind == AddressToken::kWord && k + 2 < t_.size() && IsSpecial(t_[k + 1], ':') &&
          t_[k + 2].kind == AddressToken::kWord && t_[k].end - t_[k].begin == 6 &&
          SameTextAscii(entry.substr(t_[k].begin, 6), "mailto")) {
        ++k;
        continue;
      }
      t_[kept++] = t_[k];
    }
    t_.resize(kept);
  }

  // Hands each item to `visit` in order; false from it stops the reading.
  void Items(const std::function<bool(AddressItem&)>& visit) {
    size_t start = 0, piece = 0;
    bool group = false, mailboxSign = false;  // an "@" or "<" since the piece began: no group name
    for (size_t k = 0; k < t_.size(); ++k) {
      const AddressToken& tok = t_[k];
      if (tok.kind != AddressToken::kSpecial) continue;
      const char c = s_[tok.begin];
      if (c == ',' || c == ';') {
        AddressItem item = Item(start, k, piece, group);
        if (!visit(item)) return;
        if (c == ';') group = false;
        start = k + 1;
        piece = tok.end;
        mailboxSign = false;
      } else if (c == '@' || c == '<') {
        mailboxSign = true;
      } else if (c == ':' && !mailboxSign && First(start, k) < k) {
        AddressItem name{};
        name.kind = AddressItem::kGroup;
        name.piece = piece;
        name.member = group;
        name.begin = t_[First(start, k)].begin;
        name.end = t_[Last(start, k) - 1].end;
        name.mailbox.name = Phrase(First(start, k), Last(start, k), name.mailbox.repaired);
        if (!visit(name)) return;
        group = true;
        start = k + 1;
        piece = tok.end;
      }
    }
    AddressItem item = Item(start, t_.size(), piece, group);
    visit(item);
  }

 private:
  bool IsSpecial(const AddressToken& tok, char c) const {
    return tok.kind == AddressToken::kSpecial && s_[tok.begin] == c;
  }
  bool Is(size_t k, char c) const { return IsSpecial(t_[k], c); }
  // The first and one past the last token of [a, b) that is no blank.
  size_t First(size_t a, size_t b) const {
    while (a < b && t_[a].kind == AddressToken::kBlank) ++a;
    return a;
  }
  size_t Last(size_t a, size_t b) const {
    while (b > a && t_[b - 1].kind == AddressToken::kBlank) --b;
    return b;
  }
  std::string Text(size_t k) const { return s_.substr(t_[k].begin, t_[k].end - t_[k].begin); }
  // A run of blanks as it is written: as typed when it is only blanks, else one.
  std::string Blank(size_t k) const {
    const AddressToken& tok = t_[k];
    for (size_t i = tok.begin; i < tok.end; ++i)
      if (s_[i] != ' ') return " ";
    return Text(k);
  }

  AddressItem Item(size_t a, size_t b, size_t piece, bool member) {
    AddressItem item{};
    item.piece = piece;
    item.member = member;
    a = First(a, b);
    b = Last(a, b);
    if (a == b) {
      item.kind = AddressItem::kEmpty;
      item.begin = item.end = piece;
      return item;
    }
    item.begin = t_[a].begin;
    item.end = t_[b - 1].end;
    item.kind = Mailbox(a, b, item.mailbox, item.reason) ? AddressItem::kMailbox : AddressItem::kRefused;
    return item;
  }

  bool Mailbox(size_t a, size_t b, AddressMailbox& m, std::string& reason) {
    size_t lt = a;
    while (lt < b && !Is(lt, '<')) ++lt;
    size_t nameEnd, after;
    const bool bracketed = lt < b;
    if (bracketed) {
      size_t k = lt;
      while (k < b && Is(k, '<')) ++k;
      m.repaired = k > lt + 1 || t_[lt].end > t_[lt].begin + 1;
      bool blank = false;
      for (; k < b && !Is(k, '>'); ++k) {
        const AddressToken& tok = t_[k];
        if (tok.kind == AddressToken::kBlank) {
          blank = true;
          continue;
        }
        const bool piece =
            tok.kind == AddressToken::kWord || Is(k, '@') || Is(k, ':') || Is(k, '[') || Is(k, ']');
        if (!piece) return false;
        // Blanks beside "@" and "." are no part of the address; between
        // two words they make two.
        if (blank && !m.address.empty() && tok.kind == AddressToken::kWord &&
            !strchr("@.:[", m.address.back()) && s_[tok.begin] != '.')
          return false;
        blank = false;
        m.address.append(s_, tok.begin, tok.end - tok.begin);
      }
      if (k == b) m.repaired = true;  // the ">" left out
      after = k;
      while (after < b && Is(after, '>')) ++after;
      if (after > k + 1 || (k < b && t_[k].end > t_[k].begin + 1)) m.repaired = true;
      if (m.address.empty()) return false;
      nameEnd = lt;
      m.brackets = true;
    } else {
      // The address is the one run of touching words and signs with an "@".
      size_t runs = 0, r0 = b, r1 = b;
      for (size_t k = a; k < b;) {
        size_t j = k;
        bool at = false;
        while (j < b && t_[j].kind != AddressToken::kBlank && t_[j].kind != AddressToken::kComment) {
          at = at || Is(j, '@');
          ++j;
        }
        if (at && runs++ == 0) {
          r0 = k;
          r1 = j;
        }
        k = j == k ? k + 1 : j;
      }
      if (runs == 0) return false;
      if (runs > 1) {
        reason = kTwoAddresses;
        return false;
      }
      after = r1;
      while (r1 > r0 && Is(r1 - 1, '>')) --r1;
      if (r1 < after) m.brackets = m.repaired = true;
      for (size_t k = r0; k < r1; ++k) {
        if (t_[k].kind == AddressToken::kQuoted || Is(k, '>')) return false;
        m.address.append(s_, t_[k].begin, t_[k].end - t_[k].begin);
      }
      nameEnd = r0;
    }
    if (!Comment(First(after, b), b, bracketed, m.comment, m.repaired)) {
      reason = kTwoAddresses;
      return false;
    }
    m.name = Phrase(a, Last(a, nameEnd), m.repaired);
    if (!m.name.empty() || !m.comment.empty()) m.brackets = true;
    return true;
  }

  // Calls `visit` with each token of a..b that reaches into [from, to), and
  // the part of it that does.
  template <typename Visit>
  void Clipped(size_t a, size_t b, size_t from, size_t to, Visit visit) const {
    for (size_t k = a; k < b; ++k) {
      const size_t begin = std::max<size_t>(t_[k].begin, from), end = std::min<size_t>(t_[k].end, to);
      if (begin < end) visit(t_[k], k, begin, end);
    }
  }

  // Whether the character at `i` is `c` (not the second byte of a pair) in a word.
  bool StrayAt(size_t k, size_t i, char c) const {
    return t_[k].kind == AddressToken::kWord && i < t_[k].end && s_[i] == c;
  }

  // The bytes [from, to) of the tokens a..b as the inside of a comment: its
  // closed comments as typed, every other parenthesis and backslash escaped.
  std::string CommentText(size_t a, size_t b, size_t from, size_t to) const {
    std::string out;
    Clipped(a, b, from, to, [&](const AddressToken& tok, size_t k, size_t begin, size_t end) {
      if (tok.kind == AddressToken::kComment) {
        out.append(s_, begin, end - begin);
        return;
      }
      if (tok.kind == AddressToken::kBlank) {
        out += Blank(k);
        return;
      }
      const bool quoted = tok.kind == AddressToken::kQuoted;
      for (size_t i = begin; i < end;) {
        const size_t n = CharLength(s_, i, type_);
        if (quoted && n == 1 && s_[i] == '\\' && i + 1 < end) {
          const size_t m = CharLength(s_, i + 1, type_);
          out.append(s_, i, 1 + m);
          i += 1 + m;
          continue;
        }
        if (n == 1 && (s_[i] == '(' || s_[i] == ')' || s_[i] == '\\')) out += '\\';
        out.append(s_, i, n);
        i += n;
      }
    });
    return out;
  }

  // What follows the address: comments as typed; else, where allowed, all
  // of it one comment, a "(" left open or a ")" never opened its partners.
  bool Comment(size_t a, size_t b, bool strict, std::string& comment, bool& repaired) const {
    if (a == b) return true;
    bool onlyComments = true;
    for (size_t k = a; k < b; ++k)
      onlyComments =
          onlyComments && (t_[k].kind == AddressToken::kComment || t_[k].kind == AddressToken::kBlank);
    if (onlyComments) {
      for (size_t k = a; k < b; ++k) comment += t_[k].kind == AddressToken::kBlank ? Blank(k) : Text(k);
      return true;
    }
    const bool opens = StrayAt(a, t_[a].begin, '(');
    const bool closes = StrayAt(b - 1, t_[b - 1].end - 1, ')');
    if (strict && !opens && !closes) return false;
    comment = "(" + CommentText(a, b, t_[a].begin + opens, t_[b - 1].end - closes) + ")";
    repaired = true;
    return true;
  }

  // A display name as it is written: a ")" never opened makes what stands
  // before it a comment, and a "(" left open what follows it; the words
  // between the comments go in quotes when they hold a special, a quote or
  // a backslash.
  std::string Phrase(size_t a, size_t b, bool& repaired) const {
    if (a >= b) return std::string();
    size_t lastClose = npos, firstOpen = npos;  // byte positions of the strays
    for (size_t k = a; k < b; ++k) {
      if (t_[k].kind != AddressToken::kWord) continue;
      for (size_t i = t_[k].begin; i < t_[k].end; i += CharLength(s_, i, type_))
        if (s_[i] == ')') lastClose = i;
    }
    for (size_t k = a; k < b && firstOpen == npos; ++k) {
      if (t_[k].kind != AddressToken::kWord) continue;
      for (size_t i = t_[k].begin; i < t_[k].end; i += CharLength(s_, i, type_))
        if (s_[i] == '(' && (lastClose == npos || i > lastClose)) {
          firstOpen = i;
          break;
        }
    }
    std::string out;
    size_t from = t_[a].begin;
    if (lastClose != npos) {
      out = "(" + CommentText(a, b, from, lastClose) + ")";
      from = lastClose + 1;
      repaired = true;
    }
    const size_t to = firstOpen == npos ? t_[b - 1].end : firstOpen;
    // The words between the comments, each run of them one piece.
    struct Piece {
      bool comment, quote;
      size_t begin, end;
      std::string text, blankBefore;
    };
    std::vector<Piece> pieces;
    std::string blank;
    Clipped(a, b, from, to, [&](const AddressToken& tok, size_t k, size_t begin, size_t end) {
      if (tok.kind == AddressToken::kBlank) {
        blank = Blank(k);
        return;
      }
      const bool comment = tok.kind == AddressToken::kComment;
      if (comment || pieces.empty() || pieces.back().comment) {
        pieces.push_back({comment, false, begin, end, std::string(), blank});
      } else {
        pieces.back().text += blank;
        pieces.back().end = end;
      }
      Piece& piece = pieces.back();
      piece.text.append(s_, begin, end - begin);
      if (tok.kind == AddressToken::kSpecial) piece.quote = true;
      if (tok.kind == AddressToken::kWord)
        for (size_t i = begin; i < end; i += CharLength(s_, i, type_))
          if (s_[i] == '"' || s_[i] == '\\') piece.quote = true;
      blank.clear();
    });
    for (const Piece& piece : pieces) {
      if (!out.empty()) out += piece.blankBefore;
      out += piece.quote ? QuotedWords(a, b, piece.begin, piece.end, repaired) : piece.text;
    }
    if (firstOpen != npos) {
      if (!out.empty()) out += ' ';
      out += "(" + CommentText(a, b, firstOpen + 1, t_[b - 1].end) + ")";
      repaired = true;
    }
    return out;
  }

  // The words of [from, to) in one quoted string: quoted strings among them
  // give their inside, a quote left open at either end is dropped, and
  // quotes and backslashes are escaped.
  std::string QuotedWords(size_t a, size_t b, size_t from, size_t to, bool& repaired) const {
    repaired = true;
    // Only a stray one: the quotes of a quoted string are its own.
    auto wordAt = [&](size_t i) {
      size_t k = a;
      while (k < b && t_[k].end <= i) ++k;
      return k < b && t_[k].kind == AddressToken::kWord;
    };
    if (s_[from] == '"' && wordAt(from)) ++from;
    if (to > from && s_[to - 1] == '"' && wordAt(to - 1)) --to;
    std::string out = "\"";
    Clipped(a, b, from, to, [&](const AddressToken& tok, size_t k, size_t begin, size_t end) {
      if (tok.kind == AddressToken::kBlank) {
        out += Blank(k);
      } else if (tok.kind == AddressToken::kQuoted) {
        out += QuotedInside(s_, tok.begin, tok.end, type_, false);
      } else {
        for (size_t i = begin; i < end;) {
          const size_t n = CharLength(s_, i, type_);
          if (n == 1 && (s_[i] == '"' || s_[i] == '\\')) out += '\\';
          out.append(s_, i, n);
          i += n;
        }
      }
    });
    return out + "\"";
  }

  const std::string& s_;
  int type_;
  std::vector<AddressToken> t_;
};

}  // namespace

void ReadAddressList(const std::string& entry, int charConvType,
                     const std::function<bool(AddressItem&)>& visit) {
  ListReader(entry, charConvType).Items(visit);
}

std::vector<AddressItem> ParseAddressList(const std::string& entry, int charConvType) {
  std::vector<AddressItem> items;
  ReadAddressList(entry, charConvType, [&items](AddressItem& item) {
    items.push_back(std::move(item));
    return true;
  });
  return items;
}

std::string WriteMailbox(const AddressMailbox& m, int charConvType, bool header, size_t used, size_t tail) {
  std::string text;
  if (!m.name.empty()) text = (header ? EncodeDisplayText(m.name, charConvType, used) : m.name) + " ";
  text += m.brackets ? "<" + m.address + ">" : m.address;
  if (!m.comment.empty())
    text +=
        " " + (header ? EncodeDisplayText(m.comment, charConvType, used + text.size() + 1, tail) : m.comment);
  return text;
}

namespace {

// Whether a group's name holds a word: one of comments alone is no name to
// a reader.
bool HoldsWord(const std::string& name, int charConvType) {
  for (const auto& token : TokenizeAddress(name, charConvType))
    if (token.kind == AddressToken::kWord || token.kind == AddressToken::kQuoted) return true;
  return false;
}

}  // namespace

std::string WriteAddressList(const std::string& entry, int charConvType, size_t used, size_t tail) {
  std::string text;
  // The typed text between the items: separators and blanks, a TAB or
  // another control character as a blank.
  auto typed = [&](size_t from, size_t to) {
    for (size_t i = from; i < to && i < entry.size(); ++i) text += IsBlankByte(entry[i]) ? ' ' : entry[i];
  };
  size_t at = 0;
  bool group = false, nested = false;  // a group is open; a group's name inside one was left out
  ReadAddressList(entry, charConvType, [&](const AddressItem& item) {
    if (nested) at = item.piece;  // its ":" too
    nested = false;
    typed(at, item.piece);
    // Outside a group a ";" separates as "," does, and a header says ",";
    // one that closed a group still needs a "," before what follows it.
    if (item.piece > at && entry[item.piece - 1] == ';') {
      if (!group)
        text.back() = ',';
      else if (!item.member && item.kind != AddressItem::kEmpty)
        text += ',';
    }
    if (!item.member && item.kind != AddressItem::kGroup) group = false;
    at = item.piece;
    if (item.kind == AddressItem::kEmpty) return true;
    at = item.end;
    if (item.kind == AddressItem::kRefused) return true;
    if (item.kind == AddressItem::kGroup && item.member) {
      nested = true;
      return true;
    }
    typed(item.piece, item.begin);
    if (item.kind == AddressItem::kGroup) {
      group = true;
      if (!HoldsWord(item.mailbox.name, charConvType)) text += "\"\" ";
      const std::string name = EncodeDisplayText(item.mailbox.name, charConvType, used + text.size(), 2);
      // Readers want a blank after an encoded word, also before the ":".
      text += name != item.mailbox.name ? name + " " : name;
    } else {
      text += WriteMailbox(item.mailbox, charConvType, true, used + text.size(), tail);
    }
    return true;
  });
  typed(at, entry.size());
  return group ? text + ";" : text;  // a group left open closes
}

bool FirstMailbox(const std::string& entry, int charConvType, AddressMailbox& mailbox) {
  bool found = false;
  ReadAddressList(entry, charConvType, [&](AddressItem& item) {
    if (item.kind != AddressItem::kMailbox) return true;
    mailbox = std::move(item.mailbox);
    found = true;
    return false;
  });
  return found;
}

void SplitAddress(const std::string& text, std::string& name, std::string& address, std::string& comment,
                  int charConvType) {
  AddressMailbox m;
  FirstMailbox(text, charConvType, m);
  name = m.name;
  address = m.address.empty() || !m.brackets ? m.address : "<" + m.address + ">";
  comment = m.comment;
}

std::string StripAngles(const std::string& text, int charConvType) {
  AddressMailbox m;
  FirstMailbox(text, charConvType, m);
  return m.address;
}

std::string EncodeDisplayText(const std::string& text, int charConvType, size_t used, size_t tail) {
  if (!HasHighByte(text)) return text;
  std::string out;
  bool afterWord = false;
  // An encoded word stands apart from whatever touches it.
  auto put = [&](const std::string& piece, bool word) {
    if (piece.empty()) return;
    if ((word || afterWord) && !out.empty() && !IsBlankByte(out.back()) && !IsBlankByte(piece[0])) out += ' ';
    out += piece;
    afterWord = word;
  };
  // Blanks around the words are no part of them: a reader shows none there,
  // and one blank sets a word apart. In a comment a word leaves room for
  // the "(" before it on a line of its own and the ")" after it.
  auto words = [&](const std::string& shown, bool comment) {
    const size_t first = shown.find_first_not_of(" \t"), last = shown.find_last_not_of(" \t");
    if (first == npos) return std::string();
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
  for (const auto& tok : TokenizeAddress(text, charConvType)) {
    const size_t n = tok.end - tok.begin;
    if (tok.kind == AddressToken::kQuoted) {
      typed.append(text, tok.begin, n);
      shown += QuotedInside(text, tok.begin, tok.end, charConvType, true);
    } else if (tok.kind == AddressToken::kComment) {
      putPhrase();
      if (HasHighByte(text.substr(tok.begin, n))) {
        // Encoded words may stand inside a comment; its parentheses stay.
        put("(" + words(Unescaped(text, tok.begin + 1, tok.end - 1, charConvType), true) + ")", false);
      } else {
        put(text.substr(tok.begin, n), false);
      }
    } else {
      typed.append(text, tok.begin, n);
      shown.append(text, tok.begin, n);
    }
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
