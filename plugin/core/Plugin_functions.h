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

  // What the functions need: the members the constructor makes, in its
  // order, and the settings object. When the constructor fails part-way
  // (memory, a window that cannot be made) the members after the failure
  // stay null, and a function that needs one answers a failure instead.
  enum Member : unsigned {
    kWrapper = 1u << 0,
    kFileDialog = 1u << 1,
    kTo = 1u << 2,
    kCC = 1u << 3,
    kBCC = 1u << 4,
    kAttachments = 1u << 5,
    kExtraHeaders = 1u << 6,
    kHeader = 1u << 7,
    kFooter = 1u << 8,
    kBody = 1u << 9,
    kHTMLHeader = 1u << 10,
    kHTMLFooter = 1u << 11,
    kHTMLBody = 1u << 12,
    kHTMLImages = 1u << 13,
    kSettings = 1u << 14,
    kLists = ((kHTMLImages << 1) - 1) & ~(kWrapper | kFileDialog),
  };
  // The first of the members that does not exist, as the failure names it
  // ("To list"), or null when all exist.
  const char* Missing(unsigned members) const;
  // With one missing, answers "ERROR: <name>: Plug-in Variables not
  // initialized: <what> missing." and true.
  bool Lacks(unsigned members, const char* name, TStrings& answer) const;
  TStringList* List(Member list) const;  // null for a member that is no list
  // Called before each member is made, null in the plug-in: a test throws
  // from it to fail the construction at that member.
  static void (*MakingMember)(Member member);

  void ProcessIdle(int idleState);

  // Splits the parameter lines into addresses, accepted ones rewritten into
  // the address text form, rejected ones trimmed.
  void CleanEmailAddresses(const TStrings& params, TStrings& valid, TStrings& invalid);
  // The first item of an extra header line that names people (Reply-To
  // and the like) that the cleaner refuses, as its answer names it; empty
  // when none is, or when the line names no people.
  std::string AddressLineFault(const std::string& name, const std::string& value);
  // The sender of an entry as "SMTP-FromAssign" keeps it; `refused` when it keeps none.
  std::string Sender(const std::string& entry, bool& refused);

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
