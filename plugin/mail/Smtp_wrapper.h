// SMTPWrapper: the mail session driver. Owns the SMTP client and the
// connect timer, turns the client's asynchronous requests into blocking
// calls by pumping the thread's messages, keeps the transcript and reports
// progress to the status window while one is shown. Win32.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Smtp_message.h"
#include "Smtp_status.h"
#include "Smtpprot.h"

// A result text that reports a failure: callers test the first five characters.
inline bool IsError(const std::string& text) { return text.compare(0, 5, "ERROR") == 0; }

class TTimer;

class SMTPWrapper : public SMTPMessage {
 public:
  SMTPWrapper();
  ~SMTPWrapper();

  std::string Connect();
  std::string SendOneMessage();
  std::string InternalSendMessage();
  std::string Disconnect();
  bool IsConnected() const;

  void SmtpRequestDone(TObject* Sender, TSmtpRequest RqType, uint16_t Error);
  void SmtpDisplay(TObject* Sender, const std::string& Msg);
  void ConnectTimeout(TObject* Sender);

  TSmtpCli* objSmtpCli = nullptr;       // owned by the application object
  TTimer* tmrConnectTimeout = nullptr;  // likewise
  std::string strLastError;
  bool blnBusy = false;

  // The status window while it is shown (owned); every step is reported
  // to it, and a window still shown is freed with the wrapper.
  SMTPStatusWindow* dlgStatus = nullptr;
  // Takes every trace text of the session steps; the plug-in passes them on
  // to its debug log while tracing is on. Unset: no trace.
  std::function<void(const std::string& text)> OnDebugLog;

  // The open session was opened for the message being sent and is closed
  // right after it (DoSend sets it when it connected for the send): refused
  // recipients then need no reset, QUIT follows at once.
  bool blnOwnSession = false;

  // No item of strFrom is an address the cleaner keeps (DoSend reads the
  // sender as "SMTP-FromAssign" does): the envelope check refuses it.
  bool blnSenderRefused = false;

  // Seconds a request past the opening may wait for its reply (or, while
  // the message data goes out, without progress); the Timeout setting
  // applies instead when it is larger.
  int intRequestTimeout = 120;

 private:
  // Runs one client request and waits for its end; false when it failed.
  bool Request(void (TSmtpCli::*start)(), bool guarded);
  void WaitWhileBusy(bool guarded);
  uint32_t ReplyBoundMs() const;
  uint32_t WaitBoundMs() const;  // of the reply or the data the client waits for now
  bool ClientBusy() const;       // a request of the client runs
  void WaitUntilClientReady();
  std::string MissingFile() const;  // the first attachment or image path that names no file
  // The bare address of a sender or recipient entry, as the envelope carries it.
  std::string EnvelopeAddress(const std::string& entry) const;
  // The first sender or recipient entry whose address cannot go on the
  // envelope (none, or not ASCII), named; empty when all can.
  std::string EnvelopeFault() const;
  void Log(const std::string& text) const;

  std::string strDataError;  // a file part that failed while the data went out
};
