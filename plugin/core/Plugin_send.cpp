// The send, connect and disconnect functions: the message resolved against
// the settings, handed to the mail session driver, and cleared after a
// successful send as the Clears2 setting says.
#include "Dialogs.h"
#include "Plugin_address.h"
#include "Plugin_functions.h"
#include "Plugin_globals.h"
#include "Plugin_prefs.h"
#include "Smtp_wrapper.h"
#include "SysUtils.h"

namespace {

// Name=value options of the first parameter line; on when the value starts with Y.
class SendOptions {
 public:
  // Only the first parameter line is read; it is trimmed and split at commas into name=value
  // pieces, e.g. "Dialog=Yes,Transcript=no".
  explicit SendOptions(const TStrings& params) {
    SplitString(Trim(params.Empty() ? std::string() : params[0]), ',', pieces_, false, true);
  }
  bool On(const char* name) const {
    const std::string value = UpperCase(Trim(pieces_.Values(name)));
    // Case does not matter: "yes", "Y" and "YES" all count as on, and an absent or empty value is
    // off.
    return !value.empty() && value[0] == 'Y';
  }

 private:
  TStringList pieces_;
};

// The message's own value wins unless it is empty; the result refers to one of the arguments, so
// callers copy it before either changes.
const std::string& Pick(const std::string& message, const std::string& setting) {
  return message.empty() ? setting : message;
}

const TStrings* PickList(const TStrings* message, const TStrings* setting) {
  // A null or empty message list falls back to the setting's list, which may itself be null.
  return message && message->Count() > 0 ? message : setting;
}

void Trace(const char* text) {
  if (DebugMode > 0) DebugLog(text);
}

}  // namespace

// Resolves every message value against the settings, checks the required ones, loads them into the
// wrapper and sends; this call opens and closes a session only when none is open already. The
// options are read before answer is cleared, and each failed check adds one ERROR line and
// returns.
void clsPluginFunctions::DoSend(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoSend", answer);
  const SendOptions options(params);
  const bool dialog = options.On("DIALOG"), transcript = options.On("TRANSCRIPT");
  answer.Clear();
  if (Lacks(kWrapper | kLists | kSettings, "Send", answer)) return;
  // Lives as long as the function object: the wrapper's references to it
  // never dangle.
  static TStringList placeholder;
  // Holds the transcript as it stood before the send, so the answer shows those lines followed by
  // the ones left after the send.
  TStringList transcriptCopy;
  clsPluginPrefs& prefs = *PluginPrefs;

  // Host, port, login and From are trimmed after the pick; the subject is used as it is.
  const std::string host = Trim(Pick(MsgHost, prefs.Host));
  const std::string port = Trim(Pick(MsgPort, prefs.Port));
  const int authType = MsgAuthType != 0 ? MsgAuthType : prefs.AuthType;
  const std::string username = Trim(Pick(MsgUsername, prefs.Username));
  const std::string password = Trim(Pick(MsgPassword, prefs.Password));
  const std::string from = Trim(Pick(MsgFrom, prefs.From));
  const std::string subject = Pick(MsgSubject, prefs.Subject);
  bool senderRefused = false;
  const std::string sender = Sender(from, senderRefused);
  // Decides whether this call owns the session: it connects below and disconnects afterwards only
  // when true.
  const bool connectHere = !Wrapper->IsConnected();

  if (host.empty()) {
    answer.Add("ERROR: Send: Missing Host");
    return;
  }
  if (from.empty()) {
    answer.Add("ERROR: Send: Missing From");
    return;
  }
  // Any one of To, CC or BCC is enough.
  if (MsgTo->Empty() && MsgCC->Empty() && MsgBCC->Empty()) {
    answer.Add("ERROR: Send: Missing Recipients");
    return;
  }
  if (MsgBody->Empty() && MsgHTMLBody->Empty()) {
    answer.Add("ERROR: Send: Missing Body");
    return;
  }
  // The setting's address lines are not checked when they are saved.
  if (prefs.EHead2)
    for (int i = 0; i < prefs.EHead2->Count(); ++i) {
      const std::string fault = AddressLineFault(prefs.EHead2->Names(i), prefs.EHead2->ValueFromIndex(i));
      if (!fault.empty()) {
        answer.Add("ERROR: Send: Invalid address in the EHead2 line \"" + (*prefs.EHead2)[i] +
                   "\": " + fault);
        return;
      }
    }

  SMTPWrapper& w = *Wrapper;
  Trace("Found Host, From, and To");
  Trace("Setting Host");
  w.strHost = host;
  Trace("Setting Port");
  w.strPort = port;
  Trace("Setting AuthType");
  w.intAuthType = authType;
  Trace("Setting Username");
  w.strUsername = username;
  Trace("Setting Password");
  w.strPassword = password;
  Trace("Setting From");
  w.strFrom = sender;
  w.blnSenderRefused = senderRefused;
  Trace("Setting Subject");
  w.strSubject = subject;
  Trace("Assigning Tos");
  w.lstTo = MsgTo.get();
  Trace("Assigning CCs");
  w.lstCC = MsgCC.get();
  Trace("Assigning BCCs");
  w.lstBCC = MsgBCC.get();
  Trace("Assigning Priority");
  // -1 leaves the priority unset: a message value of 1 or more wins, else a setting above 0, else
  // -1; a message value of 0 or -1 defers to the setting.
  w.intPriority = -1;
  if (MsgPriority >= 1)
    w.intPriority = MsgPriority;
  else if (prefs.Priority > 0)
    w.intPriority = prefs.Priority;
  if (!MsgBody->Empty()) {
    // The text body goes quoted-printable when the body, header or footer was marked 8-bit.
    w.blnQuotedPrintable = Body8Bit || Header8Bit || Footer8Bit;
    Trace("Assigning Body");
    w.lstTextBody = MsgBody.get();
    Trace("Assigning Header");
    w.lstTextHeader = PickList(MsgHeader.get(), prefs.Header.get());
    Trace("Assigning Footer");
    w.lstTextFooter = PickList(MsgFooter.get(), prefs.Footer.get());
  } else {
    Trace("Assiging Empty Text Body");
    // A missing part gets the shared empty list rather than a null pointer.
    w.lstTextBody = w.lstTextHeader = w.lstTextFooter = &placeholder;
  }
  if (!MsgHTMLBody->Empty()) {
    Trace("Assigning HTML Body");
    w.lstHTMLBody = MsgHTMLBody.get();
    Trace("Assigning HTML Header");
    w.lstHTMLHeader = PickList(MsgHTMLHeader.get(), prefs.HTMLHeader.get());
    Trace("Assigning HTML Footer");
    w.lstHTMLFooter = PickList(MsgHTMLFooter.get(), prefs.HTMLFooter.get());
  } else {
    Trace("Assigning Empty HTML Body");
    w.lstHTMLBody = w.lstHTMLHeader = w.lstHTMLFooter = &placeholder;
  }
  Trace("Assigning Attachments");
  w.lstAttachments = MsgAttachments.get();
  w.lstDefaultAttachments = prefs.Attach2.get();
  Trace("Assigning Inline Attachments");
  w.lstHTMLImages = MsgHTMLImages.get();
  w.lstDefaultHTMLImages = prefs.InlineAttach2.get();
  Trace("Assiging Extra Headers");
  w.lstEmailHeaders->Clear();
  // The settings' extra header lines come first, then the message's own.
  if (prefs.EHead2 && prefs.EHead2->Count() > 0) w.lstEmailHeaders->AddStrings(*prefs.EHead2);
  if (MsgExtraHeaders->Count() > 0) w.lstEmailHeaders->AddStrings(*MsgExtraHeaders);
  Trace("Setting Timeout");
  w.intTimeout = prefs.Timeout;
  Trace("Setting LineBreak");
  w.intLineBreak = prefs.LineBreak;
  w.blnOwnSession = connectHere;

  // Cleared first so that, when an open session is reused and no connect runs, no earlier error is
  // taken for this call's result.
  LastResult.clear();
  if (connectHere) {
    Trace("About to connect");
    LastResult = w.Connect();
  }
  if (IsError(LastResult)) {
    answer.Add(LastResult);
  } else {
    if (transcript) transcriptCopy.AddStrings(*w.lstTranscript);
    Trace("About to Send");
    LastResult = w.SendOneMessage();
    if (IsError(LastResult)) {
      answer.Add(LastResult);
      // Refused recipients leave the session open for the next send; one
      // that this call opened, it closes. The refusal stays the answer.
      if (connectHere && w.IsConnected()) {
        Trace("About to Disconnect");
        w.Disconnect();
      }
    } else {
      answer.Add("Email Sent Successfully.");
      if (prefs.PopupSent || dialog) ShowMessage("Email Sent Successfully.");
      // Clearing happens only after a successful send, so a failed one leaves the message ready to
      // try again.
      ClearAfterSend();
      if (connectHere) {
        Trace("About to Disconnect");
        // The server has taken the message: trouble at QUIT must not make
        // the caller send it again. It shows in the transcript and the log.
        LastResult = w.Disconnect();
      }
    }
  }
  if (transcript) {
    answer.Add("Transcript:");
    answer.AddStrings(transcriptCopy);
    answer.AddStrings(*w.lstTranscript);
  }
}

// Unlike DoSend, the picked values are not trimmed and no recipients or body are needed; an open
// session is refused rather than reused.
void clsPluginFunctions::DoConnect(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoConnect", answer);
  const bool transcript = SendOptions(params).On("TRANSCRIPT");
  answer.Clear();
  if (Lacks(kWrapper | kSettings, "Connect", answer)) return;
  clsPluginPrefs& prefs = *PluginPrefs;
  const std::string host = Pick(MsgHost, prefs.Host);
  const std::string port = Pick(MsgPort, prefs.Port);
  const std::string from = Pick(MsgFrom, prefs.From);
  const int authType = MsgAuthType != 0 ? MsgAuthType : prefs.AuthType;
  const std::string username = Pick(MsgUsername, prefs.Username);
  const std::string password = Pick(MsgPassword, prefs.Password);
  SMTPWrapper& w = *Wrapper;
  if (w.IsConnected()) {
    answer.Add("ERROR: Connect: Already connected.");
    return;
  }
  if (host.empty()) {
    answer.Add("ERROR: Connect: Missing Host");
    return;
  }
  if (from.empty()) {
    answer.Add("ERROR: Connect: Missing From");
    return;
  }
  Trace("Setting Host");
  w.strHost = host;
  Trace("Setting Port");
  w.strPort = port;
  Trace("Setting From");
  bool senderRefused = false;
  w.strFrom = Sender(from, senderRefused);
  w.blnSenderRefused = senderRefused;
  Trace("Setting AuthType");
  w.intAuthType = authType;
  Trace("Setting Username");
  w.strUsername = username;
  Trace("Setting Password");
  w.strPassword = password;
  Trace("Setting Timeout");
  w.intTimeout = prefs.Timeout;

  LastResult.clear();
  Trace("About to Connect");
  LastResult = w.Connect();
  // An empty result from Connect means success.
  answer.Add(LastResult.empty() ? "Connected to " + host : LastResult);
  if (transcript) {
    answer.Add("Transcript:");
    answer.AddStrings(*w.lstTranscript);
  }
}

void clsPluginFunctions::DoDisconnect(TStrings& answer) {
  MethodTrace trace("DoDisconnect", answer);
  answer.Clear();
  if (Lacks(kWrapper | kSettings, "Disconnect", answer)) return;
  const std::string host = Pick(MsgHost, PluginPrefs->Host);
  LastResult.clear();
  Trace("About to disconnect.");
  LastResult = Wrapper->Disconnect();
  answer.Add(LastResult.empty() ? "Disconnected from " + host : LastResult);
}

// Each character of Clears2 is a switch: a '1' at position n (counting from 1) clears field n, and
// only the first 20 characters are read. Example: "1001" clears To and Subject and keeps From.
void clsPluginFunctions::ClearAfterSend() {
  if (Missing(kLists | kSettings)) return;
  const std::string& clears = PluginPrefs->Clears2;
  for (size_t i = 0; i < clears.size() && i < 20; ++i) {
    if (clears[i] != '1') continue;
    switch (i + 1) {
      case 1: MsgTo->Clear(); break;
      case 2: MsgFrom.clear(); break;
      case 4: MsgSubject.clear(); break;
      case 5: MsgCC->Clear(); break;
      case 6: MsgBCC->Clear(); break;
      case 7:
        MsgBody->Clear();
        Body8Bit = false;
        break;
      case 8:
        MsgHeader->Clear();
        Header8Bit = false;
        break;
      case 9:
        MsgFooter->Clear();
        Footer8Bit = false;
        break;
      case 10: MsgAttachments->Clear(); break;
      case 11: MsgExtraHeaders->Clear(); break;
      case 12: MsgHTMLBody->Clear(); break;
      case 13: MsgHTMLHeader->Clear(); break;
      case 14: MsgHTMLFooter->Clear(); break;
      case 15: MsgHTMLImages->Clear(); break;
      // Priority goes to 0, which DoSend treats like unset.
      case 16: MsgPriority = 0; break;
      case 17: MsgPort.clear(); break;
      case 18: MsgAuthType = 0; break;
      case 19: MsgUsername.clear(); break;
      case 20: MsgPassword.clear(); break;
      default: break;  // position 3: the host stays
    }
  }
}
