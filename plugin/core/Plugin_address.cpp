// Address cleaning: items split at unquoted commas, checked against the
// address pattern and rewritten into the address text form, and the seven
// functions that set the recipients and the sender.
#include "Plugin_address.h"

#include <algorithm>

#include "Plugin_functions.h"
#include "Plugin_globals.h"
#include "Plugin_regexp.h"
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

// A display name or comment: balanced quotes and parentheses, and quoted
// when it holds a comma.
std::string CleanSide(clsPluginFunctions& f, const std::string& side) {
  std::string s = f.BalanceDelimiters(side, '"', '"');
  s = f.BalanceDelimiters(s, '(', ')');
  if (!s.empty() && s.find(',') != std::string::npos && s[0] != '"') s = '"' + s + '"';
  return s;
}

}  // namespace

void clsPluginFunctions::CleanEmailAddresses(const TStrings& params, TStrings& valid, TStrings& invalid) {
  valid.Clear();
  invalid.Clear();
  TStringList items;
  TStringList pieces;
  for (const auto& line : params) {
    if (line.find(',') != std::string::npos) {
      SplitString(line, ',', pieces, true, false);
      items.AddStrings(pieces);
    } else {
      items.Add(line);
    }
  }
  clsMyRegExp re;
  re.SetSyntax(kAddressSyntax);
  re.Pattern = kAddressPattern;
  if (re.Compile() < 0) {
    invalid.Add("ERROR: CleanEmailAddresses: could not compile regular expression.");
    return;
  }
  for (const auto& raw : items) {
    const std::string item = Trim(raw);
    if (item.empty()) continue;
    re.SearchText = item;
    re.Start = 0;
    re.Range = static_cast<int32_t>(item.size());
    const int found = re.Search();
    if (found < 0 || re.Matches.Empty()) {
      invalid.Add(item);
      continue;
    }
    std::string m = re.Matches[0];
    const size_t p = static_cast<size_t>(found);  // 0-based start of the match
    std::string before, after;
    if (m.size() != item.size()) {
      if (p > 0) before = CleanSide(*this, item.substr(0, p));
      if (p + m.size() < item.size()) after = CleanSide(*this, item.substr(p + m.size()));
    }
    m = BalanceDelimiters(m, '<', '>');
    if ((!before.empty() || !after.empty()) && m[0] != '<') m = '<' + m + '>';
    std::string text;
    if (!before.empty()) text = before + " ";
    text += m;
    if (!after.empty()) text += " " + after;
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
