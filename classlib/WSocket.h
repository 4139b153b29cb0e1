// Asynchronous TCP client socket on a hidden window: name lookup, connect,
// receive, send and close, each reported by an event from the thread's
// message loop. Winsock 1.1 ("wsock32.dll") is loaded by name at first use,
// so programs linking this unit do not import it. Win32.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Classes.h"

enum TSocketState : uint8_t { wsClosed, wsConnecting, wsConnected };

// Sender and the Winsock error number (0 = success).
using TSocketEvent = std::function<void(TObject* Sender, uint16_t Error)>;

class ESocketException : public Exception {
  using Exception::Exception;
};

class TWSocket : public TComponent {
 public:
  explicit TWSocket(TComponent* owner = nullptr);
  ~TWSocket() override;

  // Where Connect goes: a dotted IPv4 address, a port number or service
  // name, and the protocol ("tcp").
  std::string Addr;
  std::string Port;
  std::string Proto = "tcp";

  const std::string& DnsResult() const { return dnsResult_; }
  TSocketState State() const { return state_; }
  uintptr_t HSocket() const { return socket_; }  // the SOCKET, INVALID_SOCKET when none
  // The dotted address of this end of the connection, "" unless connected.
  std::string LocalAddr() const;

  // Looks `host` up (a dotted address is taken as it stands); always
  // answered later by OnDnsLookupDone, never from inside this call.
  void DnsLookup(const std::string& host);
  // A running lookup is reported done at once with error 10004.
  void CancelDnsLookup();

  // Starts connecting to Addr:Port; OnSessionConnected follows. Raises
  // ESocketException when the port or address cannot be used.
  void Connect();

  // Copies at most `size` received bytes; answers their number, 0 or less
  // when nothing can be read.
  int Receive(void* buffer, int size);

  // Queues `text` and starts sending the queue; OnDataSent follows, from
  // the message loop, once the whole queue has gone to the system (when a
  // handler is set at that moment: set it before sending). Every
  // connection has TCP_NODELAY: callers hand over whole commands or large
  // blocks, never a line at a time.
  int SendStr(const std::string& text);
  // Queues bytes without starting to send them.
  void PutDataInSendBuffer(const void* data, int length);
  // Queued bytes the system has not taken yet.
  size_t BufferedBytes() const {
    return sendOffset_ < sendBuffer_.size() ? sendBuffer_.size() - sendOffset_ : 0;
  }

  // Both report OnSessionClosed at once when the socket was connecting or
  // connected; Abort resets the connection instead of closing it in order.
  void Close();
  void Abort();

  // Dispatches the messages waiting for this socket's window only.
  void ProcessMessages();
  HWND Handle() const { return window_; }  // the window its events come through

  TSocketEvent OnDnsLookupDone;
  TSocketEvent OnSessionConnected;
  TSocketEvent OnDataAvailable;
  TSocketEvent OnDataSent;
  TSocketEvent OnSessionClosed;

 private:
  bool HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  void HandleSelect(WPARAM wp, LPARAM lp);
  void HandleLookupDone(WPARAM wp, LPARAM lp);
  void HandleDataSent(WPARAM wp);
  void TryToSend();
  void DeliverPendingData();
  void CloseHandle(bool reset);
  void Fire(const TSocketEvent& event, uint16_t error);

  HWND window_ = nullptr;
  uintptr_t socket_;  // a SOCKET; kept as a number so no Winsock header leaks out
  TSocketState state_ = wsClosed;
  std::string dnsResult_;

  // Name lookup: the request handle (0 for a dotted address answered by a
  // posted message) and a number that tells a current answer from a stale one.
  HANDLE lookupHandle_ = nullptr;
  bool lookupRunning_ = false;
  uint32_t lookupSerial_ = 0;
  char* hostBuffer_ = nullptr;

  std::string sendBuffer_;
  size_t sendOffset_ = 0;
  bool waitingForWrite_ = false;
  bool dataSentPosted_ = false;  // one posted data-sent report at a time
  int readError_ = 0;            // the last failed read's error on this connection
  uint32_t connectionSerial_ = 0;
};

// This machine's DNS name with its primary DNS suffix, when it has one: a
// Windows computer name alone is one label, or "" on a machine without one.
std::string LocalDnsName();
// Descriptive text of a Winsock error number.
std::string WSocketErrorDesc(int error);
