#include "Smtpprot.h"

#include <algorithm>
#include <cstring>

#include "Smtp_reply.h"
#include "SysUtils.h"

namespace {

// A data line: up to 1023 characters from the body source, one more for a
// doubled leading dot, and the terminating zero byte.
constexpr int kMaxDataLine = 1023;
constexpr int kHeaderLineSize = 1024;
// Message data goes to the socket in blocks of about this size: a write per
// line costs a system call each, and a lone small write waits for the
// server's delayed acknowledgement.
constexpr size_t kDataBlockSize = 65536;

const char kNotReady[] = "SMTP component not ready";
const char kNotConnected[] = "SMTP component not connected";
const char kAlreadyConnected[] = "SMTP component already connected";
const char kAborted[] = "426 Operation aborted.";

bool HasAngles(const std::string& s) {
  return s.find('<') != std::string::npos && s.find('>') != std::string::npos;
}

std::string Bracketed(const std::string& address) {
  return HasAngles(address) ? Trim(address) : "<" + Trim(address) + ">";
}

std::string ExceptionClassName(const std::exception& e) {
  if (dynamic_cast<const ESocketException*>(&e)) return "ESocketException";
  if (dynamic_cast<const SmtpException*>(&e)) return "SmtpException";
  if (dynamic_cast<const EConvertError*>(&e)) return "EConvertError";
  return "Exception";
}

// Copies at most `limit` characters and a zero byte.
void CopyLine(const std::string& line, char* buffer, int limit) {
  size_t n = std::min(line.size(), static_cast<size_t>(limit));
  std::memcpy(buffer, line.data(), n);
  buffer[n] = '\0';
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (a != b) return false;  // also stops at the end of a short text
  }
  return true;
}

}  // namespace

int LocalZoneBias() {
  TIME_ZONE_INFORMATION zone;
  DWORD kind = GetTimeZoneInformation(&zone);
  if (kind == TIME_ZONE_ID_INVALID) return 0;
  // A zone without daylight time reports "unknown" but still has its bias.
  long bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
  return static_cast<int>(bias);
}

std::string TimeZoneOffset() { return FormatZoneOffset(LocalZoneBias()); }

std::string Rfc822DateTime(TDateTime t) { return FormatRFC822Date(t, LocalZoneBias(), false); }

// ---------------------------------------------------------------------------
// Engine

TCustomSmtpClient::TCustomSmtpClient(TComponent* owner) : TComponent(owner) {
  FReceiveBuffer[0] = '\0';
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
  FSocket = std::make_unique<TWSocket>(nullptr);
  FSocket->OnSessionClosed = [this](TObject* s, uint16_t e) { WSocketSessionClosed(s, e); };
  FState = smtpReady;
  FRcptName = std::make_unique<TStringList>();
  FMailMessage = std::make_unique<TStringList>();
  Port = "smtp";
  CharSet = "iso-8859-1";
  AuthType = smtpAuthNone;
  SetContentType(smtpPlainText);
}

TCustomSmtpClient::~TCustomSmtpClient() {
  FSocket.reset();
  FHeaderLines.reset();
  FMailMessage.reset();
  FRcptName.reset();
  DeallocateHWnd(FWindowHandle);
}

void TCustomSmtpClient::SetRcptName(const TStrings& lines) {
  FRcptName->Clear();
  for (const auto& line : lines) FRcptName->Add(line);
}

void TCustomSmtpClient::SetMailMessage(const TStrings& lines) {
  FMailMessage->Clear();
  for (const auto& line : lines) FMailMessage->Add(line);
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
  if (FHighLevelNext) {
    if (FState != smtpAbort) StateChange(smtpInternalReady);
    (this->*FHighLevelNext)();
    return;
  }
  StateChange(smtpReady);
  FHighLevelRunning = false;
  PostMessageA(FWindowHandle, WM_SMTP_REQUEST_DONE, FRequestSerial, error);
}

void TCustomSmtpClient::CheckReady() {
  if (FState != smtpReady && FState != smtpInternalReady) throw SmtpException(kNotReady);
  if (FState == smtpReady) ++FRequestSerial;  // a new request, not a step of one
}

void TCustomSmtpClient::StateChange(TSmtpState state) {
  if (state == FState) return;
  FState = state;
  TriggerStateChange();
}

void TCustomSmtpClient::SetErrorMessage() {
  if (FErrorMessage.empty()) FErrorMessage = FLastResponse;
}

void TCustomSmtpClient::DisplayLastResponse() { TriggerDisplay("> " + FLastResponse); }

void TCustomSmtpClient::ExecAsync(TSmtpRequest request, const std::string& cmd,
                                  std::initializer_list<uint16_t> acceptedCodes, TSmtpNextProc next,
                                  const std::string& display) {
  CheckReady();
  if (!FConnected) throw SmtpException(kNotConnected);
  if (!FHighLevelRunning) FRequestType = request;
  size_t n = 0;
  for (uint16_t code : acceptedCodes) {
    if (n == 16) break;
    FAcceptedCodes[n++] = code;
  }
  FAcceptedCodes[n] = 0;
  FRequestCompleted = false;
  FNext = &TCustomSmtpClient::NextExecAsync;
  FReplyContinuation = next;
  StateChange(smtpWaitingResponse);
  SendCommand(cmd, display);
}

void TCustomSmtpClient::SendCommand(const std::string& cmd, const std::string& display) {
  TriggerCommand(cmd);
  TriggerDisplay("< " + (display.empty() ? cmd : display));
  FWaitingSince = GetTickCount();
  // Not connected: nothing goes out, and the closed event ends the request.
  if (FSocket->State() == wsConnected) FSocket->SendStr(cmd + "\r\n");
}

// Receiving ------------------------------------------------------------------

void TCustomSmtpClient::WSocketDataAvailable(TObject*, uint16_t error) {
  int room = static_cast<int>(sizeof FReceiveBuffer) - FReceiveLen - 1;
  if (room <= 0) return;  // cannot happen: a full buffer is dealt with below
  int n = FSocket->Receive(FReceiveBuffer + FReceiveLen, room);
  if (n <= 0) return;
  FReceiveLen += n;
  FReceiveBuffer[FReceiveLen] = '\0';

  while (FReceiveLen > 0) {
    // Searched by length: a zero byte from the server must not hide the rest.
    const char* end = nullptr;
    for (int i = 0; i + 1 < FReceiveLen; ++i)
      if (FReceiveBuffer[i] == '\r' && FReceiveBuffer[i + 1] == '\n') {
        end = FReceiveBuffer + i;
        break;
      }
    if (!end) {
      if (FReceiveLen >= static_cast<int>(sizeof FReceiveBuffer) - 1) FailOverlongReply();
      return;
    }
    int lineLength = static_cast<int>(end - FReceiveBuffer);
    FLastResponse.assign(FReceiveBuffer, static_cast<size_t>(lineLength));
    TriggerResponse(FLastResponse);
    FReceiveLen -= lineLength + 2;
    std::memmove(FReceiveBuffer, FReceiveBuffer + lineLength + 2, static_cast<size_t>(FReceiveLen) + 1);

    switch (FState) {
      case smtpWaitingBanner: JudgeGreeting(error); break;
      case smtpWaitingResponse:
        if (!FNext) throw SmtpException("Program error: FNext is nil");
        (this->*FNext)();
        break;
      default:
        DisplayLastResponse();  // no command waits: shown and otherwise ignored
        break;
    }
    // The line may have ended the session (a refused greeting closes it).
    if (!FConnected) return;
  }
}

// A line that fills the whole buffer without its CR LF can never be
// completed; the reply stream can no longer be trusted either, so the
// running request fails and the connection is closed.
void TCustomSmtpClient::FailOverlongReply() {
  FReceiveLen = 0;
  FReceiveBuffer[0] = '\0';
  FLastResponse =
      "500 Reply line too long (more than " + IntToStr(sizeof FReceiveBuffer - 3) + " characters)";
  DisplayLastResponse();
  FStatusCode = 500;
  SetErrorMessage();
  if (!FRequestCompleted) {
    FRequestResult = 500;
    TriggerRequestDone(500);
  }
  FSocket->Close();
}

// An empty line or text without a three-digit code is no reply: it must
// never pass as success (code 0), so it counts as a local failure.
void TCustomSmtpClient::MarkInvalidReply() {
  FLastResponse = "500 Invalid reply: " + FLastResponse;
  FStatusCode = 500;
}

void TCustomSmtpClient::NextExecAsync() {
  DisplayLastResponse();
  size_t after = ParseStatusCode(FLastResponse, FStatusCode);
  if (IsContinuationLine(FLastResponse, after)) return;

  bool accepted = false;
  if (!IsReplyCode(FStatusCode)) {
    MarkInvalidReply();
  } else if (FAcceptedCodes[0] == 0) {
    accepted = FStatusCode < 500;
  } else {
    for (int i = 0; FAcceptedCodes[i] != 0; ++i)
      if (FAcceptedCodes[i] == FStatusCode) accepted = true;
  }
  if (accepted) {
    FRequestResult = 0;
  } else {
    FRequestResult = FStatusCode;
    SetErrorMessage();
  }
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
  FReceiveLen = 0;
  FRequestResult = 0;
  FExtendedSmtp = false;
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
  FSocket->Addr = FSocket->DnsResult();
  FSocket->Proto = "tcp";
  FSocket->Port = Port;
  FSocket->OnSessionConnected = [this](TObject* s, uint16_t e) { WSocketSessionConnected(s, e); };
  FSocket->OnDataAvailable = [this](TObject* s, uint16_t e) { WSocketDataAvailable(s, e); };
  StateChange(smtpConnecting);
  try {
    FSocket->Connect();
  } catch (const std::exception& e) {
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
    TriggerRequestDone(error);
    FSocket->Close();
    StateChange(smtpReady);
    return;
  }
  FConnected = true;
  StateChange(smtpWaitingBanner);
}

void TCustomSmtpClient::JudgeGreeting(uint16_t error) {
  DisplayLastResponse();
  size_t after = ParseStatusCode(FLastResponse, FStatusCode);
  if (IsContinuationLine(FLastResponse, after)) return;
  if (FStatusCode == 220) {
    StateChange(smtpConnected);
    TriggerSessionConnected(error);
    TriggerRequestDone(0);
    return;
  }
  if (!IsReplyCode(FStatusCode)) MarkInvalidReply();
  SetErrorMessage();
  FRequestResult = FStatusCode;
  FSocket->Close();  // its closed event completes the request
}

void TCustomSmtpClient::WSocketSessionClosed(TObject*, uint16_t error) {
  FConnected = false;
  TriggerSessionClosed(error);
  if (FState != smtpAbort && !FRequestCompleted && FRequestResult == 0) {
    FRequestResult = 10004;
    // The failure must say what happened, not leave the text empty.
    FLastResponse = error == 0 ? std::string("Connection closed by the server")
                               : WSocketErrorDesc(error) + " (Winsock error #" + IntToStr(error) + ")";
    SetErrorMessage();
  }
  TriggerRequestDone(10004);
}

void TCustomSmtpClient::Abort() {
  StateChange(smtpAbort);
  FSocket->CancelDnsLookup();
  FSocket->Abort();
  StateChange(smtpReady);
}

// Commands -------------------------------------------------------------------

std::string TCustomSmtpClient::HeloName() const { return SignOn.empty() ? LocalHostName() : SignOn; }

void TCustomSmtpClient::Helo() {
  FCurrentFct = smtpFctHelo;
  ExecAsync(smtpHelo, "HELO " + HeloName(), {250}, nullptr);
}

void TCustomSmtpClient::Ehlo() {
  FCurrentFct = smtpFctEhlo;
  ExecAsync(smtpEhlo, "EHLO " + HeloName(), {250}, &TCustomSmtpClient::EhloNext);
}

void TCustomSmtpClient::EhloNext() {
  if (FConnected && FRequestResult == 0) FExtendedSmtp = true;
  TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
}

// A request that fails before anything is sent still completes through the
// posted message (or the sequencer), never from inside the call.
void TCustomSmtpClient::CompleteAtOnce(const std::string& reply) {
  FLastResponse = reply;
  SetErrorMessage();
  FRequestResult = 500;
  FRequestCompleted = false;
  TriggerRequestDone(500);
}

void TCustomSmtpClient::Auth() {
  CheckReady();
  if (!FHighLevelRunning) FRequestType = smtpAuth;
  if (!FExtendedSmtp) {
    CompleteAtOnce("500 ESMTP not supported.");
    return;
  }
  FCurrentFct = smtpFctAuth;
  switch (AuthType) {
    case smtpAuthNone: CompleteAtOnce("500 No Authorization Type Selected."); break;
    case smtpAuthPlain: {
      // The server checks the middle field (the login) against the password,
      // so it is always the user name, never the sender address.
      std::string fields = Username + '\0' + Username + '\0' + Password;
      ExecAsync(smtpAuth, "AUTH PLAIN " + Base64Encode(fields), {235}, nullptr, "AUTH PLAIN [CENSORED]");
      break;
    }
    case smtpAuthLogin: ExecAsync(smtpAuth, "AUTH LOGIN", {334}, &TCustomSmtpClient::AuthNextLogin); break;
    case smtpAuthCramMD5:
      ExecAsync(smtpAuth, "AUTH CRAM-MD5", {334}, &TCustomSmtpClient::AuthNextCramMD5);
      break;
  }
}

void TCustomSmtpClient::AuthNextLogin() {
  if (FRequestResult != 0) {
    TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
    return;
  }
  FState = smtpInternalReady;
  ExecAsync(smtpAuth, Base64Encode(Username), {334}, &TCustomSmtpClient::AuthNextLoginNext, "[CENSORED]");
}

void TCustomSmtpClient::AuthNextLoginNext() {
  if (FRequestResult != 0) {
    TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
    return;
  }
  FState = smtpInternalReady;
  ExecAsync(smtpAuth, Base64Encode(Password), {235}, nullptr, "[CENSORED]");
}

void TCustomSmtpClient::AuthNextCramMD5() {
  if (FRequestResult != 0) {
    TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
    return;
  }
  if (FLastResponse.size() < 5) {
    FLastResponse = "500 Malformed MD5 Challege: " + FLastResponse;
    SetErrorMessage();
    FRequestResult = 500;
    TriggerRequestDone(500);
    return;
  }
  std::string challenge = Base64Decode(FLastResponse.substr(4));
  std::string answer = Username + " " + CramMD5Digest(Password, challenge);
  FState = smtpInternalReady;
  ExecAsync(smtpAuth, Base64Encode(answer), {235}, nullptr, "[CENSORED]");
}

void TCustomSmtpClient::Vrfy() {
  FCurrentFct = smtpFctVrfy;
  ExecAsync(smtpVrfy, "VRFY " + HdrTo, {250}, nullptr);
}

void TCustomSmtpClient::MailFrom() {
  FCurrentFct = smtpFctMailFrom;
  ExecAsync(smtpMailFrom, "MAIL FROM:" + Bracketed(FromName), {250}, nullptr);
}

void TCustomSmtpClient::RcptTo() {
  if (FRcptName->Count() == 0) throw SmtpException("RcptName list is empty");
  FCurrentFct = smtpFctRcptTo;
  FItemIndex = -1;
  RcptToNext();
}

void TCustomSmtpClient::RcptToNext() {
  ++FItemIndex;
  TSmtpNextProc next = FItemIndex < FRcptName->Count() - 1 ? &TCustomSmtpClient::RcptToDone : nullptr;
  ExecAsync(smtpRcptTo, "RCPT TO:" + Bracketed((*FRcptName)[FItemIndex]), {250, 251}, next);
}

void TCustomSmtpClient::RcptToDone() {
  // A refusal does not stop the loop: the last reply decides.
  FState = smtpInternalReady;
  RcptToNext();
}

void TCustomSmtpClient::Data() {
  FLineNum = 0;
  FMoreLines = true;
  FItemIndex = -1;
  if (!FHeaderLines)
    FHeaderLines = std::make_unique<TStringList>();
  else
    FHeaderLines->Clear();
  TStrings& h = *FHeaderLines;
  if (!Trim(HdrReplyTo).empty()) h.Add("Reply-To: " + HdrReplyTo);
  if (!Trim(HdrReturnPath).empty()) h.Add("Return-Path: " + HdrReturnPath);
  h.Add("From: " + HdrFrom);
  h.Add("To: " + HdrTo);
  h.Add("Subject: " + HdrSubject);
  if (!Trim(HdrSender).empty())
    h.Add("Sender: " + HdrSender);
  else if (!Trim(HdrFrom).empty())
    h.Add("Sender: " + HdrFrom);
  h.Add("Mime-Version: 1.0");
  h.Add("Content-Type: " + FContentTypeText + "; charset=\"" + CharSet + "\"");
  h.Add("Date: " + Rfc822DateTime(Now()));
  TriggerProcessHeader(FHeaderLines.get());
  FHeaderLines->Add("");
  FCurrentFct = smtpFctData;
  ExecAsync(smtpData, "DATA", {354}, &TCustomSmtpClient::DataNext);
}

void TCustomSmtpClient::WSocketDataSent(TObject*, uint16_t) {
  if (!FConnected) return;  // the closed event has ended the request
  FState = smtpInternalReady;
  FWaitingSince = GetTickCount();
  DataNext();
}

// One run per data-sent event: lines are gathered into one block and the
// block goes out in one write. The last block waits in the socket's queue
// for the final "." so that a small message leaves in a single write.
void TCustomSmtpClient::DataNext() {
  if (!FConnected) {
    FSocket->OnDataSent = nullptr;
    return;
  }
  if (FItemIndex < 0) {  // the continuation of the DATA reply
    if (FRequestResult != 0) {
      TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
      return;
    }
    // From here replies are only shown until "." has been sent.
    FState = smtpInternalReady;
  }

  FDataBlock.clear();
  FDataBlock.reserve(kDataBlockSize + kMaxDataLine + 4);
  while (FDataBlock.size() < kDataBlockSize) {
    if (!AppendDataLine()) {
      FSocket->OnDataSent = nullptr;
      FSocket->PutDataInSendBuffer(FDataBlock.data(), static_cast<int>(FDataBlock.size()));
      ExecAsync(smtpData, ".", {250}, nullptr);
      return;
    }
  }
  FSocket->OnDataSent = [this](TObject* s, uint16_t e) { WSocketDataSent(s, e); };
  FSocket->SendStr(FDataBlock);
}

// Adds the next header or body line to the block; false when the body has
// ended.
bool TCustomSmtpClient::AppendDataLine() {
  ++FItemIndex;
  if (FItemIndex < FHeaderLines->Count()) {
    // Sized to the line, so a long (or folded) header line goes out whole.
    const std::string& header = (*FHeaderLines)[FItemIndex];
    size_t size = std::max(static_cast<size_t>(kHeaderLineSize), header.size() + 1);
    if (FLineBuffer.size() < size) FLineBuffer.resize(size);
    char* line = FLineBuffer.data();
    CopyLine(header, line, static_cast<int>(size) - 1);
    TriggerHeaderLine(line, static_cast<int>(size));
    line[size - 1] = '\0';
    AppendToDataBlock(line, strnlen(line, size));
    return true;
  }
  if (!FMoreLines) return false;

  // Slot 0 is kept for the dot that transparency may put in front.
  if (FLineBuffer.size() < kMaxDataLine + 2) FLineBuffer.resize(kMaxDataLine + 2);
  char* line = FLineBuffer.data();
  std::memset(line, 0, kMaxDataLine + 2);
  ++FLineNum;
  try {
    TriggerGetData(FLineNum, line + 1, kMaxDataLine, FMoreLines);
  } catch (...) {
    FMoreLines = false;
  }
  if (!FMoreLines) return false;
  line[kMaxDataLine + 1] = '\0';  // a source that wrote no zero byte is cut at MaxLen
  size_t length = strnlen(line + 1, kMaxDataLine);
  const char* text = line + 1;
  if (text[0] == '.') {
    line[0] = '.';
    --text;
    ++length;
  }
  AppendToDataBlock(text, length);
  return true;
}

void TCustomSmtpClient::AppendToDataBlock(const char* text, size_t length) {
  FDisplayLine.assign("< ", 2);
  FDisplayLine.append(text, length);
  TriggerDisplay(FDisplayLine);
  FDataBlock.append(text, length);
  FDataBlock.append("\r\n", 2);
}

void TCustomSmtpClient::Rset() {
  FCurrentFct = smtpFctRset;
  ExecAsync(smtpRset, "RSET", {250}, nullptr);
}

void TCustomSmtpClient::Quit() {
  CheckReady();
  FCurrentFct = smtpFctQuit;
  if (FConnected) {
    ExecAsync(smtpQuit, "QUIT", {221}, nullptr);
    return;
  }
  // Nothing to close: succeeds at once, and says so in the result too.
  FRequestType = smtpQuit;
  FRequestCompleted = false;
  FRequestResult = 0;
  TriggerRequestDone(0);
}

// High-level requests ---------------------------------------------------------

void TCustomSmtpClient::Open() {
  if (AuthType != smtpAuthNone)
    HighLevelAsync(smtpOpen, SmtpFctBit(smtpFctConnect) | SmtpFctBit(smtpFctEhlo) | SmtpFctBit(smtpFctAuth));
  else
    HighLevelAsync(smtpOpen, SmtpFctBit(smtpFctConnect) | SmtpFctBit(smtpFctHelo));
}

void TCustomSmtpClient::Mail() {
  HighLevelAsync(smtpMail, SmtpFctBit(smtpFctMailFrom) | SmtpFctBit(smtpFctRcptTo) | SmtpFctBit(smtpFctData));
}

void TCustomSmtpClient::HighLevelAsync(TSmtpRequest request, TSmtpFctSet steps) {
  if (FConnected && (steps & SmtpFctBit(smtpFctConnect))) throw SmtpException(kAlreadyConnected);
  CheckReady();
  FRequestType = request;
  FRequestResult = 0;
  FFctSet = steps;
  FCurrentFct = smtpFctNone;
  FHighLevelResult = 0;
  FHighLevelRunning = true;
  FLastResponse.clear();
  FErrorMessage.clear();
  try {
    RunHighLevelStep();
  } catch (...) {
    // The first step refused to start: so does the whole request.
    FHighLevelRunning = false;
    FHighLevelNext = nullptr;
    FFctSet = 0;
    throw;
  }
}

// Run by every completion of a step. A step that raises here (for example
// RcptTo with an empty list) would otherwise leave the request hanging
// inside a socket event: it counts as a failed step instead.
void TCustomSmtpClient::DoHighLevelAsync() {
  try {
    RunHighLevelStep();
  } catch (const std::exception& e) {
    FLastResponse = std::string("500 ") + e.what();
    FStatusCode = 500;
    SetErrorMessage();
    FRequestResult = 500;
    DoHighLevelAsync();
  }
}

void TCustomSmtpClient::RunHighLevelStep() {
  bool aborted = FState == smtpAbort;
  if (aborted) {
    FFctSet = 0;
    FHighLevelResult = 426;
    FErrorMessage = kAborted;
  }
  FHighLevelNext = &TCustomSmtpClient::DoHighLevelAsync;
  // After an abort the result stays 426 whatever the interrupted step left.
  if (FRequestResult != 0 && !aborted) {
    if (FCurrentFct == smtpFctEhlo) {
      FFctSet = SmtpFctBit(smtpFctHelo);  // no ESMTP: HELO, and no login
    } else {
      FHighLevelResult = FRequestResult;
      bool quitLeft = (FFctSet & SmtpFctBit(smtpFctQuit)) && FCurrentFct != smtpFctQuit;
      FFctSet = quitLeft ? SmtpFctBit(smtpFctQuit) : 0;
    }
  }

  static const TSmtpFct kOrder[] = {smtpFctConnect, smtpFctHelo,     smtpFctEhlo,   smtpFctAuth,
                                    smtpFctVrfy,    smtpFctMailFrom, smtpFctRcptTo, smtpFctData};
  static const TSmtpNextProc kSteps[] = {&TCustomSmtpClient::Connect, &TCustomSmtpClient::Helo,
                                         &TCustomSmtpClient::Ehlo,    &TCustomSmtpClient::Auth,
                                         &TCustomSmtpClient::Vrfy,    &TCustomSmtpClient::MailFrom,
                                         &TCustomSmtpClient::RcptTo,  &TCustomSmtpClient::Data};
  for (size_t i = 0; i < sizeof kOrder / sizeof kOrder[0]; ++i) {
    if (FFctSet & SmtpFctBit(kOrder[i])) {
      FCurrentFct = kOrder[i];
      FFctSet = static_cast<TSmtpFctSet>(FFctSet & ~SmtpFctBit(kOrder[i]));
      (this->*kSteps[i])();
      return;
    }
  }
  if (FFctSet & SmtpFctBit(smtpFctQuit)) {
    FCurrentFct = smtpFctQuit;
    FFctSet = static_cast<TSmtpFctSet>(FFctSet & ~SmtpFctBit(smtpFctQuit));
    Quit();
    return;
  }
  FFctSet = 0;
  FHighLevelNext = nullptr;
  FRequestCompleted = false;
  TriggerRequestDone(static_cast<uint16_t>(FHighLevelResult));
}

// Attachment files ------------------------------------------------------------

void TCustomSmtpClient::InitUUEncode(TByteFile& file, const std::string& path) {
  file.Handle = std::fopen(path.c_str(), "rb");
  if (!file.Handle) throw Exception("I/O error: cannot open '" + path + "'");
}

void TCustomSmtpClient::DoUUEncode(TByteFile& file, std::string& line, bool& more) {
  // 45 bytes make one line of 60 characters.
  unsigned char block[45];
  size_t got = std::fread(block, 1, sizeof block, file.Handle);
  if (std::ferror(file.Handle)) throw Exception("I/O error: cannot read an attachment");
  line.resize(64);
  line.resize(static_cast<size_t>(Base64EncodeBuffer(block, static_cast<int>(got), &line[0])));
  int c = std::fgetc(file.Handle);
  more = c != EOF;
  if (more) std::ungetc(c, file.Handle);
}

void TCustomSmtpClient::EndUUEncode(TByteFile& file) {
  if (!file.Handle) return;
  int result = std::fclose(file.Handle);
  file.Handle = nullptr;
  if (result != 0) throw Exception("I/O error: cannot close an attachment");
}

// ---------------------------------------------------------------------------
// Client with generated lines and attachments

TSmtpCli::TSmtpCli(TComponent* owner) : TCustomSmtpClient(owner) {
  FLineQueue = std::make_unique<TStringList>();
  FEmailFiles = std::make_unique<TStringList>();
}

TSmtpCli::~TSmtpCli() {
  // An attachment still open (a message cut short) is closed, not leaked.
  if (FAttachFile.Handle) std::fclose(FAttachFile.Handle);
  FAttachFile.Handle = nullptr;
  FLineQueue.reset();
  FEmailFiles.reset();
}

void TSmtpCli::SetEMailFiles(const TStrings* files) {
  FEmailFiles->Clear();
  if (!files) return;
  for (const auto& line : *files) {
    std::string path = Trim(line);
    if (path.empty()) continue;
    if (!FileExists(path)) throw SmtpException("File not found '" + path + "'");
    FEmailFiles->Add(path);
  }
}

void TSmtpCli::TriggerAttachContentType(int fileNumber, std::string& fileName, std::string& contentType) {
  if (OnAttachContentType) OnAttachContentType(this, fileNumber, fileName, contentType);
}

void TSmtpCli::TriggerAttachHeader(int fileNumber, const std::string& fileName, TStrings* hdrLines) {
  if (OnAttachHeader) OnAttachHeader(this, fileNumber, fileName, hdrLines);
}

void TSmtpCli::Data() {
  PrepareEMail();
  TCustomSmtpClient::Data();
}

void TSmtpCli::PrepareEMail() {
  if (FAttachFile.Handle) {
    std::fclose(FAttachFile.Handle);  // left open by a message cut short
    FAttachFile.Handle = nullptr;
  }
  FBodyPending = true;
  FCurrentFile = 0;
  FBodyLineNum = 0;
  FFileOpen = false;
  FLineQueue->Clear();
  FQueueHead = 0;
  if (FEmailFiles->Count() > 0) {
    FBoundary = "= Multipart Boundary " + FormatDateTime("mmddyyhhnn", Now());
    QueueLine("This is a multipart MIME message.");
    QueueLine("");
    QueueLine("--" + FBoundary);
    QueueLine("Content-Type: " + FContentTypeText + "; charset=\"" + CharSet + "\"");
    QueueLine("Content-Transfer-Encoding: 7bit");
    QueueLine("");
  } else {
    FBoundary.clear();
  }
  for (const auto& line : *FMailMessage) QueueLine(line);
}

void TSmtpCli::TriggerHeaderLine(char* line, int size) {
  if (!FBoundary.empty() && size > 0 && StartsWithNoCase(line, "CONTENT-TYPE:")) {
    std::string folded = "Content-Type: multipart/mixed;\r\n\tboundary=\"" + FBoundary + "\"";
    CopyLine(folded, line, size - 1);
  }
  TCustomSmtpClient::TriggerHeaderLine(line, size);
}

void TSmtpCli::TriggerGetData(int, char* msgLine, int maxLen, bool& more) {
  int limit = std::min(maxLen, kMaxDataLine);
  if (limit < 0) limit = 0;

  // Served by position: removing the first line of a long queue each time
  // would cost the whole rest of the queue per line.
  if (FQueueHead < FLineQueue->Count()) {
    CopyLine((*FLineQueue)[FQueueHead++], msgLine, limit);
    if (FQueueHead == FLineQueue->Count()) {
      FLineQueue->Clear();
      FQueueHead = 0;
    }
    more = true;
    return;
  }

  if (FBodyPending) {
    ++FBodyLineNum;
    TCustomSmtpClient::TriggerGetData(FBodyLineNum, msgLine, maxLen, more);
    if (more) return;
    FBodyPending = false;
  }

  if (FFileOpen) {
    bool fileHasMore = false;
    DoUUEncode(FAttachFile, FUULine, fileHasMore);
    CopyLine(FUULine, msgLine, limit);
    if (!fileHasMore) {
      FFileOpen = false;
      EndUUEncode(FAttachFile);
      ++FCurrentFile;
      if (FCurrentFile >= FEmailFiles->Count()) {
        QueueLine("");
        QueueLine("--" + FBoundary + "--");
      }
    }
    more = true;
    return;
  }

  if (FCurrentFile < FEmailFiles->Count()) {
    msgLine[0] = '\0';
    const std::string path = (*FEmailFiles)[FCurrentFile];
    InitUUEncode(FAttachFile, path);
    std::string fileName = ExtractFileName(path);
    std::string contentType = "application/octet-stream";
    TriggerAttachContentType(FCurrentFile, fileName, contentType);
    QueueLine("--" + FBoundary);
    QueueLine("Content-Type: " + contentType + ";");
    QueueLine("\tname=\"" + fileName + "\"");
    QueueLine("Content-Transfer-Encoding: base64");
    QueueLine("Content-Disposition: attachment;");
    QueueLine("\tfilename=\"" + ExtractFileName(path) + "\"");
    TriggerAttachHeader(FCurrentFile, fileName, FLineQueue.get());
    QueueLine("");
    FFileOpen = true;
    more = true;
    return;
  }

  more = false;
}

// ---------------------------------------------------------------------------
// Blocking client

TSyncSmtpCli::TSyncSmtpCli(TComponent* owner) : TSmtpCli(owner) {}

bool TSyncSmtpCli::WaitUntilReady() {
  FTimeOutDeadline = GetTickCount() + static_cast<DWORD>(Timeout) * 1000;
  for (;;) {
    if (FState == smtpReady) return FRequestResult == 0;
    MSG quit;
    bool terminating = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    // Compared as a signed distance, so a tick count that wraps still works.
    int32_t left = static_cast<int32_t>(FTimeOutDeadline - GetTickCount());
    if (terminating || (Timeout > 0 && left < 0)) {
      Abort();
      FErrorMessage = "426 Timeout";
      FStatusCode = 426;
      return false;
    }
    if (MultiThreaded)
      FSocket->ProcessMessages();
    else
      Application->ProcessMessages();
    if (FState == smtpReady) continue;
    // Sleep until the next message instead of spinning.
    DWORD wait = Timeout > 0 ? static_cast<DWORD>(std::max<int32_t>(0, std::min<int32_t>(left, 100))) : 100;
    MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

bool TSyncSmtpCli::Synchronize(TSmtpNextProc operation) {
  try {
    (this->*operation)();
    return WaitUntilReady();
  } catch (const std::exception&) {
    return false;
  }
}

bool TSyncSmtpCli::ConnectSync() { return Synchronize(&TCustomSmtpClient::Connect); }
bool TSyncSmtpCli::HeloSync() { return Synchronize(&TCustomSmtpClient::Helo); }
bool TSyncSmtpCli::EhloSync() { return Synchronize(&TCustomSmtpClient::Ehlo); }
bool TSyncSmtpCli::AuthSync() { return Synchronize(&TCustomSmtpClient::Auth); }
bool TSyncSmtpCli::VrfySync() { return Synchronize(&TCustomSmtpClient::Vrfy); }
bool TSyncSmtpCli::MailFromSync() { return Synchronize(&TCustomSmtpClient::MailFrom); }
bool TSyncSmtpCli::RcptToSync() { return Synchronize(&TCustomSmtpClient::RcptTo); }
bool TSyncSmtpCli::DataSync() { return Synchronize(&TCustomSmtpClient::Data); }
bool TSyncSmtpCli::QuitSync() { return Synchronize(&TCustomSmtpClient::Quit); }
bool TSyncSmtpCli::RsetSync() { return Synchronize(&TCustomSmtpClient::Rset); }
bool TSyncSmtpCli::AbortSync() { return Synchronize(&TCustomSmtpClient::Abort); }
bool TSyncSmtpCli::OpenSync() { return Synchronize(&TCustomSmtpClient::Open); }
bool TSyncSmtpCli::MailSync() { return Synchronize(&TCustomSmtpClient::Mail); }
