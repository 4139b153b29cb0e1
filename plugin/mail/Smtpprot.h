// SMTP client component: an event-driven engine over TWSocket that speaks
// RFC 5321 with login by AUTH PLAIN (RFC 4616), LOGIN and CRAM-MD5
// (RFC 4954, RFC 2195, digests by RFC 1321); the client class that adds
// generated lines and base64 attachments; and a blocking variant. Win32.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Forms.h"
#include "Smtp_codec.h"
#include "Smtp_reply.h"
#include "WSocket.h"

enum TSmtpState : uint8_t {
  smtpReady,
  smtpDnsLookup,
  smtpConnecting,
  smtpConnected,
  smtpInternalReady,
  smtpWaitingBanner,
  smtpWaitingResponse,
  smtpAbort
};

enum TSmtpRequest : uint8_t {
  smtpConnect,
  smtpHelo,
  smtpMailFrom,
  smtpVrfy,
  smtpRcptTo,
  smtpData,
  smtpQuit,
  smtpRset,
  smtpOpen,
  smtpMail,
  smtpEhlo,
  smtpAuth,
  smtpCustom
};

enum TSmtpFct : uint8_t {
  smtpFctNone,
  smtpFctHelo,
  smtpFctConnect,
  smtpFctMailFrom,
  smtpFctRcptTo,
  smtpFctData,
  smtpFctVrfy,
  smtpFctQuit,
  smtpFctRset,
  smtpFctEhlo,
  smtpFctAuth
};

// Bit n stands for TSmtpFct member n.
using TSmtpFctSet = uint16_t;
constexpr TSmtpFctSet SmtpFctBit(TSmtpFct fct) { return static_cast<TSmtpFctSet>(1u << fct); }

enum TSmtpContentType : uint8_t { smtpHTML, smtpPlainText };
enum TSmtpAuthType : uint8_t { smtpAuthNone, smtpAuthPlain, smtpAuthLogin, smtpAuthCramMD5 };

constexpr UINT WM_SMTP_REQUEST_DONE = WM_USER + 1;

class TCustomSmtpClient;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TSmtpDisplay = std::function<void(TObject* Sender, const std::string& Msg)>;
using TSmtpHeaderLineEvent = std::function<void(TObject* Sender, char* Msg, int Size)>;
using TSmtpProcessHeaderEvent = std::function<void(TObject* Sender, TStrings* HdrLines)>;
using TSmtpGetDataEvent =
    std::function<void(TObject* Sender, int LineNum, char* MsgLine, int MaxLen, bool& More)>;
using TSmtpRequestDone = std::function<void(TObject* Sender, TSmtpRequest RqType, uint16_t Error)>;
using TSessionConnected = std::function<void(TObject* Sender, uint16_t Error)>;
using TSessionClosed = std::function<void(TObject* Sender, uint16_t Error)>;
using TSmtpAttachmentContentType =
    std::function<void(TObject* Sender, int FileNumber, std::string& FileName, std::string& ContentType)>;
using TSmtpAttachHeader =
    std::function<void(TObject* Sender, int FileNumber, const std::string& FileName, TStrings* HdrLines)>;

// A step of the engine: a reply handler, a continuation or a request.
using TSmtpNextProc = void (TCustomSmtpClient::*)();

class SmtpException : public Exception {
  using Exception::Exception;
};

// A file read byte by byte for an attachment.
struct TByteFile {
  std::FILE* Handle = nullptr;
};

const char* SmtpStateName(TSmtpState state);

// Unit routines of the default header. LocalZoneBias is the system's
// offset in minutes, UTC minus local time (0 when it reports none).
int LocalZoneBias();
std::string Rfc822DateTime(TDateTime t);
std::string TimeZoneOffset();

class TCustomSmtpClient : public TComponent {
 public:
  explicit TCustomSmtpClient(TComponent* owner);
  ~TCustomSmtpClient() override;

  std::string Host;
  std::string Port;
  std::string SignOn;  // empty: the machine's DNS name, else the connection's address literal
  // What HELO and EHLO send; "" only while unconnected on a machine without a DNS name.
  std::string HeloName() const;
  std::string Username;
  std::string Password;
  TSmtpAuthType AuthType = smtpAuthNone;
  std::string FromName;
  TStrings& RcptName() { return *FRcptName; }
  TStrings& MailMessage() { return *FMailMessage; }
  std::string HdrFrom, HdrTo, HdrReplyTo, HdrReturnPath, HdrSubject, HdrSender;
  TSmtpState State() const { return FState; }
  std::string CharSet;
  TSmtpContentType ContentType() const { return FContentType; }
  void SetContentType(TSmtpContentType value);
  const std::string& ErrorMessage() const { return FErrorMessage; }
  const std::string& LastResponse() const { return FLastResponse; }
  // The name the last HELO or EHLO carried.
  const std::string& GreetingName() const { return FGreetingName; }
  int Tag = 0;
  bool Connected() const { return FConnected; }
  // Tick count of the running request's last step forward: the command
  // that waits for its reply was sent, or the socket took message data.
  // Reply lines, continuation lines among them, do not count.
  DWORD WaitingSince() const { return FWaitingSince; }
  // The refusal lines of the last RcptTo, one per refused recipient, in
  // the order of RcptName.
  const std::vector<std::string>& RcptRefusals() const { return FRcptRefusals; }
  // MAIL FROM has been sent and no accepted end of data or RSET has closed
  // the transaction since.
  bool TransactionOpen() const { return FTransactionOpen; }
  // What the server sent of a line that has not ended.
  std::string UnfinishedReply() const { return FReader.Unfinished(); }
  // The request running (or last run), and the bytes of message data the
  // last DATA has handed to the socket so far.
  TSmtpRequest RequestType() const { return FRequestType; }
  size_t DataBytes() const { return FDataBytes; }
  size_t UnsentBytes() const { return FSocket->BufferedBytes(); }  // not yet taken by the system

  TSmtpDisplay OnDisplay;
  TSmtpDisplay OnCommand;
  TSmtpDisplay OnResponse;
  TSmtpGetDataEvent OnGetData;
  TSmtpHeaderLineEvent OnHeaderLine;
  TSmtpProcessHeaderEvent OnProcessHeader;
  TSmtpRequestDone OnRequestDone;
  TNotifyEvent OnStateChange;
  TSessionConnected OnSessionConnected;
  TSessionClosed OnSessionClosed;
  // Development trace of the engine: one line per change of State or of a
  // continuation ("State: smtpReady -> smtpDnsLookup"). Unset in the product.
  std::function<void(const std::string& line)> OnTrace;

  // Requests: each returns at once and ends in one OnRequestDone; misuse
  // raises SmtpException before anything is sent.
  virtual void Connect();
  virtual void Helo();
  virtual void Ehlo();
  virtual void Auth();
  virtual void Vrfy();
  virtual void MailFrom();
  virtual void RcptTo();
  virtual void Data();
  virtual void Quit();  // closes the connection after the reply, whatever it is
  virtual void Rset();
  virtual void Abort();  // any state; raises nothing
  virtual void Open();   // connect, then HELO, or EHLO and the login
  virtual void Mail();   // MAIL FROM, the recipients, the message
  void ClearErrorMessage() { FErrorMessage.clear(); }

 protected:
  virtual void TriggerDisplay(const std::string& msg);
  virtual void TriggerCommand(const std::string& msg);
  virtual void TriggerResponse(const std::string& msg);
  virtual void TriggerRequestDone(uint16_t error);
  virtual void TriggerStateChange();
  virtual void TriggerGetData(int lineNum, char* msgLine, int maxLen, bool& more);
  virtual void TriggerHeaderLine(char* line, int size);
  virtual void TriggerProcessHeader(TStrings* hdrLines);
  virtual void TriggerSessionConnected(uint16_t error);
  virtual void TriggerSessionClosed(uint16_t error);
  virtual void SendCommand(const std::string& cmd, const std::string& display);
  virtual void InitUUEncode(TByteFile& file, const std::string& path);
  virtual void DoUUEncode(TByteFile& file, std::string& line, bool& more);
  virtual void EndUUEncode(TByteFile& file);
  virtual void WndProc(TMessage& msg);

  void CheckReady();
  void StateChange(TSmtpState state);
  // The one writer of State: StateChange notifies, the returns to
  // smtpInternalReady between the internal steps of a request do not.
  void SetState(TSmtpState state, bool notify);
  void ReturnToInternalReady() { SetState(smtpInternalReady, false); }
  // The one writer of FReplyContinuation and FHighLevelNext.
  void SetNextProc(TSmtpNextProc& slot, TSmtpNextProc proc);
  static const char* NextProcName(TSmtpNextProc proc);
  void SetErrorMessage();
  void DisplayLastResponse();
  void ExecAsync(TSmtpRequest request, const std::string& cmd, std::initializer_list<uint16_t> acceptedCodes,
                 TSmtpNextProc next, const std::string& display = std::string());

  // Socket events.
  void WSocketDnsLookupDone(TObject* sender, uint16_t error);
  void WSocketSessionConnected(TObject* sender, uint16_t error);
  void WSocketDataAvailable(TObject* sender, uint16_t error);
  void WSocketSessionClosed(TObject* sender, uint16_t error);
  void WSocketDataSent(TObject* sender, uint16_t error);

  // Reply handling and continuations. DispatchReply hands each complete
  // reply (every line of it, FReader.Reply()) to the handler of the current
  // state; FLastResponse is its last line.
  void DispatchReply(uint16_t error);
  void NextExecAsync();
  void JudgeGreeting(uint16_t error);
  void EhloNext();
  void AuthNextLogin();
  void AuthNextLoginNext();
  void AuthNextCramMD5();
  void RcptToNext();
  void RcptToDone();
  void DataNext();
  void EndOfDataDone();
  void RsetDone();
  void QuitDone();
  void HighLevelAsync(TSmtpRequest request, TSmtpFctSet steps);
  void DoHighLevelAsync();

  std::unique_ptr<TWSocket> FSocket;
  std::unique_ptr<TStringList> FRcptName;
  std::unique_ptr<TStringList> FMailMessage;
  TSmtpState FState = smtpReady;
  TSmtpContentType FContentType = smtpHTML;
  std::string FContentTypeText;
  std::string FLastResponse;
  std::string FGreetingName;
  std::string FErrorMessage;
  bool FConnected = false;
  bool FExtendedSmtp = false;
  TSmtpRequest FRequestType = smtpConnect;
  bool FRequestCompleted = false;
  int FRequestResult = 0;
  int FStatusCode = 0;
  SmtpReplyReader FReader;
  TSmtpFctSet FFctSet = 0;
  TSmtpFct FCurrentFct = smtpFctNone;
  int FHighLevelResult = 0;
  bool FHighLevelRunning = false;
  TSmtpNextProc FHighLevelNext = nullptr;
  uint16_t FAcceptedCodes[17] = {};
  TSmtpNextProc FReplyContinuation = nullptr;
  HWND FWindowHandle = nullptr;
  int FItemIndex = 0;
  std::unique_ptr<TStringList> FHeaderLines;
  int FLineNum = 0;
  bool FMoreLines = false;

 private:
  void CompleteAtOnce(const std::string& reply);
  void FailLookupOrConnect(uint16_t error);
  void FailOverlongReply();
  bool AppendDataLine();
  void AppendTransparentLine(char* text, size_t length);
  void AppendToDataBlock(const char* text, size_t length);
  void RunHighLevelStep();
  void Trace(const char* what, const char* from, const char* to);
  void WMSmtpRequestDone(TMessage& msg);

  DWORD FWaitingSince = 0;
  std::vector<std::string> FRcptRefusals;
  int FRcptResult = 0;  // the code of the first refusal
  bool FTransactionOpen = false;
  size_t FDataBytes = 0;
  // Counts the requests started from smtpReady; a posted completion carries
  // the count, so one that arrives after the next request began is dropped.
  uint32_t FRequestSerial = 0;
  // Reused for every message: the data phase allocates nothing per line.
  std::string FDataBlock;
  std::string FDisplayLine;
  std::vector<char> FLineBuffer;
};

class TSmtpCli : public TCustomSmtpClient {
 public:
  explicit TSmtpCli(TComponent* owner);
  ~TSmtpCli() override;

  TStrings& EmailFiles() { return *FEmailFiles; }
  // Takes the trimmed, non-empty lines; raises "File not found '...'" at
  // the first path that names no file.
  void SetEMailFiles(const TStrings* files);

  TSmtpAttachmentContentType OnAttachContentType;
  TSmtpAttachHeader OnAttachHeader;

  void Data() override;

 protected:
  void TriggerGetData(int lineNum, char* msgLine, int maxLen, bool& more) override;
  void TriggerHeaderLine(char* line, int size) override;
  virtual void TriggerAttachContentType(int fileNumber, std::string& fileName, std::string& contentType);
  virtual void TriggerAttachHeader(int fileNumber, const std::string& fileName, TStrings* hdrLines);

  std::unique_ptr<TStringList> FLineQueue;
  std::unique_ptr<TStringList> FEmailFiles;
  int FCurrentFile = 0;
  std::string FBoundary;
  TByteFile FAttachFile;
  bool FFileOpen = false;
  bool FBodyPending = false;
  int FBodyLineNum = 0;

 private:
  void PrepareEMail();
  void QueueLine(const std::string& line) { FLineQueue->Add(line); }
  int FQueueHead = 0;   // lines before it have been served
  std::string FUULine;  // one base64 line, reused
};

class TSyncSmtpCli : public TSmtpCli {
 public:
  explicit TSyncSmtpCli(TComponent* owner);

  int Timeout = 15;  // seconds; 0 or less waits without limit
  bool MultiThreaded = false;

  // Pumps messages until the running request has ended (true when it
  // succeeded) or Timeout has passed (false, ErrorMessage "426 Timeout").
  virtual bool WaitUntilReady();
  virtual bool RcptToSync();
  virtual bool QuitSync();
  virtual bool RsetSync();
  virtual bool OpenSync();
  virtual bool MailSync();

 protected:
  bool Synchronize(TSmtpNextProc operation);
  DWORD FTimeOutDeadline = 0;
};
