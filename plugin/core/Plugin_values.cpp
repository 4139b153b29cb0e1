// The value and option functions: server, port, login, subject, priority,
// extra header lines, and the two that act on the whole message.
#include "Plugin_address.h"
#include "Plugin_functions.h"
#include "Plugin_globals.h"
#include "Plugin_prefs.h"
#include "SysUtils.h"

namespace {

// Shown in place of a password in every answer that reports one.
const char kMask[] = "[CENSORED]";
// A word's index plus one is its priority number, and kPriorityNames is indexed the same way, so
// "LOW" is 4 and answers "Low".
const char* const kPriorityWords[] = {"HIGHEST", "HIGH", "NORMAL", "LOW", "LOWEST"};
const char* const kPriorityNames[] = {"Highest", "High", "Normal", "Low", "Lowest"};
// A word's index is the stored auth type, from NONE as 0 to CRAM-MD5 as 3; kAuthNames keeps the
// same order.
const char* const kAuthWords[] = {"NONE", "PLAIN", "LOGIN", "CRAM-MD5"};
const char* const kAuthNames[] = {"None (off)", "Plain", "Login", "CRAM-MD5"};
// Matched against the upper-cased header name.
const char* const kReservedHeaders[] = {"TO", "FROM", "SUBJECT", "DATE", "MESSAGE-ID", "CC", "BCC"};

std::string FirstValue(const TStrings& params) { return params.Empty() ? std::string() : params[0]; }

// Expects an upper-cased, trimmed word; gives -1 when it is none of the four.
int AuthTypeOf(const std::string& word) {
  for (int i = 0; i < 4; ++i)
    if (word == kAuthWords[i]) return i;
  return -1;
}

// An optional sign and decimal digits.
bool ParseDecimal(const std::string& s, long long& value) {
  // A lone sign, an empty string or more than 18 digits fails, so std::stoll never sees a value it
  // cannot hold; "+3" gives 3.
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i >= s.size() || s.size() - i > 18) return false;
  for (size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return false;
  value = std::stoll(s);
  return true;
}

// One plain assign function: its trace name, the string field it sets, the answer prefix and
// cleared text, whether to trim, and whether to mask the value in the answer.
struct SimpleValue {
  const char* method;
  std::string clsPluginFunctions::*field;
  const char* set;
  const char* cleared;
  bool trim;
  bool secret;
};

// An empty value clears the field and answers with the cleared text; otherwise the answer is the
// prefix and the value, or the mask for a secret.
void AssignValue(clsPluginFunctions& f, const SimpleValue& v, const TStrings& params, TStrings& answer) {
  MethodTrace trace(v.method, answer);
  answer.Clear();
  std::string value = FirstValue(params);
  if (v.trim) value = Trim(value);
  f.*v.field = value;
  answer.Add(value.empty() ? std::string(v.cleared) : v.set + (v.secret ? std::string(kMask) : value));
}

}  // namespace

void clsPluginFunctions::DoHostAssign(const TStrings& p, TStrings& a) {
  AssignValue(*this,
              {"DoHostAssign", &clsPluginFunctions::MsgHost, "Host set to ", "Host cleared.", false, false},
              p, a);
}
// Only the port is trimmed; host, username, password and subject keep any surrounding spaces.
void clsPluginFunctions::DoPortAssign(const TStrings& p, TStrings& a) {
  AssignValue(*this,
              {"DoPortAssign", &clsPluginFunctions::MsgPort, "Port set to ", "Port cleared.", true, false}, p,
              a);
}
void clsPluginFunctions::DoUsernameAssign(const TStrings& p, TStrings& a) {
  AssignValue(*this,
              {"DoUsernameAssign", &clsPluginFunctions::MsgUsername, "Username set to ", "Username Cleared.",
               false, false},
              p, a);
}
void clsPluginFunctions::DoPasswordAssign(const TStrings& p, TStrings& a) {
  AssignValue(*this,
              {"DoPasswordAssign", &clsPluginFunctions::MsgPassword, "Password set to ", "Password Cleared.",
               false, true},
              p, a);
}
void clsPluginFunctions::DoSubjectAssign(const TStrings& p, TStrings& a) {
  AssignValue(*this,
              {"DoSubjectAssign", &clsPluginFunctions::MsgSubject, "Subject set to ", "Subject Cleared.",
               false, false},
              p, a);
}

void clsPluginFunctions::DoSubjectAppend(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoSubjectAppend", answer);
  answer.Clear();
  const std::string value = FirstValue(params);
  // An empty subject is first filled from the settings' subject, so the append extends what would
  // be sent.
  if (MsgSubject.empty() && PluginPrefs) MsgSubject = PluginPrefs->Subject;
  MsgSubject += value;
  answer.Add("Subject set to " + MsgSubject);
}

void clsPluginFunctions::DoAuthTypeAssign(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoAuthTypeAssign", answer);
  answer.Clear();
  const std::string word = AnsiUpperCase(Trim(FirstValue(params)));
  if (word.empty()) {
    // With no parameter the current type is reported and nothing changes; a stored value outside 0
    // to 3 reports as None.
    int t = MsgAuthType >= 0 && MsgAuthType <= 3 ? MsgAuthType : 0;
    answer.Add(std::string("Authentication Type is set to ") + kAuthNames[t] + ".");
    return;
  }
  int t = AuthTypeOf(word);
  if (t < 0) {
    answer.Add(
        "ERROR: AuthTypeAssign: Unrecognized Authentication Type; please use \"None\", \"Plain\", \"Login\", "
        "or "
        "\"CRAM-MD5\".");
    return;
  }
  MsgAuthType = t;
  answer.Add(std::string("Authentication Type set to ") + kAuthNames[t] + ".");
}

void clsPluginFunctions::DoPriorityAssign(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoPriorityAssign", answer);
  answer.Clear();
  const std::string value = Trim(FirstValue(params));
  if (value.empty()) {
    // -1 is unset; DoSend then falls back to the settings' priority.
    MsgPriority = -1;
    answer.Add("Priority Cleared.");
    return;
  }
  if (DebugMode > 0) DebugLog("String was not empty");
  const std::string word = AnsiUpperCase(value);
  int priority = 0;
  for (int i = 0; i < 5; ++i)
    if (word == kPriorityWords[i]) priority = i + 1;
  // Words are tried first, then a whole number from 1 to 5: "3" gives Normal, while "6" or "3.0"
  // is refused.
  if (priority == 0) {
    if (DebugMode > 0) DebugLog("String was not a word");
    long long n = 0;
    if (!ParseDecimal(value, n) || n < 1 || n > 5) {
      answer.Add(
          "ERROR: PriorityAssign: Priority must be assigned a number between 1 and 5, or one of the five "
          "following "
          "words: Highest, High, Normal, Low, or Lowest");
      return;
    }
    priority = static_cast<int>(n);
  }
  MsgPriority = priority;
  answer.Add(std::string("Priority set to: ") + kPriorityNames[priority - 1]);
}

void clsPluginFunctions::DoEmailHeaderAppend(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoEmailHeaderAppend", answer);
  answer.Clear();
  if (Lacks(kExtraHeaders, "EmailHeaderAppend", answer)) return;
  if (params.Empty()) {
    answer.Add("ERROR: EmailHeaderAppend: Nothing to Append.");
    return;
  }
  answer.Add("Email Headers Added:");
  for (int i = 0; i < params.Count(); ++i) {
    const std::string name = params.Names(i);
    // A line with no name before '=' is skipped without an answer line.
    if (name.empty()) continue;
    if (name.find(' ') != std::string::npos) {
      answer.Add(
          "ERROR: EmailHeaderAppend: Email Headers cannot have spaces left of the equals character: \"" +
          name + "\"");
      // A bad line adds its own error and the rest are still processed, so one answer can mix
      // errors and accepted lines.
      continue;
    }
    bool reserved = false;
    for (const char* r : kReservedHeaders) reserved = reserved || AnsiUpperCase(name) == r;
    if (reserved) {
      answer.Add(
          "ERROR: EmailHeaderAppend: You cannot change any of the following headers with this function: To, "
          "From, "
          "Subject, Date, Message-ID, CC, BCC");
      continue;
    }
    // An address line goes into the header mailbox by mailbox: each item
    // must be one the envelope could carry.
    const std::string value = params.ValueFromIndex(i);
    const std::string fault = AddressLineFault(name, value);
    if (!fault.empty()) {
      answer.Add("ERROR: EmailHeaderAppend: Invalid address in \"" + params[i] + "\": " + fault);
      continue;
    }
    // A name already present has its line replaced, or removed when the new value is empty; a new
    // name is appended, even with an empty value.
    const int at = MsgExtraHeaders->IndexOfName(name);
    if (at < 0)
      MsgExtraHeaders->Add(params[i]);
    else if (value.empty())
      MsgExtraHeaders->Delete(at);
    else
      (*MsgExtraHeaders)[at] = params[i];
    answer.Add(params[i]);
  }
}

// What "SMTP-AssignAll" can set: recipients, sender, header and footer
// lines, subject, server and login.
constexpr unsigned kAssignableLists = clsPluginFunctions::kTo | clsPluginFunctions::kCC |
                                      clsPluginFunctions::kBCC | clsPluginFunctions::kHeader |
                                      clsPluginFunctions::kFooter;
// Resets exactly what AssignAll can set, along with the 8-bit flags of the header and footer.
static void ClearAssignable(clsPluginFunctions& f) {
  f.MsgTo->Clear();
  f.MsgCC->Clear();
  f.MsgBCC->Clear();
  f.MsgHeader->Clear();
  f.Header8Bit = false;
  f.MsgFooter->Clear();
  f.Footer8Bit = false;
  f.MsgFrom.clear();
  f.MsgSubject.clear();
  f.MsgHost.clear();
  f.MsgPort.clear();
  f.MsgAuthType = 0;
  f.MsgUsername.clear();
  f.MsgPassword.clear();
}

void clsPluginFunctions::DoClearAll(TStrings& answer) {
  MethodTrace trace("DoClearAll", answer);
  answer.Clear();
  // Needs every list, since it clears them all.
  if (Lacks(kLists, "ClearAll", answer)) return;
  ClearAssignable(*this);
  MsgExtraHeaders->Clear();
  MsgBody->Clear();
  Body8Bit = false;
  MsgHTMLHeader->Clear();
  MsgHTMLFooter->Clear();
  MsgHTMLBody->Clear();
  MsgAttachments->Clear();
  MsgHTMLImages->Clear();
  answer.Add("All Cleared.");
}

// Clears the assignable fields first, so the parameters replace the earlier values rather than add
// to them.
void clsPluginFunctions::DoAssignAll(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoAssignAll", answer);
  answer.Clear();
  // Without a parameter it clears everything.
  if (Lacks(params.Empty() ? kLists : kAssignableLists, "AssignAll", answer)) return;
  ClearAssignable(*this);
  if (params.Empty()) {
    DoClearAll(answer);
    return;
  }
  answer.Add("All Assigned:");
  TStringList pieces, input, valid, invalid;
  // Runs one value through CleanEmailAddresses into the shared valid and invalid lists and is true
  // when valid holds anything afterwards; invalid addresses get no answer line.
  auto addresses = [&](const std::string& value) {
    input.Clear();
    input.Add(value);
    CleanEmailAddresses(input, valid, invalid);
    return !valid.Empty();
  };
  auto recipients = [&](const std::string& value, TStrings& list, const char* label) {
    if (!addresses(value)) return;
    list.AddStrings(valid);
    answer.Add(label);
    answer.AddStrings(valid);
  };
  // Across lines, recipients, header and footer lines accumulate, while a later line's single
  // value replaces an earlier one.
  for (const auto& line : params) {
    SplitString(line, '|', pieces, false, false);
    auto value = [&](const char* key) { return pieces.Values(key); };
    std::string v;
    if (!(v = value("TO")).empty()) recipients(v, *MsgTo, "To:");
    // Only the first valid address becomes From.
    if (!(v = value("FROM")).empty() && addresses(v)) {
      MsgFrom = valid[0];
      answer.Add("From: " + MsgFrom);
    }
    if (!(v = value("SUBJECT")).empty()) {
      MsgSubject = v;
      answer.Add("Subject: " + v);
    }
    if (!(v = value("HOST")).empty()) {
      MsgHost = v;
      answer.Add("Host: " + v);
    }
    if (!(v = value("PORT")).empty()) {
      MsgPort = v;
      answer.Add("Port: " + v);
    }
    if (!(v = value("AUTHTYPE")).empty()) {
      // An unknown auth word is skipped without an answer line.
      int t = AuthTypeOf(AnsiUpperCase(Trim(v)));
      if (t >= 0) {
        MsgAuthType = t;
        answer.Add(std::string("AuthType: ") + kAuthNames[t]);
      }
    }
    if (!(v = value("USERNAME")).empty()) {
      MsgUsername = v;
      answer.Add("Username: " + v);
    }
    if (!(v = value("PASSWORD")).empty()) {
      MsgPassword = v;
      answer.Add(std::string("Password: ") + kMask);
    }
    if (!(v = value("CC")).empty()) recipients(v, *MsgCC, "CC:");
    if (!(v = value("BCC")).empty()) recipients(v, *MsgBCC, "BCC:");
    if (!(v = value("HEADER")).empty()) {
      MsgHeader->Add(v);
      answer.Add("Header: " + v);
    }
    if (!(v = value("FOOTER")).empty()) {
      MsgFooter->Add(v);
      answer.Add("Footer: " + v);
    }
  }
}

// Always answers with an error and changes nothing.
void clsPluginFunctions::DoFromNameAssign(const TStrings&, TStrings& answer) {
  MethodTrace trace("DoFromNameAssign", answer);
  answer.Clear();
  answer.Add(
      "ERROR: FromNameAssign: This function is no longer supported.  Please use FromAssign with a \"full\" "
      "email "
      "address like \"Jo Smith <jo.smith@example.com>\".");
}
