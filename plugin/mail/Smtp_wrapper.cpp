#include "Smtp_wrapper.h"

#include <windows.h>

#include <algorithm>

#include "ExtCtrls.h"
#include "Forms.h"

namespace {

const char kSendPrefix[] = "ERROR: Send: ";
const char kNoAnswer[] = "ERROR: Send: Server did not answer.";

}  // namespace

SMTPWrapper::SMTPWrapper() {
  ZoneBias = LocalZoneBias;
  OnStatus = [this](const std::string& text, int percent) {
    if (dlgStatus) dlgStatus->SetStatus(text, percent);
  };

  objSmtpCli = new TSmtpCli(Application);
  objSmtpCli->OnRequestDone = [this](TObject* s, TSmtpRequest r, uint16_t e) { SmtpRequestDone(s, r, e); };
  objSmtpCli->OnDisplay = [this](TObject* s, const std::string& m) { SmtpDisplay(s, m); };
  objSmtpCli->OnProcessHeader = [this](TObject* s, TStrings* h) { SmtpProcessHeader(s, h); };
  objSmtpCli->OnGetData = [this](TObject* s, int n, char* line, int max, bool& more) {
    try {
      SmtpGetData(s, n, line, max, more);
    } catch (const std::exception& e) {
      // The client ends the data here; the send must not count as a success.
      strDataError = e.what();
      throw;
    }
  };

  tmrConnectTimeout = new TTimer(Application);
  tmrConnectTimeout->SetEnabled(false);
  tmrConnectTimeout->SetInterval(30000);
  tmrConnectTimeout->OnTimer = [this](TObject* s) { ConnectTimeout(s); };
  blnQuotedPrintable = true;
}

SMTPWrapper::~SMTPWrapper() {
  delete dlgStatus;
  dlgStatus = nullptr;
  // The client and the timer outlive this object: nothing of theirs may
  // call back into it any more.
  tmrConnectTimeout->SetEnabled(false);
  tmrConnectTimeout->OnTimer = nullptr;
  objSmtpCli->OnRequestDone = nullptr;
  objSmtpCli->OnDisplay = nullptr;
  objSmtpCli->OnProcessHeader = nullptr;
  objSmtpCli->OnGetData = nullptr;
}

void SMTPWrapper::Log(const std::string& text) const {
  if (OnDebugLog) OnDebugLog(text);
}

std::string SMTPWrapper::MissingFile() const {
  for (const TStrings* list : {lstDefaultAttachments, lstAttachments, lstDefaultHTMLImages, lstHTMLImages}) {
    if (!list) continue;
    for (const auto& path : *list) {
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
    }
  }
  return std::string();
}

std::string SMTPWrapper::EnvelopeAddress(const std::string& entry) const {
  return StripAngles(entry, CharConvType ? CharConvType() : 0);
}

std::string SMTPWrapper::EnvelopeFault() const {
  std::string fault;
  // `refused`: the cleaner kept none of the entry, for other reasons than
  // letters outside ASCII too; then it names no address.
  auto check = [&](const char* field, const std::string& entry, bool refused) {
    if (!fault.empty()) return;
    std::string address = EnvelopeAddress(entry);
    if (refused && !HasHighByte(address)) address.clear();
    if (address.empty())
      fault = std::string("No address in the ") + field + " entry \"" + entry + "\"";
    else if (HasHighByte(address))
      fault = std::string("The address of the ") + field + " entry \"" + entry +
              "\" holds letters outside ASCII, which need SMTPUTF8 (not spoken here)";
  };
  check("From", strFrom, blnSenderRefused);
  const std::pair<const char*, const TStrings*> lists[] = {{"To", lstTo}, {"CC", lstCC}, {"BCC", lstBCC}};
  for (const auto& list : lists)
    if (list.second)
      for (const auto& line : *list.second) check(list.first, line, false);
  return fault;
}

bool SMTPWrapper::IsConnected() const { return objSmtpCli->Connected(); }

void SMTPWrapper::SmtpRequestDone(TObject*, TSmtpRequest RqType, uint16_t Error) {
  tmrConnectTimeout->SetEnabled(false);
  const auto& refusals = objSmtpCli->RcptRefusals();
  if (Error != 0 && RqType == smtpRcptTo && !refusals.empty() && objSmtpCli->Connected()) {
    // Refused recipients leave the session sound: the send resets the
    // transaction, or quits when the session was opened for it alone.
    strLastError = kSendPrefix;
    for (size_t i = 0; i < refusals.size(); ++i) strLastError += (i ? "\r" : "") + refusals[i];
  } else if (Error != 0) {
    const std::string& reason = objSmtpCli->ErrorMessage();
    strLastError = kSendPrefix + (reason.empty() ? "SMTP error " + IntToStr(Error) : reason);
    try {
      // A failed QUIT is not answered with another: the client has closed
      // after its reply, or the wait for it was given up.
      if (objSmtpCli->Connected() && RqType != smtpQuit)
        objSmtpCli->Quit();
      else
        objSmtpCli->Abort();
    } catch (const std::exception&) {
      objSmtpCli->Abort();
    }
  }
  blnBusy = false;
}

// Every line of the body is displayed too, a large attachment's as well:
// only what is kept is looked at.
void SMTPWrapper::SmtpDisplay(TObject*, const std::string& Msg) {
  if (!blnSuppressTranscript) AddToTranscript(Msg);
}

void SMTPWrapper::ConnectTimeout(TObject*) {
  tmrConnectTimeout->SetEnabled(false);
  if (!strLastError.empty()) return;
  objSmtpCli->Abort();
  strLastError = "ERROR: Send: Could not connect: Connection timed out.";
  blnBusy = false;
}

uint32_t SMTPWrapper::ReplyBoundMs() const {
  return static_cast<uint32_t>(std::max(intRequestTimeout, intTimeout)) * 1000u;
}

namespace {

// What the system's socket buffer holds when the final "." goes out is
// still on its way: a large message on a slow line drains for minutes after
// the last write. The reply to "." therefore also gets the time the data
// needs at this rate, up to RFC 5321's ten minutes for that reply.
constexpr uint32_t kSlowLineBytesPerSecond = 4000;
constexpr uint32_t kDataReplyBoundMs = 10 * 60 * 1000;

DWORD TimeLeft(DWORD since, uint32_t bound) {
  const DWORD waited = GetTickCount() - since;
  return waited >= bound ? 0 : bound - waited;
}

}  // namespace

uint32_t SMTPWrapper::WaitBoundMs() const {
  const uint32_t bound = ReplyBoundMs();
  if (objSmtpCli->RequestType() != smtpData || objSmtpCli->State() != smtpWaitingResponse ||
      objSmtpCli->UnsentBytes() > 0)
    return bound;
  const uint64_t drain = objSmtpCli->DataBytes() * uint64_t{1000} / kSlowLineBytesPerSecond;
  if (drain == 0) return bound;  // the reply to DATA itself
  return std::max(bound, static_cast<uint32_t>(std::min<uint64_t>(bound + drain, kDataReplyBoundMs)));
}

// The opening has its own timer. Every later wait is bounded from the
// moment its command was sent (continuation lines do not extend it), and
// while the message data goes out, by the time since the socket last took
// some: a large attachment on a slow line is not cut while data flows.
void SMTPWrapper::WaitWhileBusy(bool guarded) {
  const auto left = [this, guarded]() -> DWORD {
    return guarded ? TimeLeft(objSmtpCli->WaitingSince(), WaitBoundMs()) : INFINITE;
  };
  if (Application->ProcessMessagesUntil([this] { return !blnBusy; }, left)) return;
  // The last block and the "." may still wait for room in the system.
  const bool writing = objSmtpCli->State() != smtpWaitingResponse ||
                       (objSmtpCli->RequestType() == smtpData && objSmtpCli->UnsentBytes() > 0);
  objSmtpCli->Abort();  // its completion, if any, is dropped by the client
  strLastError = writing ? "ERROR: Send: Server stopped taking the message data."
                         : "ERROR: Send: Server did not answer.";
  blnBusy = false;
}

bool SMTPWrapper::ClientBusy() const {
  return objSmtpCli->State() != smtpReady && objSmtpCli->State() != smtpInternalReady;
}

// The QUIT that a failed request starts may still be running; it has the
// bound of any reply, and a server that lets it lapse is cut off. Its reply,
// whatever it is, closes the session: the caller then finds none open.
void SMTPWrapper::WaitUntilClientReady() {
  Application->ProcessMessagesUntil([this] { return !ClientBusy(); },
                                    [this] { return TimeLeft(objSmtpCli->WaitingSince(), ReplyBoundMs()); });
  if (ClientBusy()) objSmtpCli->Abort();
}

bool SMTPWrapper::Request(void (TSmtpCli::*start)(), bool guarded) {
  strLastError.clear();
  // Each failure names its own reason, not one kept from an earlier request.
  objSmtpCli->ClearErrorMessage();
  blnBusy = true;
  (objSmtpCli->*start)();
  WaitWhileBusy(guarded);
  return strLastError.empty();
}

std::string SMTPWrapper::Connect() {
  Log("Starting Connect Function");
  blnSuppressTranscript = false;
  std::string result;
  if (!objSmtpCli->Connected()) {
    try {
      lstTranscript->Clear();
      UpdateStatus("Connecting...", 0, 0);
      objSmtpCli->Host = strHost;
      objSmtpCli->Port = strPort;
      strLastError.clear();
      blnBusy = true;
      // Without a usable setting the opening still may not wait for ever.
      tmrConnectTimeout->SetInterval(static_cast<unsigned>(intTimeout > 0 ? intTimeout : 30) * 1000u);
      tmrConnectTimeout->SetEnabled(true);
      objSmtpCli->FromName = EnvelopeAddress(strFrom);
      objSmtpCli->AuthType =
          intAuthType >= 0 && intAuthType <= 3 ? static_cast<TSmtpAuthType>(intAuthType) : smtpAuthNone;
      objSmtpCli->Username = strUsername;
      objSmtpCli->Password = strPassword;
      objSmtpCli->Open();
      WaitWhileBusy(false);
      result = !strLastError.empty() ? strLastError : "Connected to " + strHost;
    } catch (const Exception& e) {
      tmrConnectTimeout->SetEnabled(false);
      Log("SMTP State:" + IntToStr(objSmtpCli->State()));
      const char* name = dynamic_cast<const SmtpException*>(&e) ? "SmtpException" : "Exception";
      result = std::string("ERROR: Connect: ") + name + " " + e.Message;
    } catch (...) {
      tmrConnectTimeout->SetEnabled(false);
      Log("SMTP State:" + IntToStr(objSmtpCli->State()));
      result = "ERROR: Connect: Unknown connection error.";
    }
  }
  if (!strLastError.empty()) WaitUntilClientReady();
  UpdateStatus("Idle.", 0, 0);
  Log("Ending Connect Function; Result: " + result);
  return result;
}

std::string SMTPWrapper::InternalSendMessage() {
  Log("Starting InternalSendMessage Function");
  blnSuppressTranscript = false;
  std::string result;
  try {
    WaitUntilClientReady();
    const std::string missing = MissingFile();
    const std::string envelopeFault = EnvelopeFault();
    if (!objSmtpCli->Connected()) {
      result = "ERROR: Send: Could not send message: Not Connected.";
    } else if (!envelopeFault.empty()) {
      // No MAIL FROM:<> and no RCPT TO with a piece of a name in its place.
      Request(&TSmtpCli::Quit, true);
      result = kSendPrefix + envelopeFault;
    } else if (!missing.empty()) {
      // Checked before anything is sent: a file that fails during the data
      // would leave the server a message without it. Closed as after a
      // refused request.
      Request(&TSmtpCli::Quit, true);
      result = "ERROR: Send: Could not open file \"" + missing + "\"";
    } else {
      auto step = [&](const char* status, const char* trace, void (TSmtpCli::*start)()) {
        if (status) UpdateStatus(status, 0, 0);
        Log(trace);
        if (Request(start, true)) return true;
        result = strLastError;
        // Part of a reply came, without its line end: that is no silence.
        const std::string unfinished = objSmtpCli->UnfinishedReply();
        if (result == kNoAnswer && !unfinished.empty())
          result = kSendPrefix + ("Server's reply line did not end: " + unfinished);
        return false;
      };
      // Only a transaction left open (refused, cut short) needs a reset; a
      // fresh session or a delivered message has none.
      bool ok = true;
      if (objSmtpCli->TransactionOpen()) ok = step("Sending Reset", "About to send Rset", &TSmtpCli::Rset);
      if (ok) {
        UpdateStatus("Sending From Address", 0, 0);
        Log("Setting From");
        objSmtpCli->FromName = EnvelopeAddress(strFrom);
        ok = step(nullptr, "About to send Mail From", &TSmtpCli::MailFrom);
      }
      if (ok) {
        UpdateStatus("Sending Recipient Addresses", 0, 0);
        TStrings& rcpt = objSmtpCli->RcptName();
        rcpt.Clear();
        const std::pair<const char*, const TStrings*> lists[] = {
            {"Assigning Tos", lstTo}, {"Assigning CCs", lstCC}, {"Assigning BCCs", lstBCC}};
        for (const auto& list : lists) {
          Log(list.first);
          if (list.second)
            for (const auto& line : *list.second) rcpt.Add(EnvelopeAddress(line));
        }
        ok = step(nullptr, "About to send Rcpt", &TSmtpCli::RcptTo);
        if (!ok && objSmtpCli->Connected() && !objSmtpCli->RcptRefusals().empty() && !blnOwnSession) {
          // No DATA for a message that would miss a recipient; the reset
          // keeps the session ready for the next send. A session opened
          // for this message is closed right after instead: a reset would
          // only keep the user waiting for the refusal.
          Log("About to send Rset");
          Request(&TSmtpCli::Rset, true);
        }
      }
      if (ok) {
        UpdateStatus("Sending Message Data", 0, 0);
        CountLines();
        SetCharsetName();
        strHeloName = objSmtpCli->GreetingName();
        strDataError.clear();
        ok = step(nullptr, "About to send Data", &TSmtpCli::Data);
      }
      if (ok && !strDataError.empty()) {
        // A failed send closes the session, as a refused request does.
        Request(&TSmtpCli::Quit, true);
        result = kSendPrefix + strDataError;
        ok = false;
      }
      if (ok) result = "Send Email Successfully.";
    }
  } catch (const std::exception& e) {
    blnBusy = false;
    result = std::string(kSendPrefix) + e.what();
  }
  if (!strLastError.empty()) WaitUntilClientReady();
  UpdateStatus("Idle.", 0, 0);
  Log("Ending InternalSendMessage Function; Result: " + result);
  return result;
}

std::string SMTPWrapper::SendOneMessage() {
  Log("Starting SendOneMessage Function");
  const bool ownSession = !objSmtpCli->Connected();
  lstTranscript->Clear();
  blnSuppressTranscript = false;
  std::string result;
  bool connected = true;
  if (ownSession) {
    result = Connect();
    connected = !IsError(result);
  }
  if (connected) {
    if (ownSession) blnOwnSession = true;
    const std::string sent = InternalSendMessage();
    result = IsError(sent) ? sent : "Email Sent Successfully.";
    if (ownSession) {
      // A delivered message stays a success whatever QUIT meets; its
      // trouble is in the transcript and the debug log.
      const std::string closed = Disconnect();
      if (IsError(closed) && IsError(sent)) result += "\r" + closed;
      blnOwnSession = false;
    }
  }
  Log("Ending SendOneMessage Function; Result: " + result);
  return result;
}

std::string SMTPWrapper::Disconnect() {
  Log("Starting Disconnect Function");
  blnSuppressTranscript = false;
  std::string result;
  try {
    WaitUntilClientReady();
    if (objSmtpCli->Connected()) {
      UpdateStatus("Disconnecting...", 0, 0);
      result = Request(&TSmtpCli::Quit, true) ? "Disconnected from " + strHost : strLastError;
      if (IsError(result)) lstTranscript->Add("*** QUIT failed: " + result.substr(sizeof kSendPrefix - 1));
    }
  } catch (const std::exception& e) {
    blnBusy = false;
    result = std::string(kSendPrefix) + e.what();
  }
  UpdateStatus("Idle.", 0, 0);
  Log("Ending Disconnect Function; Result: " + result);
  return result;
}
