// Address cleaning: each entry read once into its items, the address of
// each judged by the address pattern and the mailbox written back by the one
// writer, and the seven functions that set the recipients and the sender.
#include "Plugin_address.h"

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

namespace {

// Such an address needs SMTPUTF8 on the envelope, which this client does not speak.
const char kNotAscii[] =
    " (not sent: an address with letters outside ASCII needs SMTPUTF8, which Quorix does not speak)";

}  // namespace

void clsPluginFunctions::CleanEmailAddresses(const TStrings& params, TStrings& valid, TStrings& invalid) {
  valid.Clear();
  invalid.Clear();
  // Shift_JIS text has trail bytes that are no "@" and no backslash.
  const int type = PluginPrefs ? PluginPrefs->CharConvType : 0;
  clsMyRegExp re;
  re.SetSyntax(kAddressSyntax);
  re.Pattern = kAddressPattern;
  if (re.Compile() < 0) {
    invalid.Add("ERROR: CleanEmailAddresses: could not compile regular expression.");
    return;
  }
  for (const auto& line : params) {
    ReadAddressList(line, type, [&](AddressItem& item) {
      if (item.kind == AddressItem::kEmpty || item.kind == AddressItem::kGroup) return true;
      auto typed = [&] { return line.substr(item.begin, item.end - item.begin); };
      if (item.kind == AddressItem::kRefused) {
        invalid.Add(typed().append(item.reason));
        return true;
      }
      // The pattern judges the address the reading found, all of it (lent
      // to it, not copied: it may be as long as the entry).
      std::string& address = item.mailbox.address;
      re.SearchText.swap(address);
      re.Start = 0;
      re.Range = static_cast<int32_t>(re.SearchText.size());
      const bool matches =
          re.Search() == 0 && !re.Matches.Empty() && re.Matches[0].size() == re.SearchText.size();
      re.SearchText.swap(address);
      if (!matches) {
        invalid.Add(typed());
      } else if (HasHighByte(address)) {
        invalid.Add(typed().append(kNotAscii));
      } else {
        valid.Add(WriteMailbox(item.mailbox, type));
      }
      return true;
    });
  }
}

namespace {

// The cleaner on one entry.
void CleanEntry(clsPluginFunctions& f, const std::string& entry, TStrings& valid, TStrings& invalid) {
  TStringList params;
  params.Add(entry);
  f.CleanEmailAddresses(params, valid, invalid);
}

}  // namespace

std::string clsPluginFunctions::AddressLineFault(const std::string& name, const std::string& value) {
  if (!IsAddressField(name) || value.empty()) return std::string();
  TStringList valid, invalid;
  CleanEntry(*this, value, valid, invalid);
  return invalid.Empty() ? std::string() : invalid[0];
}

// The sender as "SMTP-FromAssign" keeps it, also when it comes from the
// setting: its first accepted item. When there is none, the entry as it
// stands, `refused`, for the wrapper's check to name before MAIL FROM.
std::string clsPluginFunctions::Sender(const std::string& entry, bool& refused) {
  TStringList valid, invalid;
  CleanEntry(*this, entry, valid, invalid);
  refused = valid.Empty();
  return refused ? entry : valid[0];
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
