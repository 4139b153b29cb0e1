/*
 * Holds the message being built between host calls and routes each external function number to its
 * method. The constructor makes the mail wrapper, the file dialog and twelve line lists in the
 * order of the Member bits, calling the MakingMember hook before each, so a failure part-way
 * leaves only the later members null. Methods guard themselves through Lacks, which uses Missing
 * and List to name the first absent member in the answer instead of touching a null pointer.
 * CallFunction indexes a fixed 53-entry table, and DoVersion switches the process-wide debug mode
 * and the shared character conversion settings.
 */
#include "Plugin_functions.h"

#include "Dialogs.h"
#include "Forms.h"
#include "Plugin_common.h"
#include "Plugin_configdlg.h"
#include "Plugin_globals.h"
#include "Plugin_prefs.h"
#include "Plugin_scripts.h"
#include "Smtp_wrapper.h"
#include "SysUtils.h"

// Null unless a test sets it; it is read again before every member is made.
void (*clsPluginFunctions::MakingMember)(Member) = nullptr;

clsPluginFunctions::clsPluginFunctions() {
  auto making = [](Member m) {
    if (MakingMember) MakingMember(m);
  };
  auto makeList = [&](Member m, std::unique_ptr<TStringList>& list) {
    making(m);
    list.reset(new TStringList);
  };
  // Members made before a failure stay; the rest remain null.
  try {
    making(kWrapper);
    Wrapper.reset(new SMTPWrapper);
    // The mail side reaches the settings and the debug log only through these.
    Wrapper->CharConvType = [] { return PluginPrefs ? PluginPrefs->CharConvType : 0; };
    Wrapper->OnDebugLog = DebugLog;
    making(kFileDialog);
    // Application is only its component owner; the destructor deletes it itself.
    FileDialog = new TOpenDialog(Application);
    makeList(kTo, MsgTo);
    makeList(kCC, MsgCC);
    makeList(kBCC, MsgBCC);
    makeList(kAttachments, MsgAttachments);
    makeList(kExtraHeaders, MsgExtraHeaders);
    makeList(kHeader, MsgHeader);
    Header8Bit = false;
    makeList(kFooter, MsgFooter);
    Footer8Bit = false;
    makeList(kBody, MsgBody);
    Body8Bit = false;
    makeList(kHTMLHeader, MsgHTMLHeader);
    makeList(kHTMLFooter, MsgHTMLFooter);
    makeList(kHTMLBody, MsgHTMLBody);
    makeList(kHTMLImages, MsgHTMLImages);
  } catch (const std::exception&) {
    ShowMessage("Quorix had an error: Could not initialize Plug-in Variables.");
  }
  // Set after the try so they hold whether or not construction finished.
  MsgPriority = -1;
  MsgAuthType = 0;
}

// Frees in the reverse order of construction; resetting or deleting a null member does nothing, so
// a part-made object is torn down the same way.
clsPluginFunctions::~clsPluginFunctions() {
  MsgHTMLImages.reset();
  MsgHTMLBody.reset();
  MsgHTMLFooter.reset();
  MsgHTMLHeader.reset();
  MsgBody.reset();
  MsgFooter.reset();
  MsgHeader.reset();
  MsgExtraHeaders.reset();
  MsgAttachments.reset();
  MsgBCC.reset();
  MsgCC.reset();
  MsgTo.reset();
  delete FileDialog;
  FileDialog = nullptr;
  Wrapper.reset();
}

// Takes one list bit only; kWrapper, kFileDialog, kSettings and combined masks such as kLists fall
// to the default and give null.
TStringList* clsPluginFunctions::List(Member list) const {
  switch (list) {
    case kTo: return MsgTo.get();
    case kCC: return MsgCC.get();
    case kBCC: return MsgBCC.get();
    case kAttachments: return MsgAttachments.get();
    case kExtraHeaders: return MsgExtraHeaders.get();
    case kHeader: return MsgHeader.get();
    case kFooter: return MsgFooter.get();
    case kBody: return MsgBody.get();
    case kHTMLHeader: return MsgHTMLHeader.get();
    case kHTMLFooter: return MsgHTMLFooter.get();
    case kHTMLBody: return MsgHTMLBody.get();
    case kHTMLImages: return MsgHTMLImages.get();
    default: return nullptr;
  }
}

// The table is in bit order, so with several members absent the lowest bit is the one named.
// Example: members kFileDialog | kAttachments, with the dialog present and MsgAttachments null,
// answers "attachment list".
const char* clsPluginFunctions::Missing(unsigned members) const {
  static const struct {
    Member member;
    const char* what;
  } kWhat[] = {
      {kWrapper, "mail session"},
      {kFileDialog, "file dialog"},
      {kTo, "To list"},
      {kCC, "CC list"},
      {kBCC, "BCC list"},
      {kAttachments, "attachment list"},
      {kExtraHeaders, "email header list"},
      {kHeader, "header list"},
      {kFooter, "footer list"},
      {kBody, "body list"},
      {kHTMLHeader, "HTML header list"},
      {kHTMLFooter, "HTML footer list"},
      {kHTMLBody, "HTML body list"},
      {kHTMLImages, "HTML image list"},
      {kSettings, "settings"},
  };
  for (const auto& w : kWhat) {
    if (!(members & w.member)) continue;
    // Three members are not lists and are tested directly; settings exist when the global
    // PluginPrefs is set.
    const bool exists = w.member == kWrapper      ? Wrapper != nullptr
                        : w.member == kFileDialog ? FileDialog != nullptr
                        : w.member == kSettings   ? PluginPrefs != nullptr
                                                  : List(w.member) != nullptr;
    if (!exists) return w.what;
  }
  return nullptr;
}

bool clsPluginFunctions::Lacks(unsigned members, const char* name, TStrings& answer) const {
  const char* what = Missing(members);
  if (!what) return false;
  // Any earlier lines are dropped so the failure is the whole answer.
  answer.Clear();
  answer.Add(std::string("ERROR: ") + name + ": Plug-in Variables not initialized: " + what + " missing.");
  return true;
}

void clsPluginFunctions::ProcessIdle(int idleState) {
  // Only idle state 0 does work: it pumps the window messages, then runs the queued scripts.
  if (idleState != 0) return;
  Application->ProcessMessages();
  FMPScripts().RunQueuedScripts(true);
}

namespace {

using Method = void (*)(clsPluginFunctions&, const TStrings&, TStrings&, bool);

// By function number; a null entry is a function this build does not serve.
#define PLAIN(method) [](clsPluginFunctions& f, const TStrings& p, TStrings& a, bool) { f.method(p, a); }
#define HIGH(method) [](clsPluginFunctions& f, const TStrings& p, TStrings& a, bool h) { f.method(p, a, h); }
// The index is the function number the host passes. PLAIN drops the high-characters flag, HIGH
// passes it on, and the inline lambdas serve methods that take no parameter; numbers 28 and 51
// both reach DoSend.
const Method kMethods[53] = {
    /* 0 SMTP-Version */ PLAIN(DoVersion),
    /* 1 SMTP-ShowStatus */ PLAIN(DoShowStatus),
    /* 2 SMTP-HideStatus */
    [](clsPluginFunctions& f, const TStrings&, TStrings& a, bool) { f.DoHideStatus(a); },
    /* 3 SMTP-MoveStatus */ PLAIN(DoMoveStatus),
    /* 4 SMTP-ClearAll */ [](clsPluginFunctions& f, const TStrings&, TStrings& a, bool) { f.DoClearAll(a); },
    /* 5 SMTP-AssignAll */ PLAIN(DoAssignAll),
    /* 6 SMTP-HostAssign */ PLAIN(DoHostAssign),
    /* 7 SMTP-PortAssign */ PLAIN(DoPortAssign),
    /* 8 SMTP-AuthTypeAssign */ PLAIN(DoAuthTypeAssign),
    /* 9 SMTP-UsernameAssign */ PLAIN(DoUsernameAssign),
    /* 10 SMTP-PasswordAssign */ PLAIN(DoPasswordAssign),
    /* 11 SMTP-ToAssign */ PLAIN(DoToAssign),
    /* 12 SMTP-ToAppend */ PLAIN(DoToAppend),
    /* 13 SMTP-FromAssign */ PLAIN(DoFromAssign),
    /* 14 SMTP-SubjectAssign */ PLAIN(DoSubjectAssign),
    /* 15 SMTP-SubjectAppend */ PLAIN(DoSubjectAppend),
    /* 16 SMTP-CCAssign */ PLAIN(DoCCAssign),
    /* 17 SMTP-CCAppend */ PLAIN(DoCCAppend),
    /* 18 SMTP-BCCAssign */ PLAIN(DoBCCAssign),
    /* 19 SMTP-BCCAppend */ PLAIN(DoBCCAppend),
    /* 20 SMTP-BodyAssign */ HIGH(DoBodyAssign),
    /* 21 SMTP-BodyAppend */ HIGH(DoBodyAppend),
    /* 22 SMTP-FileBodyAssign */ PLAIN(DoFileBodyAssign),
    /* 23 SMTP-FileBodyAppend */ PLAIN(DoFileBodyAppend),
    /* 24 SMTP-HTMLBodyAssign */ PLAIN(DoHTMLBodyAssign),
    /* 25 SMTP-HTMLBodyAppend */ PLAIN(DoHTMLBodyAppend),
    /* 26 SMTP-HTMLFileBodyAssign */ PLAIN(DoHTMLFileBodyAssign),
    /* 27 SMTP-HTMLFileBodyAppend */ PLAIN(DoHTMLFileBodyAppend),
    /* 28 SMTP-Send */ PLAIN(DoSend),
    /* 29 SMTP-HeaderAssign */ HIGH(DoHeaderAssign),
    /* 30 SMTP-HeaderAppend */ HIGH(DoHeaderAppend),
    /* 31 SMTP-HTMLHeaderAssign */ PLAIN(DoHTMLHeaderAssign),
    /* 32 SMTP-HTMLHeaderAppend */ PLAIN(DoHTMLHeaderAppend),
    /* 33 SMTP-FooterAssign */ HIGH(DoFooterAssign),
    /* 34 SMTP-FooterAppend */ HIGH(DoFooterAppend),
    /* 35 SMTP-HTMLFooterAssign */ PLAIN(DoHTMLFooterAssign),
    /* 36 SMTP-HTMLFooterAppend */ PLAIN(DoHTMLFooterAppend),
    /* 37 SMTP-PathToDBAcquire */ PLAIN(DoPathToDBAcquire),
    /* 38 SMTP-AttachAssign */ PLAIN(DoAttachAssign),
    /* 39 SMTP-DlgAttachAssign */ PLAIN(DoDlgAttachAssign),
    /* 40 SMTP-AttachAppend */ PLAIN(DoAttachAppend),
    /* 41 SMTP-DlgAttachAppend */ PLAIN(DoDlgAttachAppend),
    /* 42 SMTP-HTMLImageAssign */ PLAIN(DoHTMLImageAssign),
    /* 43 SMTP-DlgHTMLImageAssign */ PLAIN(DoDlgHTMLImageAssign),
    /* 44 SMTP-HTMLImageAppend */ PLAIN(DoHTMLImageAppend),
    /* 45 SMTP-DlgHTMLImageAppend */ PLAIN(DoDlgHTMLImageAppend),
    /* 46 SMTP-EmailHeaderAppend */ PLAIN(DoEmailHeaderAppend),
    /* 47 SMTP-FileNameAcquire */ PLAIN(DoFileNameAcquire),
    /* 48 SMTP-PriorityAssign */ PLAIN(DoPriorityAssign),
    /* 49 SMTP-Connect */ PLAIN(DoConnect),
    /* 50 SMTP-Disconnect */
    [](clsPluginFunctions& f, const TStrings&, TStrings& a, bool) { f.DoDisconnect(a); },
    /* 51 SMTP-SendWait */ PLAIN(DoSend),
    /* 52 SMTP-FromNameAssign */ PLAIN(DoFromNameAssign),
};
#undef PLAIN
#undef HIGH

}  // namespace

bool clsPluginFunctions::CallFunction(uint32_t n, const TStrings& params, TStrings& answer, bool highChars) {
  // A number past the table, such as 53, or a null entry answers false without touching the
  // answer, so the caller's placeholder line stays.
  if (n >= sizeof kMethods / sizeof kMethods[0] || !kMethods[n]) return false;
  kMethods[n](*this, params, answer, highChars);
  return true;
}

static std::string FirstLine(const TStrings& lines) { return lines.Empty() ? std::string() : lines[0]; }

static std::string CharConvAnswer(int type) {
  // type indexes this table directly, so it must be 0, 1 or 2, in this order.
  static const char* const kSets[] = {"ISO-8859-1", "ISO-8859-2", "ISO-2022-JP"};
  return std::string("Character Conversions enabled; using ") + kSets[type];
}

void clsPluginFunctions::DoVersion(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoVersion", answer);
  // Any first line that is not a keyword, the empty one included, answers the version text.
  std::string result = kVersionText;
  // Upper-casing makes keywords case-insensitive, but the whole line must match untrimmed: "debug
  // file" matches, "debug file " does not.
  const std::string keyword = AnsiUpperCase(FirstLine(params));
  const std::string stamp = "File DateTime Stamp:  ";
  auto enableCharConv = [&](int type) {
    DebugLog("Enabling Character Conversions");
    PluginPrefs->DisableCharConv = false;
    PluginPrefs->CharConvType = type;
    result = CharConvAnswer(type);
  };

  if (keyword == "ABOUT" || keyword == "CONFIGURE") {
    // Both open the configuration dialog, told apart by the flag; the answer stays the version
    // text.
    RunConfigDialog(keyword == "ABOUT");
  } else if (keyword == "DEBUG ON" || keyword == "DEBUG ALERT") {
    DebugLog("Setting Debug Mode to ALERT");
    // Debug modes: 0 off, 1 alert, 2 file, 3 both.
    DebugMode = 1;
    result = "Debug mode is now set to ALERT.";
  } else if (keyword == "DEBUG FILE" || keyword == "DEBUG BOTH") {
    const bool both = keyword == "DEBUG BOTH";
    DebugLog(both ? "Setting Debug Mode to BOTH (Alert and File)" : "Setting Debug Mode to FILE");
    // On FILE and BOTH the version and stamp lines are logged after DebugMode changes; DEBUG OFF
    // below logs its lines before it changes.
    DebugMode = both ? 3 : 2;
    DebugLog(std::string("*** ") + kVersionText);
    result = both ? "Debug mode is now set to BOTH." : "Debug mode is now set to FILE.";
    DebugLog(stamp + FormatDateTime("mm/dd/yyyy hh:nn:ss", Now()));
  } else if (keyword == "DEBUG OFF") {
    DebugLog(stamp + FormatDateTime("mm/dd/yyyy hh:nn:ss", Now()));
    DebugLog("Turning Debug Mode OFF");
    DebugMode = 0;
    result = "Debug mode is now OFF.";
  } else if (keyword == "DISABLECHARCONV") {
    DebugLog("Disabling Character Conversions");
    // These branches write the shared settings object, which PluginInit creates before the
    // functions object.
    PluginPrefs->DisableCharConv = true;
    result = "Character Conversions disabled.";
  } else if (keyword == "ENABLECHARCONV") {
    // A bare ENABLECHARCONV takes the default type; the named sets map to 0, 1 and 2 in the order
    // of kSets.
    enableCharConv(DefaultCharConvType());
  } else if (keyword == "ENABLECHARCONV ISO-8859-1") {
    enableCharConv(0);
  } else if (keyword == "ENABLECHARCONV ISO-8859-2") {
    enableCharConv(1);
  } else if (keyword == "ENABLECHARCONV ISO-2022-JP") {
    enableCharConv(2);
  }
  // Whatever the caller left in the answer is replaced by the single result line.
  answer.Clear();
  answer.Add(result);
}
