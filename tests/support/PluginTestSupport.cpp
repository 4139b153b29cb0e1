/*
 * Helpers that the plug-in tests share. The settings readers open
 * HKEY_CURRENT_USER\SOFTWARE\VKT!\Quorix read-only and report a missing key as empty or as
 * failure, while the writers create the key when it is absent. The debug log is a file in the temp
 * folder, read as CR LF lines. RunProcess sends a child's output to files, and FailsWithItsReason
 * uses it to rerun one test of this very program and judge how that test failed. PluginTest
 * deletes the settings tree and the log around each test and loads a fresh plug-in in SetUp.
 */
#include "PluginTestSupport.h"

#include <shlwapi.h>

#include "SysUtils.h"
#include "TimeScale.h"
#include "WindowDriver.h"

// The key that every reader and writer here uses. DeleteSettingsTree removes its parent, so values
// written under it do not outlast a test.
static const char kSettings[] = "SOFTWARE\\VKT!\\Quorix";

void DeleteSettingsTree() { SHDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\VKT!"); }

bool SettingsKeyExists(const char* subkey) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

std::vector<std::string> SettingsValueNames() {
  std::vector<std::string> names;
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &k) != ERROR_SUCCESS) return names;
  // Values are enumerated by index until RegEnumValueA stops succeeding, which happens past the
  // last value.
  for (DWORD i = 0;; ++i) {
    char name[256];
    // The call overwrites len with the name's length without its terminator, so len is reset each
    // round and the string takes exactly the name.
    DWORD len = sizeof name;
    if (RegEnumValueA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, len);
  }
  RegCloseKey(k);
  return names;
}

bool ReadSettingsValue(const char* name, DWORD& type, std::string& data) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // This first query passes no buffer and only learns the type and size. The second query fills a
  // buffer of that size, and size then holds the count actually written.
  bool ok = RegQueryValueExA(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (ok) {
    data.assign(size, '\0');
    ok = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) == ERROR_SUCCESS;
    data.resize(size);
  }
  RegCloseKey(k);
  return ok;
}

DWORD ReadSettingsDword(const char* name) {
  // The preset value is what comes back when the value is missing, is not a REG_DWORD or is not 4
  // bytes long.
  DWORD type = 0, v = 0xDEADBEEF;
  std::string data;
  if (ReadSettingsValue(name, type, data) && type == REG_DWORD && data.size() == 4)
    memcpy(&v, data.data(), 4);
  return v;
}

std::string ReadSettingsString(const char* name) {
  DWORD type = 0;
  std::string data;
  if (!ReadSettingsValue(name, type, data) || type != REG_SZ) return "<not a text>";
  // WriteSettingsString stores the terminator (size + 1); it is dropped here so the text compares
  // equal to what was written.
  if (!data.empty() && data.back() == '\0') data.pop_back();
  return data;
}

static HKEY OpenSettingsForWrite() {
  HKEY k = nullptr;
  // RegCreateKeyExA opens the key or creates it, together with any missing parents.
  RegCreateKeyExA(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  return k;
}

void WriteSettingsDword(const char* name, DWORD value) {
  HKEY k = OpenSettingsForWrite();
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(k);
}

void WriteSettingsString(const char* name, const std::string& value) {
  HKEY k = OpenSettingsForWrite();
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

std::string DebugLogFile() {
  char buf[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, buf);
  std::string dir = buf;
  // GetTempPathA normally ends in a backslash; one is added only when it does not.
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir + "Quorix Debug Log.txt";
}

std::vector<std::string> DebugLogLines() {
  std::string all;
  ReadFileBytes(DebugLogFile(), all);
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits the log at each CR LF. A last piece with no CR LF is kept with a marker, so "a\r\nb"
  // gives "a" and "<unterminated> b".
  for (size_t p; (p = all.find("\r\n", start)) != std::string::npos; start = p + 2)
    lines.push_back(all.substr(start, p - start));
  if (start < all.size()) lines.push_back("<unterminated> " + all.substr(start));
  return lines;
}

void DeleteDebugLog() { DeleteFileA(DebugLogFile().c_str()); }

RunResult RunProcess(const std::string& commandLine, const std::string& outputBase, DWORD timeoutMs) {
  const std::string outPath = outputBase + ".out", errPath = outputBase + ".err";
  // The handles are inheritable, and CreateProcessA passes them on with bInheritHandles TRUE, so
  // the child writes straight into the files.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, 0, &sa, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  // CreateProcessA may write into its command line, so it gets a modifiable copy.
  std::string cmd = commandLine;
  PROCESS_INFORMATION pi{};
  // 99 stays the status when the process cannot be started.
  RunResult r{99, "", ""};
  if (CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    // A child still running at the scaled deadline is ended with code 99. The second wait lets its
    // exit code settle and its file handles close.
    if (WaitForSingleObject(pi.hProcess, ScaledLimit(timeoutMs)) != WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 99);
      WaitForSingleObject(pi.hProcess, INFINITE);
    }
    GetExitCodeProcess(pi.hProcess, &r.status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The parent's handles are closed before reading, so the files are read whole.
  CloseHandle(out);
  CloseHandle(err);
  ReadFileBytes(outPath, r.out);
  ReadFileBytes(errPath, r.err);
  return r;
}

::testing::AssertionResult FailsWithItsReason(const std::string& name, const std::string& reason) {
  char self[MAX_PATH], tmp[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  GetTempPathA(MAX_PATH, tmp);
  const std::string outputBase = std::string(tmp) + name + ".child";
  // Reruns this program filtered to the one test; disabled tests run too, so a DISABLED_ child can
  // be reached.
  RunResult r = RunProcess(std::string("\"") + self + "\" --gtest_filter=" + name +
                               " --gtest_also_run_disabled_tests --gtest_color=no",
                           outputBase, 60000);
  // The debugger that Wine starts for a child that crashed writes to the
  // child's output and holds it until it is done: read it once it can be.
  WaitUntil(
      [&] { return ReadFileBytes(outputBase + ".out", r.out) && ReadFileBytes(outputBase + ".err", r.err); });
  // Success needs all four: exit code 1, the reason somewhere in the output, the FAILED line
  // naming this test, and a summary of exactly one failed test. A crash gives another exit code
  // and fails here.
  if (r.status == 1 && r.out.find(reason) != std::string::npos &&
      r.out.find("[  FAILED  ] " + name) != std::string::npos &&
      r.out.find(" 1 FAILED TEST") != std::string::npos)
    return ::testing::AssertionSuccess();
  char status[16];
  // The exit code is shown in hex so that a crash code reads in its usual form.
  snprintf(status, sizeof status, "0x%lx", static_cast<unsigned long>(r.status));
  return ::testing::AssertionFailure() << name << " ended with exit code " << status
                                       << ", not as its one failure giving \"" << reason << "\":\n"
                                       << r.out << r.err;
}

void PluginTest::SetUp() {
  // The key and the log are cleared before the plug-in loads, so it starts without settings from
  // an earlier test.
  DeleteSettingsTree();
  DeleteDebugLog();
  Reload();
}

void PluginTest::TearDown() {
  // The plug-in is unloaded before the key and log are deleted, so whatever it writes while
  // unloading is removed as well.
  host.reset();
  DeleteSettingsTree();
  DeleteDebugLog();
}

void PluginTest::Reload() {
  // The old host is destroyed before the new one is made, so two copies of the plug-in are never
  // loaded at once.
  host.reset();
  host = std::make_unique<FMHost>(FMHost::DefaultPluginPath());
}
