// TSyncSmtpCli: every request as a blocking call that pumps messages.
#include <algorithm>

#include "Smtpprot.h"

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
