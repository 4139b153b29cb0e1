/*
 * Runs TCP client sockets through window messages. Connect registers a socket with WSAAsyncSelect,
 * and the hidden window passes select, lookup and self-posted messages through HandleMessage to
 * handlers that fire the user events. Every Winsock call goes through a table filled from
 * wsock32.dll on first use. Outgoing bytes collect in sendBuffer_, and TryToSend drains them until
 * the system would block, resuming on FD_WRITE. Lookup and connection serial numbers let the
 * handlers drop messages posted for an earlier request or socket, and CloseHandle resets all
 * per-connection state.
 */
#include "WSocket.h"

// Types and constants only: every Winsock function is reached through the
// table below, so the module imports nothing from Winsock.
#include <winsock2.h>

#include <climits>
#include <cstdlib>

#include "Forms.h"

namespace {

// HandleMessage claims only the range from kSelectMsg to kDataSentMsg, so a new message number
// must lie inside it or widen that check.
constexpr UINT kSelectMsg = WM_USER + 1;       // wParam socket, lParam event and error
constexpr UINT kLookupMsg = WM_USER + 2;       // wParam request handle, lParam error
constexpr UINT kLocalLookupMsg = WM_USER + 3;  // wParam lookup serial, lParam error
constexpr UINT kDataSentMsg = WM_USER + 4;     // wParam connection serial
// Caps the OnDataAvailable calls DeliverPendingData makes before an FD_CLOSE is acted on.
constexpr int kPendingDataRounds = 64;         // reads offered when the peer has closed

struct WinsockApi {
  int(WINAPI* WSAStartup)(WORD, LPWSADATA);
  SOCKET(WINAPI* socket)(int, int, int);
  int(WINAPI* closesocket)(SOCKET);
  int(WINAPI* connect)(SOCKET, const sockaddr*, int);
  int(WINAPI* send)(SOCKET, const char*, int, int);
  int(WINAPI* recv)(SOCKET, char*, int, int);
  int(WINAPI* WSAAsyncSelect)(SOCKET, HWND, u_int, long);
  HANDLE(WINAPI* WSAAsyncGetHostByName)(HWND, u_int, const char*, char*, int);
  int(WINAPI* WSACancelAsyncRequest)(HANDLE);
  int(WINAPI* WSAGetLastError)();
  int(WINAPI* getsockname)(SOCKET, sockaddr*, int*);
  unsigned long(WINAPI* inet_addr)(const char*);
  servent*(WINAPI* getservbyname)(const char*, const char*);
  int(WINAPI* setsockopt)(SOCKET, int, int, const char*, int);
  int(WINAPI* ioctlsocket)(SOCKET, long, u_long*);
};

// A missing export leaves the entry null and clears `complete`, so every name is tried before
// Winsock() gives up.
template <typename T>
void Bind(HMODULE module, const char* name, T& entry, bool& complete) {
  FARPROC proc = GetProcAddress(module, name);
  if (!proc) complete = false;
  // Through void(*)() so the compiler accepts the change of function type.
  entry = reinterpret_cast<T>(reinterpret_cast<void (*)()>(proc));
}

// Loaded on first use and kept for the life of the process.
const WinsockApi& Winsock() {
  static WinsockApi api;
  static bool loaded = false;
  // `loaded` is set only after WSAStartup succeeds, so a failed first use throws, and the next
  // call tries the whole load again.
  if (loaded) return api;
  HMODULE module = LoadLibraryA("wsock32.dll");
  if (!module) throw ESocketException("Unable to load wsock32.dll");
  bool complete = true;
  Bind(module, "WSAStartup", api.WSAStartup, complete);
  Bind(module, "socket", api.socket, complete);
  Bind(module, "closesocket", api.closesocket, complete);
  Bind(module, "connect", api.connect, complete);
  Bind(module, "send", api.send, complete);
  Bind(module, "recv", api.recv, complete);
  Bind(module, "WSAAsyncSelect", api.WSAAsyncSelect, complete);
  Bind(module, "WSAAsyncGetHostByName", api.WSAAsyncGetHostByName, complete);
  Bind(module, "WSACancelAsyncRequest", api.WSACancelAsyncRequest, complete);
  Bind(module, "WSAGetLastError", api.WSAGetLastError, complete);
  Bind(module, "getsockname", api.getsockname, complete);
  Bind(module, "inet_addr", api.inet_addr, complete);
  Bind(module, "getservbyname", api.getservbyname, complete);
  Bind(module, "setsockopt", api.setsockopt, complete);
  Bind(module, "ioctlsocket", api.ioctlsocket, complete);
  if (!complete) throw ESocketException("wsock32.dll lacks a function this program needs");
  WSADATA data;
  int error = api.WSAStartup(MAKEWORD(1, 1), &data);
  if (error != 0) throw ESocketException("Winsock startup failed: " + WSocketErrorDesc(error));
  loaded = true;
  return api;
}

std::string DottedAddress(const unsigned char* a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

bool AllDigits(const std::string& s) {
  // An empty Port is not a number, so Connect looks it up as a service name.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Swaps the two bytes, which is network order on little-endian Windows: 25 (0x0019) becomes
// 0x1900.
uint16_t NetworkOrder(uint16_t port) { return static_cast<uint16_t>((port >> 8) | (port << 8)); }

}  // namespace

TWSocket::TWSocket(TComponent* owner) : TComponent(owner), socket_(INVALID_SOCKET) {
  window_ = AllocateHWnd([this](TMessage& m) { return HandleMessage(m.Msg, m.WParam, m.LParam); });
}

TWSocket::~TWSocket() {
  // Silent: nobody is told anything while the socket goes away.
  OnDnsLookupDone = nullptr;
  OnSessionConnected = nullptr;
  OnDataAvailable = nullptr;
  OnDataSent = nullptr;
  OnSessionClosed = nullptr;
  if (lookupHandle_) {
    // A lookup still running may write into its buffer later: leave it.
    Winsock().WSACancelAsyncRequest(lookupHandle_);
    hostBuffer_ = nullptr;
  }
  delete[] hostBuffer_;
  if (socket_ != INVALID_SOCKET) CloseHandle(false);
  DeallocateHWnd(window_);
}

// A handler's exception stays with the handler: the socket's own work after
// the event (closing after FD_CLOSE, say) must still happen.
void TWSocket::Fire(const TSocketEvent& event, uint16_t error) {
  // An empty handler is skipped.
  if (!event) return;
  try {
    event(this, error);
  } catch (const std::exception& e) {
    OutputDebugStringA(e.what());
  } catch (...) {
    OutputDebugStringA("TWSocket: exception in an event handler");
  }
}

bool TWSocket::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // Messages outside the socket's own range go back unhandled.
  if (msg < kSelectMsg || msg > kDataSentMsg) return false;
  // An exception must not unwind through the system's message dispatch.
  try {
    switch (msg) {
      case kSelectMsg: HandleSelect(wp, lp); break;
      case kLookupMsg: HandleLookupDone(wp, lp); break;
      case kLocalLookupMsg:
        // Accepted only while a lookup runs with no request handle (a dotted address, or a request
        // that failed to start) and the serial matches. A cancel or a newer lookup raises
        // lookupSerial_, so an older posted answer is dropped.
        if (lookupRunning_ && !lookupHandle_ && wp == lookupSerial_) {
          lookupRunning_ = false;
          Fire(OnDnsLookupDone, static_cast<uint16_t>(lp));
        }
        break;
      case kDataSentMsg: HandleDataSent(wp); break;
    }
  } catch (const std::exception& e) {
    OutputDebugStringA(e.what());
  }
  return true;
}

void TWSocket::DnsLookup(const std::string& host) {
  const WinsockApi& ws = Winsock();
  // A lookup already running is reported done with WSAEINTR before the new one starts.
  CancelDnsLookup();
  ++lookupSerial_;
  lookupRunning_ = true;
  unsigned long address = ws.inet_addr(host.c_str());
  if (address != INADDR_NONE || host == "255.255.255.255") {
    dnsResult_ = DottedAddress(reinterpret_cast<const unsigned char*>(&address));
    // Posted, not fired, so even an immediate answer comes from the message loop.
    PostMessageA(window_, kLocalLookupMsg, lookupSerial_, 0);
    return;
  }
  // The buffer belongs to the request until its answer arrives.
  hostBuffer_ = new char[MAXGETHOSTSTRUCT];
  lookupHandle_ = ws.WSAAsyncGetHostByName(window_, kLookupMsg, host.c_str(), hostBuffer_, MAXGETHOSTSTRUCT);
  if (!lookupHandle_) {
    int error = ws.WSAGetLastError();
    delete[] hostBuffer_;
    hostBuffer_ = nullptr;
    // A zero error is replaced by WSAHOST_NOT_FOUND, so the handler never sees success without a
    // result.
    PostMessageA(window_, kLocalLookupMsg, lookupSerial_, error ? error : WSAHOST_NOT_FOUND);
  }
}

void TWSocket::HandleLookupDone(WPARAM wp, LPARAM lp) {
  // A handle that differs from lookupHandle_ belongs to a cancelled request, whose answer is
  // dropped here.
  if (!lookupRunning_ || reinterpret_cast<HANDLE>(wp) != lookupHandle_) return;  // cancelled or stale
  lookupRunning_ = false;
  lookupHandle_ = nullptr;
  uint16_t error = WSAGETASYNCERROR(lp);
  if (error == 0) {
    const hostent* host = reinterpret_cast<const hostent*>(hostBuffer_);
    // Only a four-byte IPv4 address is taken. Anything else is WSANO_DATA, and dnsResult_ keeps
    // its earlier value.
    if (host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list[0])
      dnsResult_ = DottedAddress(reinterpret_cast<const unsigned char*>(host->h_addr_list[0]));
    else
      error = WSANO_DATA;
  }
  delete[] hostBuffer_;
  hostBuffer_ = nullptr;
  Fire(OnDnsLookupDone, error);
}

void TWSocket::CancelDnsLookup() {
  if (!lookupRunning_) return;
  if (lookupHandle_) {
    Winsock().WSACancelAsyncRequest(lookupHandle_);
    hostBuffer_ = nullptr;  // may still be written by the system: left to it
    lookupHandle_ = nullptr;
  }
  lookupRunning_ = false;
  // The new serial also drops a kLocalLookupMsg still queued for a dotted address. The report
  // fires at once, inside the caller's call.
  ++lookupSerial_;
  Fire(OnDnsLookupDone, WSAEINTR);
}

void TWSocket::Connect() {
  const WinsockApi& ws = Winsock();
  if (state_ != wsClosed) throw ESocketException("Socket is already connecting or connected");
  if (socket_ != INVALID_SOCKET) CloseHandle(false);

  unsigned long address = ws.inet_addr(Addr.c_str());
  if (address == INADDR_NONE && Addr != "255.255.255.255")
    throw ESocketException("Invalid address '" + Addr + "'");
  uint16_t port = 0;
  if (AllDigits(Port)) {
    // More than five digits becomes 0 and is refused, so strtol never sees a huge number: "65536"
    // fails the range test, and "000025" fails the length test.
    long number = Port.size() <= 5 ? std::strtol(Port.c_str(), nullptr, 10) : 0;
    if (number <= 0 || number > 65535) throw ESocketException("Invalid port '" + Port + "'");
    port = NetworkOrder(static_cast<uint16_t>(number));
  } else {
    const servent* service = ws.getservbyname(Port.c_str(), Proto.c_str());
    if (!service) throw ESocketException("Cannot find the port of service '" + Port + "'");
    // The service port is read straight into sin_port, with no byte swap.
    port = static_cast<uint16_t>(service->s_port);  // already in network order
  }

  SOCKET s = ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET)
    throw ESocketException("Cannot create a socket: " + WSocketErrorDesc(ws.WSAGetLastError()));
  // WSAAsyncSelect also makes the socket non-blocking, so connect normally answers WSAEWOULDBLOCK
  // and the outcome arrives as FD_CONNECT.
  if (ws.WSAAsyncSelect(s, window_, kSelectMsg, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) != 0) {
    int error = ws.WSAGetLastError();
    ws.closesocket(s);
    throw ESocketException("Cannot watch the socket: " + WSocketErrorDesc(error));
  }
  // Every write is a whole command or a whole block of message data, so
  // nothing gains from Nagle's algorithm; with it a small write waits for
  // the peer's delayed acknowledgement (40 to 200 ms a message).
  BOOL noDelay = TRUE;
  // The result is not checked: if the call fails, the connection simply keeps Nagle's algorithm.
  ws.setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = port;
  to.sin_addr.s_addr = address;
  // The socket and wsConnecting are stored before connect, so FD_CONNECT passes HandleSelect's
  // checks. The serial bump drops data-sent reports of the previous connection.
  socket_ = s;
  ++connectionSerial_;
  sendBuffer_.clear();
  sendOffset_ = 0;
  waitingForWrite_ = false;
  readError_ = 0;
  state_ = wsConnecting;
  if (ws.connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    int error = ws.WSAGetLastError();
    // Any error other than WSAEWOULDBLOCK closes the socket and throws; OnSessionConnected is then
    // never fired.
    if (error != WSAEWOULDBLOCK) {
      CloseHandle(false);
      throw ESocketException("Cannot connect: " + WSocketErrorDesc(error));
    }
  }
}

void TWSocket::HandleSelect(WPARAM wp, LPARAM lp) {
  // Events still queued for a socket already closed fail the comparison with socket_ and are
  // dropped.
  if (socket_ == INVALID_SOCKET || static_cast<SOCKET>(wp) != socket_) return;  // an earlier socket's
  uint16_t event = WSAGETSELECTEVENT(lp);
  uint16_t error = WSAGETSELECTERROR(lp);
  switch (event) {
    case FD_CONNECT:
      if (state_ != wsConnecting) return;
      if (error != 0) {
        // Closed before the event fires, so the handler sees wsClosed and may call Connect again.
        CloseHandle(false);
        Fire(OnSessionConnected, error);
        return;
      }
      state_ = wsConnected;
      Fire(OnSessionConnected, 0);
      // Sends bytes queued before the connection was up, unless the handler closed the socket.
      if (state_ == wsConnected && sendOffset_ < sendBuffer_.size()) TryToSend();
      break;
    case FD_READ:
      if (state_ == wsConnected) Fire(OnDataAvailable, error);
      break;
    case FD_WRITE:
      // Clearing the flag lets TryToSend resume where WSAEWOULDBLOCK stopped it.
      waitingForWrite_ = false;
      TryToSend();
      break;
    case FD_CLOSE: {
      // Whatever the peer sent before closing is read first.
      DeliverPendingData();
      // The handlers called by DeliverPendingData may have closed or replaced the socket, hence
      // the second check.
      if (socket_ == INVALID_SOCKET || static_cast<SOCKET>(wp) != socket_) return;
      // A reset may come as an orderly close; a read that failed tells.
      if (error == 0) error = static_cast<uint16_t>(readError_);
      CloseHandle(false);
      Fire(OnSessionClosed, error);
      break;
    }
  }
}

// Calls OnDataAvailable while FIONREAD reports bytes waiting. It stops when the count does not
// fall between rounds, when the handler closes the socket, or after kPendingDataRounds rounds.
// With 3000 bytes and a handler reading 1024 per call, the counts are 3000, 1976 and 952, then 0:
// three calls.
void TWSocket::DeliverPendingData() {
  SOCKET s = socket_;
  u_long before = 0;
  for (int round = 0; round < kPendingDataRounds; ++round) {
    u_long waiting = 0;
    if (Winsock().ioctlsocket(s, FIONREAD, &waiting) != 0 || waiting == 0) return;
    if (round > 0 && waiting >= before) return;  // the handler reads no more
    before = waiting;
    Fire(OnDataAvailable, 0);
    if (socket_ != s || state_ != wsConnected) return;
  }
}

int TWSocket::Receive(void* buffer, int size) {
  if (socket_ == INVALID_SOCKET || size <= 0) return -1;
  const WinsockApi& ws = Winsock();
  int n = ws.recv(socket_, static_cast<char*>(buffer), size, 0);
  if (n != SOCKET_ERROR) return n;
  int error = ws.WSAGetLastError();
  // WSAEWOULDBLOCK only means nothing has arrived yet, so it is not kept as the connection's
  // error.
  if (error != WSAEWOULDBLOCK) readError_ = error;
  return -1;
}

void TWSocket::PutDataInSendBuffer(const void* data, int length) {
  if (length <= 0) return;
  // Sent bytes are discarded only once the whole queue has gone, so sendOffset_ stays valid while
  // a send is paused.
  if (sendOffset_ >= sendBuffer_.size()) {
    sendBuffer_.clear();
    sendOffset_ = 0;
  }
  sendBuffer_.append(static_cast<const char*>(data), static_cast<size_t>(length));
}

int TWSocket::SendStr(const std::string& text) {
  PutDataInSendBuffer(text.data(), static_cast<int>(text.size()));
  TryToSend();
  return static_cast<int>(text.size());
}

void TWSocket::TryToSend() {
  // Does nothing before the connection is up, while waiting for FD_WRITE, or with an empty queue.
  if (state_ != wsConnected || waitingForWrite_ || sendOffset_ >= sendBuffer_.size()) return;
  const WinsockApi& ws = Winsock();
  while (sendOffset_ < sendBuffer_.size()) {
    size_t rest = sendBuffer_.size() - sendOffset_;
    // send takes an int, so a queue larger than INT_MAX goes out in several calls.
    int chunk = rest > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(rest);
    int n = ws.send(socket_, sendBuffer_.data() + sendOffset_, chunk, 0);
    if (n == SOCKET_ERROR) {
      int error = ws.WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        waitingForWrite_ = true;  // FD_WRITE resumes
        return;
      }
      // A broken connection: reported like the peer's close, from the
      // message loop, not from inside the sending call.
      waitingForWrite_ = true;
      // Goes through HandleSelect as an FD_CLOSE carrying the send error; the flag set above
      // blocks further sends until then.
      PostMessageA(window_, kSelectMsg, socket_, WSAMAKESELECTREPLY(FD_CLOSE, error));
      return;
    }
    sendOffset_ += static_cast<size_t>(n);
  }
  sendBuffer_.clear();  // keeps its room for the next block
  sendOffset_ = 0;
  // Never from inside the sending call: the report comes from the message
  // loop. Nobody listening, no report: under Wine every posted message costs
  // two trips to the server, and a command needs only its reply.
  if (OnDataSent && !dataSentPosted_) {
    // The flag keeps at most one data-sent report queued. HandleDataSent clears it.
    dataSentPosted_ = true;
    PostMessageA(window_, kDataSentMsg, connectionSerial_, 0);
  }
}

void TWSocket::HandleDataSent(WPARAM wp) {
  dataSentPosted_ = false;
  // A report from an earlier connection carries an old serial and is dropped.
  if (wp != connectionSerial_ || state_ != wsConnected) return;
  // Data queued after the report was posted has not gone yet.
  if (waitingForWrite_ || sendOffset_ < sendBuffer_.size()) return;
  Fire(OnDataSent, 0);
}

// Clears the per-connection state before touching Winsock, so it is complete even when no socket
// is open. WSAAsyncSelect with no events stops further notices, and notices already queued fail
// HandleSelect's socket check.
void TWSocket::CloseHandle(bool reset) {
  SOCKET s = socket_;
  socket_ = INVALID_SOCKET;
  state_ = wsClosed;
  ++connectionSerial_;
  sendBuffer_.clear();
  sendOffset_ = 0;
  waitingForWrite_ = false;
  if (s == INVALID_SOCKET) return;
  const WinsockApi& ws = Winsock();
  ws.WSAAsyncSelect(s, window_, 0, 0);
  if (reset) {
    // Linger on with a zero timeout makes closesocket reset the connection instead of closing it
    // in order.
    linger hard = {1, 0};
    ws.setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  }
  ws.closesocket(s);
}

void TWSocket::Close() {
  if (socket_ == INVALID_SOCKET) return;
  TSocketState was = state_;
  CloseHandle(false);
  if (was != wsClosed) Fire(OnSessionClosed, 0);
}

void TWSocket::Abort() {
  if (socket_ == INVALID_SOCKET) return;
  TSocketState was = state_;
  CloseHandle(true);
  if (was != wsClosed) Fire(OnSessionClosed, 0);
}

void TWSocket::ProcessMessages() {
  MSG msg;
  // Only this socket's window is drained; the thread's other messages stay queued.
  while (PeekMessageA(&msg, window_, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

std::string TWSocket::LocalAddr() const {
  if (state_ != wsConnected) return "";
  sockaddr_in local = {};
  int size = sizeof local;
  // A failed getsockname or a non-IPv4 local address gives "".
  if (Winsock().getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
      local.sin_family != AF_INET)
    return "";
  return DottedAddress(reinterpret_cast<const unsigned char*>(&local.sin_addr));
}

std::string LocalDnsName() {
  char name[256] = {};
  DWORD size = sizeof name;
  // size goes in as the buffer's length; a name that does not fit makes the call fail, giving "".
  if (!GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size)) return "";
  return name;
}

std::string WSocketErrorDesc(int error) {
  switch (error) {
    case 0: return "No Error";
    case WSAEINTR: return "Interrupted system call";
    case WSAEBADF: return "Bad file number";
    case WSAEACCES: return "Permission denied";
    case WSAEFAULT: return "Bad address";
    case WSAEINVAL: return "Invalid argument";
    case WSAEMFILE: return "Too many open files";
    case WSAEWOULDBLOCK: return "Operation would block";
    case WSAEINPROGRESS: return "Operation now in progress";
    case WSAEALREADY: return "Operation already in progress";
    case WSAENOTSOCK: return "Socket operation on non-socket";
    case WSAEDESTADDRREQ: return "Destination address required";
    case WSAEMSGSIZE: return "Message too long";
    case WSAEPROTOTYPE: return "Protocol wrong type for socket";
    case WSAENOPROTOOPT: return "Protocol not available";
    case WSAEPROTONOSUPPORT: return "Protocol not supported";
    case WSAESOCKTNOSUPPORT: return "Socket type not supported";
    case WSAEOPNOTSUPP: return "Operation not supported on socket";
    case WSAEPFNOSUPPORT: return "Protocol family not supported";
    case WSAEAFNOSUPPORT: return "Address family not supported by protocol family";
    case WSAEADDRINUSE: return "Address already in use";
    case WSAEADDRNOTAVAIL: return "Address not available";
    case WSAENETDOWN: return "Network is down";
    case WSAENETUNREACH: return "Network is unreachable";
    case WSAENETRESET: return "Network dropped connection on reset";
    case WSAECONNABORTED: return "Connection aborted";
    case WSAECONNRESET: return "Connection reset by peer";
    case WSAENOBUFS: return "No buffer space available";
    case WSAEISCONN: return "Socket is already connected";
    case WSAENOTCONN: return "Socket is not connected";
    case WSAESHUTDOWN: return "Cannot send after socket shutdown";
    case WSAETIMEDOUT: return "Connection timed out";
    case WSAECONNREFUSED: return "Connection refused";
    case WSAEHOSTDOWN: return "Host is down";
    case WSAEHOSTUNREACH: return "No route to host";
    case WSASYSNOTREADY: return "Network subsystem is unavailable";
    case WSAVERNOTSUPPORTED: return "Winsock version not supported";
    case WSANOTINITIALISED: return "Winsock not initialized";
    case WSAHOST_NOT_FOUND: return "Host not found";
    case WSATRY_AGAIN: return "Host not found, or server failure";
    case WSANO_RECOVERY: return "Non-recoverable name server error";
    case WSANO_DATA: return "No address for this name";
    // Numbers not listed here give "Unknown Error".
    default: return "Unknown Error";
  }
}
