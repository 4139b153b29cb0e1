// Process-wide state of the plug-in (used only on the host's thread) and the
// debug trace writer.
#pragma once

#include <string>

struct ExternCallRecord;
class clsPluginPrefs;
class clsPluginFunctions;
class TfrmConfigDlg;

extern ExternCallRecord* CurrentExternCall;
extern clsPluginPrefs* PluginPrefs;
extern clsPluginFunctions* PluginFunctions;
extern int HostInterfaceVersion;
extern int DebugMode;  // 0 off, 1 message boxes, 2 log file, 3 both
extern TfrmConfigDlg* frmConfigDlg;

extern const char kProductWord[];   // "Quorix"
extern const char kVersionText[];   // "Quorix v." and the version
extern const char kDebugLogName[];  // "Quorix Debug Log.txt"

void DebugLog(const std::string& text);
// The log file's full path: the temporary folder and kDebugLogName.
std::string DebugLogPath();

// Writes the start line now and the end line (with the answer's first line)
// when the method returns, both only while tracing is on at that moment.
class TStrings;
class MethodTrace {
 public:
  MethodTrace(const char* method, const TStrings& answer);
  ~MethodTrace();
  MethodTrace(const MethodTrace&) = delete;
  MethodTrace& operator=(const MethodTrace&) = delete;

 private:
  const char* method_;
  const TStrings& answer_;
};
