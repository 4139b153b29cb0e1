// Address texts: the name, address and comment of one, and its bare address;
// the addresses of a list and the encoding of their names and comments.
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

// The quoted string or comment that opens at `pos`: its end (past the
// closing byte, or the end of the text when it is left open) and in
// `inner` its text with the backslash escapes taken off. Comments nest.
size_t ReadDelimited(const std::string& text, size_t pos, int charConvType, std::string& inner) {
  const bool comment = text[pos] == '(';
  const char close = comment ? ')' : '"';
  int depth = 1;
  inner.clear();
  for (size_t i = pos + 1; i < text.size();) {
    const size_t n = CharLength(text, i, charConvType);
    if (n == 1 && text[i] == '\\' && i + 1 < text.size()) {
      const size_t escaped = CharLength(text, i + 1, charConvType);
      inner.append(text, i + 1, escaped);
      i += 1 + escaped;
      continue;
    }
    if (n == 1 && comment && text[i] == '(') {
      ++depth;
    } else if (n == 1 && text[i] == close && --depth == 0) {
      return i + 1;
    }
    inner.append(text, i, n);
    i += n;
  }
  return text.size();
}

}  // namespace

void SplitAddress(const std::string& text, std::string& name, std::string& address, std::string& comment) {
  std::string work = Trim(text);
  name.clear();
  comment.clear();
  address = work;
  if (work.empty()) return;
  size_t lt = work.find('<');
  if (lt != std::string::npos && lt > 0) {
    name = Trim(work.substr(0, lt));
    work.erase(0, lt);
  }
  size_t gt = work.find('>');
  if (gt != std::string::npos && work.size() > gt + 1) {
    comment = Trim(work.substr(gt + 1));
    work.erase(gt + 1);
  }
  // A bare address followed by its comment, as a header line of the user's
  // own may give it.
  const size_t paren = work.find('(');
  if (lt == std::string::npos && comment.empty() && paren != std::string::npos && paren > 0) {
    comment = Trim(work.substr(paren));
    work = Trim(work.substr(0, paren));
  }
  address = work;
}

std::string StripAngles(const std::string& text) {
  size_t lt = text.find('<');
  if (lt == std::string::npos) return text;
  size_t gt = text.find('>');
  if (gt == std::string::npos) return text.substr(lt + 1);
  if (gt <= lt + 1) return std::string();
  return text.substr(lt + 1, gt - lt - 1);
}

std::string EncodeDisplayText(const std::string& text, int charConvType, size_t used) {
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
  // Blanks around the words stay outside them.
  auto words = [&](const std::string& shown) {
    const size_t first = shown.find_first_not_of(" \t"), last = shown.find_last_not_of(" \t");
    if (first == std::string::npos) return shown;
    return shown.substr(0, first) +
           EncodeHeaderText(shown.substr(first, last + 1 - first), charConvType, used + out.size() + first) +
           shown.substr(last + 1);
  };
  // The words since the last comment, as typed and as a reader shows them
  // (quotes and escapes taken off): an encoded word protects the commas
  // that the quotes stood for.
  std::string typed, shown;
  auto putPhrase = [&] {
    if (HasHighByte(typed)) {
      put(words(shown), true);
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
    const size_t end = ReadDelimited(text, i, charConvType, inner);
    if (text[i] == '"') {
      typed.append(text, i, end - i);
      shown += inner;
    } else {
      putPhrase();
      const std::string comment = text.substr(i, end - i);
      if (HasHighByte(comment)) {
        // Encoded words may stand inside a comment; its parentheses stay.
        put("(" + words(inner) + ")", false);
      } else {
        put(comment, false);
      }
    }
    i = end;
  }
  putPhrase();
  return out;
}

std::vector<std::string> SplitAddressList(const std::string& value, int charConvType) {
  std::vector<std::string> pieces;
  size_t start = 0;
  bool inAngles = false;
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '"' || c == '(') {
      std::string ignored;
      i = ReadDelimited(value, i, charConvType, ignored);
      continue;
    }
    if (c == '<') {
      inAngles = true;
    } else if (c == '>') {
      inAngles = false;
    } else if (c == ',' && !inAngles) {
      pieces.push_back(value.substr(start, i - start));
      start = i + 1;
    }
    i += CharLength(value, i, charConvType);
  }
  pieces.push_back(value.substr(start));
  return pieces;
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
