/*
 * Holds the plug-in's process-wide pointers and switches, and writes the debug trace. DebugLog
 * sends each text, by DebugMode, to a message box, to a line appended to a file in the temporary
 * folder, or to both. MethodTrace uses it to bracket a method with a start line and an end line.
 */
#include "Plugin_globals.h"

#include <windows.h>

#include "Classes.h"
#include "Dialogs.h"
#include "Quorix_version.h"
#include "SysUtils.h"

ExternCallRecord* CurrentExternCall = nullptr;
clsPluginPrefs* PluginPrefs = nullptr;
clsPluginFunctions* PluginFunctions = nullptr;
int HostInterfaceVersion = 0;
int DebugMode = 0;
TfrmConfigDlg* frmConfigDlg = nullptr;

const char kProductWord[] = "Quorix";
const char kVersionText[] = "Quorix v." QUORIX_VERSION;
const char kDebugLogName[] = "Quorix Debug Log.txt";

std::string DebugLogPath() {
  char buf[257] = {};
  // GetTempPathA gives the length without the zero byte, or the size it needs when 256 is too
  // small; both failures fall back to the bare file name.
  DWORD n = GetTempPathA(256, buf);
  if (n == 0 || n > 256) return kDebugLogName;
  std::string path(buf, n);
  if (path.back() != '\\') path += '\\';
  return path + kDebugLogName;
}

void DebugLog(const std::string& text) {
  if (DebugMode <= 0) return;
  if (DebugMode == 1 || DebugMode == 3) ShowMessage(text);
  if (DebugMode == 2 || DebugMode == 3) {
    HANDLE f =
        CreateFileA(DebugLogPath().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;  // the trace is lost, the caller goes on
    std::string line = FormatDateTime("hh:nn:ss", Now()) + " " + text + "\r\n";
    // OPEN_ALWAYS keeps an existing file and seeking to its end appends, so lines collect across
    // calls and runs; the file is opened and closed again for every line.
    SetFilePointer(f, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(f);
  }
}

MethodTrace::MethodTrace(const char* method, const TStrings& answer) : method_(method), answer_(answer) {
  if (DebugMode > 0) DebugLog(std::string("Starting ") + method_ + " Function");
}

MethodTrace::~MethodTrace() {
  if (DebugMode > 0)
    DebugLog(std::string("Ending ") + method_ + " Function; Result: " + (answer_.Empty() ? "" : answer_[0]));
}
