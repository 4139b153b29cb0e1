// The SMTP commands, the login, the data phase and the high-level
// requests, on top of the engine in Smtpprot.cpp.
#include <algorithm>
#include <cstring>

#include "Smtpprot.h"
#include "Smtpprot_internal.h"
#include "SysUtils.h"

using namespace smtpprot;

namespace {

// FItemIndex before the first recipient or data line.
constexpr int kBeforeFirstItem = -1;

constexpr int kHeaderLineSize = 1024;
// Message data goes to the socket in blocks of about this size: a write per
// line costs a system call each, and a lone small write waits for the
// server's delayed acknowledgement.
constexpr size_t kDataBlockSize = 65536;

const char kAborted[] = "426 Operation aborted.";

bool HasAngles(const std::string& s) {
  return s.find('<') != std::string::npos && s.find('>') != std::string::npos;
}

std::string Bracketed(const std::string& address) {
  return HasAngles(address) ? Trim(address) : "<" + Trim(address) + ">";
}

}  // namespace

// Commands -------------------------------------------------------------------

// A Windows computer name is a single label (or nothing), and servers that
// insist on a fully-qualified name refuse it; RFC 5321 wants the domain name,
// or an address literal where the client has none.
std::string TCustomSmtpClient::HeloName() const {
  if (!SignOn.empty()) return SignOn;
  const std::string name = LocalDnsName();
  if (IsQualifiedDomainName(name)) return name;
  const std::string address = FSocket->LocalAddr();
  return address.empty() ? std::string() : "[" + address + "]";
}

void TCustomSmtpClient::Helo() {
  FCurrentFct = smtpFctHelo;
  FGreetingName = HeloName();
  ExecAsync(smtpHelo, "HELO " + FGreetingName, {250}, nullptr);
}

void TCustomSmtpClient::Ehlo() {
  FCurrentFct = smtpFctEhlo;
  FGreetingName = HeloName();
  ExecAsync(smtpEhlo, "EHLO " + FGreetingName, {250}, &TCustomSmtpClient::EhloNext);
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
  ReturnToInternalReady();
  ExecAsync(smtpAuth, Base64Encode(Username), {334}, &TCustomSmtpClient::AuthNextLoginNext, "[CENSORED]");
}

void TCustomSmtpClient::AuthNextLoginNext() {
  if (FRequestResult != 0) {
    TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
    return;
  }
  ReturnToInternalReady();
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
  ReturnToInternalReady();
  ExecAsync(smtpAuth, Base64Encode(answer), {235}, nullptr, "[CENSORED]");
}

void TCustomSmtpClient::Vrfy() {
  FCurrentFct = smtpFctVrfy;
  ExecAsync(smtpVrfy, "VRFY " + HdrTo, {250}, nullptr);
}

void TCustomSmtpClient::MailFrom() {
  FCurrentFct = smtpFctMailFrom;
  ExecAsync(smtpMailFrom, "MAIL FROM:" + Bracketed(FromName), {250}, nullptr);
  // Whatever the reply, the server may now hold a transaction.
  FTransactionOpen = true;
}

void TCustomSmtpClient::RcptTo() {
  if (FRcptName->Count() == 0) throw SmtpException("RcptName list is empty");
  FCurrentFct = smtpFctRcptTo;
  FItemIndex = kBeforeFirstItem;
  FRcptRefusals.clear();
  FRcptResult = 0;
  RcptToNext();
}

void TCustomSmtpClient::RcptToNext() {
  ++FItemIndex;
  ExecAsync(smtpRcptTo, "RCPT TO:" + Bracketed((*FRcptName)[FItemIndex]), {250, 251},
            &TCustomSmtpClient::RcptToDone);
}

// Every recipient is offered and every refusal kept: one refused recipient
// fails the request, wherever it stands in the list.
void TCustomSmtpClient::RcptToDone() {
  if (FRequestResult != 0) {
    FRcptRefusals.push_back(FLastResponse);
    if (FRcptResult == 0) FRcptResult = FRequestResult;
  }
  if (FItemIndex < FRcptName->Count() - 1) {
    ReturnToInternalReady();
    RcptToNext();
    return;
  }
  FRequestResult = FRcptResult;
  TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
}

void TCustomSmtpClient::Data() {
  FLineNum = 0;
  FDataBytes = 0;
  FMoreLines = true;
  FItemIndex = kBeforeFirstItem;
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
  h.Add("MIME-Version: 1.0");
  h.Add("Content-Type: " + FContentTypeText + "; charset=\"" + CharSet + "\"");
  h.Add("Date: " + Rfc822DateTime(Now()));
  TriggerProcessHeader(FHeaderLines.get());
  FHeaderLines->Add("");
  FCurrentFct = smtpFctData;
  ExecAsync(smtpData, "DATA", {354}, &TCustomSmtpClient::DataNext);
}

void TCustomSmtpClient::WSocketDataSent(TObject*, uint16_t) {
  if (!FConnected) return;  // the closed event has ended the request
  ReturnToInternalReady();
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
  if (FItemIndex == kBeforeFirstItem) {  // the continuation of the DATA reply
    if (FRequestResult != 0) {
      TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
      return;
    }
    // From here replies are only shown until "." has been sent.
    ReturnToInternalReady();
  }

  FDataBlock.clear();
  FDataBlock.reserve(kDataBlockSize + kMaxDataLine + 4);
  while (FDataBlock.size() < kDataBlockSize) {
    if (!AppendDataLine()) {
      FSocket->OnDataSent = nullptr;
      FDataBytes += FDataBlock.size();
      FSocket->PutDataInSendBuffer(FDataBlock.data(), static_cast<int>(FDataBlock.size()));
      ExecAsync(smtpData, ".", {250}, &TCustomSmtpClient::EndOfDataDone);
      return;
    }
  }
  FSocket->OnDataSent = [this](TObject* s, uint16_t e) { WSocketDataSent(s, e); };
  FDataBytes += FDataBlock.size();
  FSocket->SendStr(FDataBlock);
}

// Adds the next header or body line to the block; false when the body has
// ended.
bool TCustomSmtpClient::AppendDataLine() {
  ++FItemIndex;
  if (FItemIndex < FHeaderLines->Count()) {
    // Sized to the line, so a long (or folded) header line goes out whole.
    const std::string& header = (*FHeaderLines)[FItemIndex];
    // Slot 0 again for a dot: a header line is data like any other.
    size_t size = std::max(static_cast<size_t>(kHeaderLineSize), header.size() + 1);
    if (FLineBuffer.size() < size + 1) FLineBuffer.resize(size + 1);
    char* line = FLineBuffer.data() + 1;
    CopyLine(header, line, static_cast<int>(size) - 1);
    TriggerHeaderLine(line, static_cast<int>(size));
    line[size - 1] = '\0';
    AppendTransparentLine(line, strnlen(line, size));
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
  // Bounded by that zero; the runtime's strlen beats a byte-wise strnlen.
  AppendTransparentLine(line + 1, std::strlen(line + 1));
  return true;
}

// A line that begins with a dot gets a second one (the byte before `text` is
// free for it), so that no line of the message can end the data early.
void TCustomSmtpClient::AppendTransparentLine(char* text, size_t length) {
  if (text[0] == '.') {
    *--text = '.';
    ++length;
  }
  AppendToDataBlock(text, length);
}

void TCustomSmtpClient::AppendToDataBlock(const char* text, size_t length) {
  FDisplayLine.assign("< ", 2);
  FDisplayLine.append(text, length);
  TriggerDisplay(FDisplayLine);
  FDataBlock.append(text, length);
  FDataBlock.append("\r\n", 2);
}

void TCustomSmtpClient::EndOfDataDone() {
  if (FRequestResult == 0) FTransactionOpen = false;
  TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
}

void TCustomSmtpClient::Rset() {
  FCurrentFct = smtpFctRset;
  ExecAsync(smtpRset, "RSET", {250}, &TCustomSmtpClient::RsetDone);
}

void TCustomSmtpClient::RsetDone() {
  if (FRequestResult == 0) FTransactionOpen = false;
  TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
}

void TCustomSmtpClient::Quit() {
  CheckReady();
  FCurrentFct = smtpFctQuit;
  if (FConnected) {
    ExecAsync(smtpQuit, "QUIT", {221}, &TCustomSmtpClient::QuitDone);
    return;
  }
  // Nothing to close: succeeds at once, and says so in the result too.
  FRequestType = smtpQuit;
  FRequestCompleted = false;
  FRequestResult = 0;
  TriggerRequestDone(0);
}

// QUIT goes out once per connection: whatever its reply, the client then
// closes. Asking again a server that refuses QUIT and keeps the line only
// meets the same refusal.
void TCustomSmtpClient::QuitDone() {
  TriggerRequestDone(static_cast<uint16_t>(FRequestResult));
  FSocket->Close();  // completed first: its closed event reports nothing more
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
    SetNextProc(FHighLevelNext, nullptr);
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
  SetNextProc(FHighLevelNext, &TCustomSmtpClient::DoHighLevelAsync);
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
  SetNextProc(FHighLevelNext, nullptr);
  FRequestCompleted = false;
  TriggerRequestDone(static_cast<uint16_t>(FHighLevelResult));
}
