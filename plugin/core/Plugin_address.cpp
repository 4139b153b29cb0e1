// Address cleaning: items split at unquoted commas, checked against the
// address pattern and rewritten into the address text form, and the seven
// functions that set the recipients and the sender.
#include "Plugin_address.h"

#include <algorithm>

#include "Plugin_functions.h"
#include "Plugin_globals.h"
#include "Plugin_prefs.h"
#include "Plugin_regexp.h"
#include "Smtp_encode.h"
#include "SysUtils.h"

const char kAddressPattern[] = "<*[^ \"()<>,@]+@[^ \"()<>,\\.]+\\.[^ \"()<>,]+>*";

void SplitString(const std::string& text, char delimiter, TStrings& pieces, bool honourQuotes,
                 bool trimPieces) {
  pieces.Clear();
  std::string rest = Trim(text);
  auto add = [&](const std::string& piece) { pieces.Add(trimPieces ? Trim(piece) : piece); };
  if (honourQuotes && delimiter != '"' && rest.find('"') != std::string::npos) {
    std::string piece;
    bool inQuotes = false;
    for (char c : rest) {
      if (inQuotes) {
        piece += c;
        if (c == '"') inQuotes = false;
      } else if (c == delimiter) {
        if (!piece.empty()) add(piece);
        piece.clear();
      } else {
        piece += c;
        if (c == '"') inQuotes = true;
      }
    }
    if (!piece.empty()) add(piece);
    return;
  }
  size_t at;
  while ((at = rest.find(delimiter)) != std::string::npos) {
    add(rest.substr(0, at));
    rest.erase(0, at + 1);
  }
  if (!rest.empty()) add(rest);
}

std::string clsPluginFunctions::BalanceDelimiters(const std::string& text, char open, char close) {
  std::string s = Trim(text);
  if (open == close) {
    if (std::count(s.begin(), s.end(), open) % 2 == 0) return s;
    // The last one has no partner: it closes when it ends the text, else it opens.
    if (s.size() > 1 && s.back() == close) return open + s;
    return s + close;
  }
  // Counted outside double quotes: a "(" in a quoted name is a letter.
  size_t unclosed = 0, unopened = 0;
  bool quoted = false;
  for (char c : s) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == open) {
      ++unclosed;
    } else if (!quoted && c == close) {
      if (unclosed > 0)
        --unclosed;
      else
        ++unopened;
    }
  }
  return std::string(unopened, open) + s + std::string(unclosed, close);
}

namespace {

// A display name or comment: a quote or parenthesis left without its
// partner gets one, and a comma outside quotes and comments gets quotes.
// Quoted strings and comments that close stay as typed.
std::string CleanSide(clsPluginFunctions& f, const std::string& side, int type) {
  std::string s = Trim(side);
  if (!HasAnyOf(s, "\"(),")) return s;
  auto outsideOf = [type](const std::string& text) {
    return BlankedOut(text, QuotedAndCommentSpans(text, type), '\0');
  };
  std::string outside = outsideOf(s);
  if (outside.find('"') != std::string::npos) {
    s = f.BalanceDelimiters(s, '"', '"');
    outside = outsideOf(s);
  }
  // A parenthesis outside the comments that close has no partner. A
  // backslash is an escape only inside a comment, so a partner can make
  // another one: a few rounds settle what can be settled.
  for (int round = 0; round < 4; ++round) {
    const auto opens = std::count(outside.begin(), outside.end(), '(');
    const auto closes = std::count(outside.begin(), outside.end(), ')');
    if (opens == 0 && closes == 0) break;
    s = std::string(static_cast<size_t>(closes), '(') + s + std::string(static_cast<size_t>(opens), ')');
    outside = outsideOf(s);
  }
  if (!s.empty() && s[0] != '"' && outside.find(',') != std::string::npos) s = '"' + s + '"';
  return s;
}

// Such an address needs SMTPUTF8 on the envelope, which this client does not speak.
const char kNotAscii[] =
    " (not sent: an address with letters outside ASCII needs SMTPUTF8, which Quorix does not speak)";

}  // namespace

void clsPluginFunctions::CleanEmailAddresses(const TStrings& params, TStrings& valid, TStrings& invalid) {
  valid.Clear();
  invalid.Clear();
  // Shift_JIS text has trail bytes that are no backslash.
  const int type = PluginPrefs ? PluginPrefs->CharConvType : 0;
  // Items: the mailboxes of each line, split at the commas and semicolons
  // outside quoted strings and comments; a group gives its members.
  TStringList items;
  for (const auto& line : params)
    for (const auto& piece : AddressListPieces(line, type))
      if (!piece.group) items.Add(line.substr(piece.begin, piece.end - piece.begin));
  clsMyRegExp re;
  re.SetSyntax(kAddressSyntax);
  re.Pattern = kAddressPattern;
  if (re.Compile() < 0) {
    invalid.Add("ERROR: CleanEmailAddresses: could not compile regular expression.");
    return;
  }
  for (const auto& raw : items) {
    const std::string trimmed = Trim(raw);
    if (trimmed.empty()) continue;
    // The address is looked for outside quoted strings and comments, which
    // are the name's or the comment's whatever they hold: there they are
    // blanks, which no address holds.
    const std::string item = WithTightAngleAddress(trimmed, type);
    const auto spans = QuotedAndCommentSpans(item, type);
    const std::string blanked = spans.empty() ? std::string() : BlankedOut(item, spans, ' ');
    const std::string& masked = spans.empty() ? item : blanked;
    re.SearchText = masked;
    re.Start = 0;
    re.Range = static_cast<int32_t>(masked.size());
    const int found = re.Search();
    if (found < 0 || re.Matches.Empty()) {
      invalid.Add(trimmed);
      continue;
    }
    std::string m = re.Matches[0];
    const size_t p = static_cast<size_t>(found);  // 0-based start of the match
    // The address is the one in the first angle brackets when there are
    // any, and it takes all they hold: a piece of it, or an address after
    // them, is none that the envelope could be sure of.
    size_t open, close;
    FindAngleAddress(masked, open, close);
    const size_t inside = close == std::string::npos ? item.size() : close;
    if (open != std::string::npos && p >= open && (p != open || p + m.size() < inside)) {
      invalid.Add(trimmed);
      continue;
    }
    if (HasHighByte(m)) {
      invalid.Add(trimmed + kNotAscii);
      continue;
    }
    std::string before, after;
    bool balanced = false;  // a side got a partner, or holds an escape
    auto side = [&](const std::string& typed) {
      std::string cleaned = CleanSide(*this, typed, type);
      balanced = balanced || cleaned != Trim(typed) || HasAnyOf(cleaned, "\\");
      return cleaned;
    };
    if (m.size() != item.size()) {
      if (p > 0) before = side(item.substr(0, p));
      if (p + m.size() < item.size()) after = side(item.substr(p + m.size()));
    }
    m = BalanceDelimiters(m, '<', '>');
    if ((!before.empty() || !after.empty()) && m[0] != '<') m = '<' + m + '>';
    std::string text;
    if (!before.empty()) text = before + " ";
    text += m;
    if (!after.empty()) text += " " + after;
    // A quote the name got, or an escape, may pair up otherwise in the text
    // than in the item: what is kept must be read as the same one mailbox,
    // its address in the first angle brackets outside quotes and comments.
    if (balanced) {
      const std::string kept = BlankedOut(text, QuotedAndCommentSpans(text, type), '\0');
      const size_t at = before.empty() ? 0 : before.size() + 1;
      if (kept.find('<') != at || kept.compare(at, m.size(), m) != 0 ||
          AddressListPieces(text, type).size() != 1) {
        invalid.Add(trimmed);
        continue;
      }
    }
    valid.Add(text);
  }
}

namespace {

struct RecipientTarget {
  const char* method;
  const char* name;  // in failures
  const char* done;  // "To Assigned:", "To Appended:"
  const char* cleared;
};

void AssignRecipients(clsPluginFunctions& f, const RecipientTarget& t, bool append,
                      clsPluginFunctions::Member which, const TStrings& params, TStrings& answer) {
  MethodTrace trace(t.method, answer);
  answer.Clear();
  if (f.Lacks(which, t.name, answer)) return;
  TStrings& list = *f.List(which);
  const std::string nothing = std::string("ERROR: ") + t.name + ": Nothing to append.";
  if (params.Empty()) {
    if (!append) list.Clear();
    answer.Add(append ? nothing : t.cleared);
    return;
  }
  if (!append) list.Clear();
  TStringList valid, invalid;
  f.CleanEmailAddresses(params, valid, invalid);
  if (valid.Empty() && invalid.Empty()) {
    answer.Add(append ? nothing : t.cleared);
  } else if (valid.Empty()) {
    answer.Add(std::string("ERROR: ") + t.name + ": No valid addresses found:");
    answer.AddStrings(invalid);
  } else {
    list.AddStrings(valid);
    answer.Add(t.done);
    answer.AddStrings(valid);
    if (!invalid.Empty()) {
      answer.Add("Invalid addresses:");
      answer.AddStrings(invalid);
    }
  }
}

}  // namespace

void clsPluginFunctions::DoToAssign(const TStrings& p, TStrings& a) {
  AssignRecipients(*this, {"DoToAssign", "ToAssign", "To Assigned:", "To Cleared."}, false, kTo, p, a);
}
void clsPluginFunctions::DoToAppend(const TStrings& p, TStrings& a) {
  AssignRecipients(*this, {"DoToAppend", "ToAppend", "To Appended:", ""}, true, kTo, p, a);
}
void clsPluginFunctions::DoCCAssign(const TStrings& p, TStrings& a) {
  AssignRecipients(*this, {"DoCCAssign", "CCAssign", "CC Assigned:", "CC Cleared."}, false, kCC, p, a);
}
void clsPluginFunctions::DoCCAppend(const TStrings& p, TStrings& a) {
  AssignRecipients(*this, {"DoCCAppend", "CCAppend", "CC Appended:", ""}, true, kCC, p, a);
}
void clsPluginFunctions::DoBCCAssign(const TStrings& p, TStrings& a) {
  AssignRecipients(*this, {"DoBCCAssign", "BCCAssign", "BCC Assigned:", "BCC Cleared."}, false, kBCC, p, a);
}
void clsPluginFunctions::DoBCCAppend(const TStrings& p, TStrings& a) {
  AssignRecipients(*this, {"DoBCCAppend", "BCCAppend", "BCC Appended:", ""}, true, kBCC, p, a);
}

void clsPluginFunctions::DoFromAssign(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoFromAssign", answer);
  std::string result = "From Cleared.";
  MsgFrom.clear();
  if (!params.Empty()) {
    TStringList valid, invalid;
    CleanEmailAddresses(params, valid, invalid);
    if (!valid.Empty()) {
      MsgFrom = valid[0];
      result = "From Assigned to " + MsgFrom;
    } else if (!invalid.Empty()) {
      result = "ERROR: FromAssign: Invalid email address: " + invalid[0];
    }
  }
  answer.Clear();
  answer.Add(result);
}
