/*
 * Drives an SMTP client over an asynchronous socket. Each request sends one command. The replies
 * that arrive in data events are split into lines by an SmtpReplyReader and judged against the
 * codes the request accepts. A judged reply is either handed to a continuation step or ends the
 * request. The end of a request is posted to a hidden window with the request's serial and
 * delivered later through that window's procedure, so the caller sees it only while it pumps
 * messages. FState, FRequestCompleted and FRequestResult are shared by every handler: the first
 * completion of a request counts, and later ones are dropped. Connecting runs as a chain of DNS
 * lookup, connect and greeting events.
 */
#include "Smtpprot.h"

#include <algorithm>
#include <cstring>

#include "Smtp_reply.h"
#include "Smtpprot_internal.h"
#include "SysUtils.h"

using namespace smtpprot;

namespace {

const char kNotReady[] = "SMTP component not ready";
const char kNotConnected[] = "SMTP component not connected";

std::string ExceptionClassName(const std::exception& e) {
  if (dynamic_cast<const ESocketException*>(&e)) return "ESocketException";
  if (dynamic_cast<const SmtpException*>(&e)) return "SmtpException";
  if (dynamic_cast<const EConvertError*>(&e)) return "EConvertError";
  return "Exception";
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine

TCustomSmtpClient::TCustomSmtpClient(TComponent* owner) : TComponent(owner) {
  // Each completion that TriggerRequestDone posts comes back through this window, on the thread
  // that created it.
  FWindowHandle = AllocateHWnd([this](TMessage& m) {
    // An exception must not unwind through the system's message dispatch.
    try {
      WndProc(m);
    } catch (const std::exception& e) {
      OutputDebugStringA(e.what());
    } catch (...) {
    }
    return true;
  });
  // The closed handler is set once here; the DNS, connect and data handlers are set only when a
  // connection is started.
  FSocket = std::make_unique<TWSocket>(nullptr);
  FSocket->OnSessionClosed = [this](TObject* s, uint16_t e) { WSocketSessionClosed(s, e); };
  FRcptName = std::make_unique<TStringList>();
  FMailMessage = std::make_unique<TStringList>();
  Port = "smtp";
  CharSet = "iso-8859-1";
  AuthType = smtpAuthNone;
  SetContentType(smtpPlainText);
}

TCustomSmtpClient::~TCustomSmtpClient() {
  // The socket, whose handlers call into this object, is freed before the lists and the window
  // they use.
  FSocket.reset();
  FHeaderLines.reset();
  FMailMessage.reset();
  FRcptName.reset();
  DeallocateHWnd(FWindowHandle);
}

void TCustomSmtpClient::SetContentType(TSmtpContentType value) {
  if (value == FContentType) return;
  FContentType = value;
  FContentTypeText = value == smtpHTML ? "text/html" : "text/plain";
}

void TCustomSmtpClient::WndProc(TMessage& msg) {
  if (msg.Msg == WM_SMTP_REQUEST_DONE)
    WMSmtpRequestDone(msg);
  else
    msg.Result = DefWindowProcA(FWindowHandle, msg.Msg, msg.WParam, msg.LParam);
}

void TCustomSmtpClient::WMSmtpRequestDone(TMessage& msg) {
  // The completion of a request given up (aborted after a time-out, say)
  // must not end the request that runs now.
  if (static_cast<uint32_t>(msg.WParam) != FRequestSerial) return;
  // Only the low 16 bits of LParam carry the error, matching the uint16_t that TriggerRequestDone
  // posted.
  if (OnRequestDone) OnRequestDone(this, FRequestType, static_cast<uint16_t>(msg.LParam & 0xFFFF));
}

void TCustomSmtpClient::TriggerDisplay(const std::string& msg) {
  if (OnDisplay) OnDisplay(this, msg);
}
void TCustomSmtpClient::TriggerCommand(const std::string& msg) {
  if (OnCommand) OnCommand(this, msg);
}
void TCustomSmtpClient::TriggerResponse(const std::string& msg) {
  if (OnResponse) OnResponse(this, msg);
}
void TCustomSmtpClient::TriggerStateChange() {
  if (OnStateChange) OnStateChange(this);
}
// With no handler the body is empty: more is set to false, which ends the data at once.
void TCustomSmtpClient::TriggerGetData(int lineNum, char* msgLine, int maxLen, bool& more) {
  if (OnGetData)
    OnGetData(this, lineNum, msgLine, maxLen, more);
  else
    more = false;
}
void TCustomSmtpClient::TriggerHeaderLine(char* line, int size) {
  if (OnHeaderLine) OnHeaderLine(this, line, size);
}
void TCustomSmtpClient::TriggerProcessHeader(TStrings* hdrLines) {
  if (OnProcessHeader) OnProcessHeader(this, hdrLines);
}
void TCustomSmtpClient::TriggerSessionConnected(uint16_t error) {
  if (OnSessionConnected) OnSessionConnected(this, error);
}
void TCustomSmtpClient::TriggerSessionClosed(uint16_t error) {
  if (OnSessionClosed) OnSessionClosed(this, error);
}

void TCustomSmtpClient::TriggerRequestDone(uint16_t error) {
  if (FRequestCompleted) return;  // e.g. the server closing right after its 221
  FRequestCompleted = true;
  // A request with a high-level continuation does not end here. The client turns internal-ready,
  // unless it is aborting, and runs the next step, which sends its own command.
  if (FHighLevelNext) {
    if (FState != smtpAbort) StateChange(smtpInternalReady);
    (this->*FHighLevelNext)();
    return;
  }
  StateChange(smtpReady);
  FHighLevelRunning = false;
  // Only the last step posts, and it tags the message with FRequestSerial so that a stale
  // completion can be told apart.
  PostMessageA(FWindowHandle, WM_SMTP_REQUEST_DONE, FRequestSerial, error);
}

// Internal-ready lets the steps of a high-level request send their commands; any other state, such
// as connecting or waiting for a reply, throws.
void TCustomSmtpClient::CheckReady() {
  if (FState != smtpReady && FState != smtpInternalReady) throw SmtpException(kNotReady);
  if (FState == smtpReady) ++FRequestSerial;  // a new request, not a step of one
}

void TCustomSmtpClient::StateChange(TSmtpState state) { SetState(state, true); }

void TCustomSmtpClient::SetState(TSmtpState state, bool notify) {
  if (state == FState) return;
  Trace("State", SmtpStateName(FState), SmtpStateName(state));
  FState = state;
  if (notify) TriggerStateChange();
}

void TCustomSmtpClient::SetNextProc(TSmtpNextProc& slot, TSmtpNextProc proc) {
  if (slot == proc) return;
  // The slot is named by comparing addresses, only for the trace text.
  const char* what = &slot == &FReplyContinuation ? "FReplyContinuation" : "FHighLevelNext";
  Trace(what, NextProcName(slot), NextProcName(proc));
  slot = proc;
}

void TCustomSmtpClient::Trace(const char* what, const char* from, const char* to) {
  if (OnTrace) OnTrace(std::string(what) + ": " + from + " -> " + to);
}

const char* SmtpStateName(TSmtpState state) {
  static const char* const kNames[] = {"smtpReady",           "smtpDnsLookup",     "smtpConnecting",
                                       "smtpConnected",       "smtpInternalReady", "smtpWaitingBanner",
                                       "smtpWaitingResponse", "smtpAbort"};
  // A state outside the table is traced as "?" instead of being read past the table's end.
  return state < sizeof kNames / sizeof kNames[0] ? kNames[state] : "?";
}

const char* TCustomSmtpClient::NextProcName(TSmtpNextProc proc) {
  static const struct {
    TSmtpNextProc proc;
    const char* name;
  } kNames[] = {{&TCustomSmtpClient::NextExecAsync, "NextExecAsync"},
                {&TCustomSmtpClient::EhloNext, "EhloNext"},
                {&TCustomSmtpClient::AuthNextLogin, "AuthNextLogin"},
                {&TCustomSmtpClient::AuthNextLoginNext, "AuthNextLoginNext"},
                {&TCustomSmtpClient::AuthNextCramMD5, "AuthNextCramMD5"},
                {&TCustomSmtpClient::RcptToDone, "RcptToDone"},
                {&TCustomSmtpClient::DataNext, "DataNext"},
                {&TCustomSmtpClient::EndOfDataDone, "EndOfDataDone"},
                {&TCustomSmtpClient::RsetDone, "RsetDone"},
                {&TCustomSmtpClient::QuitDone, "QuitDone"},
                {&TCustomSmtpClient::DoHighLevelAsync, "DoHighLevelAsync"}};
  // Used only for tracing: a null step reads "none", and a step missing from the table reads "?".
  if (!proc) return "none";
  for (const auto& entry : kNames)
    if (entry.proc == proc) return entry.name;
  return "?";
}

void TCustomSmtpClient::SetErrorMessage() {
  // Keeps the first failure text until it is cleared; later failures of the same request do not
  // replace it.
  if (FErrorMessage.empty()) FErrorMessage = FLastResponse;
}

void TCustomSmtpClient::DisplayLastResponse() { TriggerDisplay("> " + FLastResponse); }

void TCustomSmtpClient::ExecAsync(TSmtpRequest request, const std::string& cmd,
                                  std::initializer_list<uint16_t> acceptedCodes, TSmtpNextProc next,
                                  const std::string& display) {
  CheckReady();
  if (!FConnected) throw SmtpException(kNotConnected);
  // Inside a high-level request, the type that request set is kept and is not replaced by each
  // step's type.
  if (!FHighLevelRunning) FRequestType = request;
  size_t n = 0;
  // At most 16 codes are taken. The 0 after them ends the list for NextExecAsync, and an empty
  // list makes it accept any code below 500.
  for (uint16_t code : acceptedCodes) {
    if (n == 16) break;
    FAcceptedCodes[n++] = code;
  }
  FAcceptedCodes[n] = 0;
  FRequestCompleted = false;
  SetNextProc(FReplyContinuation, next);
  StateChange(smtpWaitingResponse);
  SendCommand(cmd, display);
}

void TCustomSmtpClient::SendCommand(const std::string& cmd, const std::string& display) {
  TriggerCommand(cmd);
  TriggerDisplay("< " + (display.empty() ? cmd : display));
  // The wrapper bounds the wait for this command's reply from this moment.
  FWaitingSince = GetTickCount();
  // Not connected: nothing goes out, and the closed event ends the request.
  if (FSocket->State() == wsConnected) FSocket->SendStr(cmd + "\r\n");
}

// Receiving ------------------------------------------------------------------

void TCustomSmtpClient::WSocketDataAvailable(TObject*, uint16_t error) {
  // One receive per event, of up to 4096 bytes; a line split across receives stays in the reader
  // until its end arrives.
  char chunk[4096];
  int n = FSocket->Receive(chunk, static_cast<int>(sizeof chunk));
  // No bytes came: there is nothing new to split and nothing to check for length.
  if (n <= 0) return;
  FReader.Feed(chunk, static_cast<size_t>(n));

  SmtpReplyReader::Read read;
  // One chunk can hold several replies. Each ended reply is dispatched in turn, and lines that
  // continue a reply are only shown.
  while ((read = FReader.Next(FLastResponse)) != SmtpReplyReader::kNothing) {
    TriggerResponse(FLastResponse);
    DisplayLastResponse();
    if (read == SmtpReplyReader::kReplyEnd) {
      DispatchReply(error);
      // The reply may have ended the session (a refused greeting closes it).
      if (!FConnected) return;
    }
  }
  // This is checked after the loop, so the lines before the overlong one have already been
  // handled.
  if (FReader.Overlong()) FailOverlongReply();
}

// Hands a whole reply to the handler of the current state.
void TCustomSmtpClient::DispatchReply(uint16_t error) {
  const SmtpReply& reply = FReader.Reply();
  FStatusCode = reply.code;
  // An empty line or text without a three-digit code is no reply: it must
  // never pass as success (code 0), so it counts as a local failure.
  if (!reply.valid) {
    // For example, a line "hello" becomes "500 Invalid reply: hello".
    FLastResponse = "500 Invalid reply: " + FLastResponse;
    FStatusCode = 500;
  }
  switch (FState) {
    case smtpWaitingBanner: JudgeGreeting(error); break;
    case smtpWaitingResponse: NextExecAsync(); break;
    default: break;  // no command waits: shown and otherwise ignored
  }
}

// A line longer than any reply line is not a reply the client can read;
// the reply stream can no longer be trusted either, so the
// running request fails and the connection is closed.
void TCustomSmtpClient::FailOverlongReply() {
  // The reader is emptied, so nothing more of this stream is read as replies.
  FReader.Clear();
  FLastResponse = "500 Reply line too long (more than " +
                  IntToStr(static_cast<int>(SmtpReplyReader::kMaxLine)) + " characters)";
  DisplayLastResponse();
  FStatusCode = 500;
  SetErrorMessage();
  if (!FRequestCompleted) {
    FRequestResult = 500;
    TriggerRequestDone(500);
  }
  // If the request had already ended, the closed event's completion is dropped by the
  // FRequestCompleted guard.
  FSocket->Close();
}

// Judges a whole reply by its last line.
void TCustomSmtpClient::NextExecAsync() {
  bool accepted = false;
  if (FReader.Reply().valid) {
    // With no accepted codes listed, any valid code below 500 passes, e.g. 354 or 450. Otherwise
    // only a listed code passes: with {250, 251}, a 550 reply leaves FRequestResult at 550 and its
    // text as the error.
    if (FAcceptedCodes[0] == 0) accepted = FStatusCode < 500;
    for (int i = 0; FAcceptedCodes[i] != 0; ++i)
      if (FAcceptedCodes[i] == FStatusCode) accepted = true;
  }
  if (accepted) {
    FRequestResult = 0;
  } else {
    FRequestResult = FStatusCode;
    SetErrorMessage();
  }
  // A continuation step runs next with FRequestResult already set; without one, the request ends
  // with that code as its error.
  if (FReplyContinuation)
    (this->*FReplyContinuation)();
  else
    TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
}

// Connecting -----------------------------------------------------------------

void TCustomSmtpClient::Connect() {
  CheckReady();
  if (FConnected) throw SmtpException(kAlreadyConnected);
  if (!FHighLevelRunning) FRequestType = smtpConnect;
  FRequestCompleted = false;
  // A fresh connection starts with an empty reader, a zero result and no open transaction.
  FReader.Clear();
  FRequestResult = 0;
  FExtendedSmtp = false;
  FTransactionOpen = false;
  FWaitingSince = GetTickCount();
  TSmtpState before = FState;
  StateChange(smtpDnsLookup);
  FSocket->OnDataSent = nullptr;
  FSocket->OnDnsLookupDone = [this](TObject* s, uint16_t e) { WSocketDnsLookupDone(s, e); };
  try {
    FSocket->DnsLookup(Host);
  } catch (...) {
    StateChange(before);  // nothing started: the client stays usable
    throw;
  }
}

void TCustomSmtpClient::FailLookupOrConnect(uint16_t error) {
  // The text is shaped like a failed reply with code 500, so it reads as one in the error text and
  // the status.
  FLastResponse = "500 " + WSocketErrorDesc(error) + " (Winsock error #" + IntToStr(error) + ")";
  FStatusCode = 500;
  SetErrorMessage();
}

void TCustomSmtpClient::WSocketDnsLookupDone(TObject*, uint16_t error) {
  if (error != 0) {
    FailLookupOrConnect(error);
    if (FState != smtpAbort) FRequestResult = 500;
    TriggerRequestDone(error);
    return;
  }
  // The socket's session handlers are set only after a successful lookup.
  FSocket->Addr = FSocket->DnsResult();
  FSocket->Proto = "tcp";
  FSocket->Port = Port;
  FSocket->OnSessionConnected = [this](TObject* s, uint16_t e) { WSocketSessionConnected(s, e); };
  FSocket->OnDataAvailable = [this](TObject* s, uint16_t e) { WSocketDataAvailable(s, e); };
  StateChange(smtpConnecting);
  try {
    FSocket->Connect();
  } catch (const std::exception& e) {
    // A connect that throws at once fails the request as 500, with the exception's class and text.
    FLastResponse = "500 " + ExceptionClassName(e) + ": " + e.what();
    FStatusCode = 500;
    SetErrorMessage();
    FRequestResult = 500;
    TriggerRequestDone(500);
  }
}

void TCustomSmtpClient::WSocketSessionConnected(TObject*, uint16_t error) {
  if (error != 0) {
    FailLookupOrConnect(error);
    FConnected = false;
    FRequestResult = 500;
    // The request ends before the socket closes, so the closed event's own completion is dropped
    // by the FRequestCompleted guard.
    TriggerRequestDone(error);
    FSocket->Close();
    StateChange(smtpReady);
    return;
  }
  FConnected = true;
  StateChange(smtpWaitingBanner);
}

void TCustomSmtpClient::JudgeGreeting(uint16_t error) {
  // Only 220 opens the session. Any other valid code, or 500 for an invalid reply, closes the
  // connection with that code as the result.
  if (FStatusCode == 220) {
    StateChange(smtpConnected);
    TriggerSessionConnected(error);
    TriggerRequestDone(0);
    return;
  }
  SetErrorMessage();
  FRequestResult = FStatusCode;
  FSocket->Close();  // its closed event completes the request
}

void TCustomSmtpClient::WSocketSessionClosed(TObject*, uint16_t error) {
  FConnected = false;
  TriggerSessionClosed(error);
  // Only a request that is still open and has no failure yet gets the closed-connection text.
  // After a refused greeting, FRequestResult already holds the greeting's code, so the greeting
  // stays the error.
  if (FState != smtpAbort && !FRequestCompleted && FRequestResult == 0) {
    FRequestResult = 10004;
    // The failure must say what happened, not leave the text empty.
    FLastResponse = error == 0 ? std::string("Connection closed by the server")
                               : WSocketErrorDesc(error) + " (Winsock error #" + IntToStr(error) + ")";
    // Bytes of a reply line that never ended are added to the text.
    const std::string unfinished = FReader.Unfinished();
    if (!unfinished.empty()) FLastResponse += " before its reply line ended: " + unfinished;
    SetErrorMessage();
  }
  // Ends the open request, if any, with 10004; after an earlier completion this does nothing.
  TriggerRequestDone(10004);
}

void TCustomSmtpClient::Abort() {
  // Handlers that run while the state is smtpAbort record no failure; the client ends ready for a
  // new request.
  StateChange(smtpAbort);
  FSocket->CancelDnsLookup();
  FSocket->Abort();
  StateChange(smtpReady);
}
