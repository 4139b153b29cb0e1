// clsPluginFunctions: the message under construction, kept between the
// host's calls, with one method per external function.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"

class TOpenDialog;
class SMTPWrapper;

class clsPluginFunctions {
 public:
  clsPluginFunctions();
  ~clsPluginFunctions();
  clsPluginFunctions(const clsPluginFunctions&) = delete;
  clsPluginFunctions& operator=(const clsPluginFunctions&) = delete;

  // Runs external function n (0 to 52); answers false when no method serves
  // that number, leaving the answer as it was.
  bool CallFunction(uint32_t n, const TStrings& params, TStrings& answer, bool highChars);

  void ProcessIdle(int idleState);

  // Splits the parameter lines into addresses, accepted ones rewritten into
  // the address text form, rejected ones trimmed.
  void CleanEmailAddresses(const TStrings& params, TStrings& valid, TStrings& invalid);
  // Adds the missing opening or closing delimiter to the trimmed text.
  std::string BalanceDelimiters(const std::string& text, char open, char close);

  // External functions.
  void DoVersion(const TStrings& params, TStrings& answer);

  void DoBodyAssign(const TStrings& params, TStrings& answer, bool highChars);
  void DoBodyAppend(const TStrings& params, TStrings& answer, bool highChars);
  void DoFileBodyAssign(const TStrings& params, TStrings& answer);
  void DoFileBodyAppend(const TStrings& params, TStrings& answer);
  void DoHTMLBodyAssign(const TStrings& params, TStrings& answer);
  void DoHTMLBodyAppend(const TStrings& params, TStrings& answer);
  void DoHTMLFileBodyAssign(const TStrings& params, TStrings& answer);
  void DoHTMLFileBodyAppend(const TStrings& params, TStrings& answer);
  void DoHeaderAssign(const TStrings& params, TStrings& answer, bool highChars);
  void DoHeaderAppend(const TStrings& params, TStrings& answer, bool highChars);
  void DoHTMLHeaderAssign(const TStrings& params, TStrings& answer);
  void DoHTMLHeaderAppend(const TStrings& params, TStrings& answer);
  void DoFooterAssign(const TStrings& params, TStrings& answer, bool highChars);
  void DoFooterAppend(const TStrings& params, TStrings& answer, bool highChars);
  void DoHTMLFooterAssign(const TStrings& params, TStrings& answer);
  void DoHTMLFooterAppend(const TStrings& params, TStrings& answer);

  void DoShowStatus(const TStrings& params, TStrings& answer);
  void DoHideStatus(TStrings& answer);
  void DoMoveStatus(const TStrings& params, TStrings& answer);

  void DoClearAll(TStrings& answer);
  void DoAssignAll(const TStrings& params, TStrings& answer);
  void DoHostAssign(const TStrings& params, TStrings& answer);
  void DoPortAssign(const TStrings& params, TStrings& answer);
  void DoAuthTypeAssign(const TStrings& params, TStrings& answer);
  void DoUsernameAssign(const TStrings& params, TStrings& answer);
  void DoPasswordAssign(const TStrings& params, TStrings& answer);
  void DoSubjectAssign(const TStrings& params, TStrings& answer);
  void DoSubjectAppend(const TStrings& params, TStrings& answer);
  void DoEmailHeaderAppend(const TStrings& params, TStrings& answer);
  void DoPriorityAssign(const TStrings& params, TStrings& answer);
  void DoFromNameAssign(const TStrings& params, TStrings& answer);

  void DoToAssign(const TStrings& params, TStrings& answer);
  void DoToAppend(const TStrings& params, TStrings& answer);
  void DoFromAssign(const TStrings& params, TStrings& answer);
  void DoCCAssign(const TStrings& params, TStrings& answer);
  void DoCCAppend(const TStrings& params, TStrings& answer);
  void DoBCCAssign(const TStrings& params, TStrings& answer);
  void DoBCCAppend(const TStrings& params, TStrings& answer);

  void DoPathToDBAcquire(const TStrings& params, TStrings& answer);
  void DoAttachAssign(const TStrings& params, TStrings& answer);
  void DoDlgAttachAssign(const TStrings& params, TStrings& answer);
  void DoAttachAppend(const TStrings& params, TStrings& answer);
  void DoDlgAttachAppend(const TStrings& params, TStrings& answer);
  void DoHTMLImageAssign(const TStrings& params, TStrings& answer);
  void DoDlgHTMLImageAssign(const TStrings& params, TStrings& answer);
  void DoHTMLImageAppend(const TStrings& params, TStrings& answer);
  void DoDlgHTMLImageAppend(const TStrings& params, TStrings& answer);
  void DoFileNameAcquire(const TStrings& params, TStrings& answer);

  void DoSend(const TStrings& params, TStrings& answer);  // also "SMTP-SendWait"
  void DoConnect(const TStrings& params, TStrings& answer);
  void DoDisconnect(TStrings& answer);
  // Empties the message items that the Clears2 setting names.
  void ClearAfterSend();

  std::string LastResult;
  std::unique_ptr<SMTPWrapper> Wrapper;
  std::unique_ptr<TStringList> MsgTo;
  std::unique_ptr<TStringList> MsgCC;
  std::unique_ptr<TStringList> MsgBCC;
  std::unique_ptr<TStringList> MsgAttachments;
  std::unique_ptr<TStringList> MsgExtraHeaders;
  std::unique_ptr<TStringList> MsgHeader;
  std::unique_ptr<TStringList> MsgFooter;
  std::unique_ptr<TStringList> MsgBody;
  std::unique_ptr<TStringList> MsgHTMLHeader;
  std::unique_ptr<TStringList> MsgHTMLFooter;
  std::unique_ptr<TStringList> MsgHTMLBody;
  std::unique_ptr<TStringList> MsgHTMLImages;
  std::string MsgFrom;
  std::string MsgSubject;
  std::string MsgHost;
  std::string MsgPort;
  std::string MsgUsername;
  std::string MsgPassword;
  int32_t MsgAuthType = 0;
  int32_t MsgPriority = -1;
  TOpenDialog* FileDialog = nullptr;  // owned here; the application is its component owner
  bool Body8Bit = false;
  bool Header8Bit = false;
  bool Footer8Bit = false;
};
