// TSyncSmtpCli: every request as a blocking call that pumps messages.
#include "Smtpprot.h"

// ---------------------------------------------------------------------------
// Blocking client

TSyncSmtpCli::TSyncSmtpCli(TComponent* owner) : TSmtpCli(owner) {}

bool TSyncSmtpCli::WaitUntilReady() {
  FTimeOutDeadline = GetTickCount() + static_cast<DWORD>(Timeout) * 1000;
  bool terminating = false;
  const auto done = [&] {
    if (FState == smtpReady) return true;
    MSG quit;
    terminating = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    return terminating;
  };
  const auto left = [this]() -> DWORD {
    if (Timeout <= 0) return INFINITE;
    // A signed distance, so a tick count that wraps still works.
    const int32_t rest = static_cast<int32_t>(FTimeOutDeadline - GetTickCount());
    return rest < 0 ? 0 : static_cast<DWORD>(rest) + 1;
  };
  // With MultiThreaded only the socket's own messages are dispatched.
  const bool ready =
      Application->ProcessMessagesUntil(done, left, MultiThreaded ? FSocket->Handle() : nullptr) &&
      !terminating;
  if (ready) return FRequestResult == 0;
  Abort();
  FErrorMessage = "426 Timeout";
  FStatusCode = 426;
  return false;
}

bool TSyncSmtpCli::Synchronize(TSmtpNextProc operation) {
  try {
    (this->*operation)();
    return WaitUntilReady();
  } catch (const std::exception&) {
    return false;
  }
}

bool TSyncSmtpCli::RcptToSync() { return Synchronize(&TCustomSmtpClient::RcptTo); }
bool TSyncSmtpCli::QuitSync() { return Synchronize(&TCustomSmtpClient::Quit); }
bool TSyncSmtpCli::RsetSync() { return Synchronize(&TCustomSmtpClient::Rset); }
bool TSyncSmtpCli::OpenSync() { return Synchronize(&TCustomSmtpClient::Open); }
bool TSyncSmtpCli::MailSync() { return Synchronize(&TCustomSmtpClient::Mail); }
