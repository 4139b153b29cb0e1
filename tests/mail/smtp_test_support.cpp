/*
 * Helpers for tests that drive the SMTP client against a separate test server found through
 * environment variables. Configure writes a tagged JSON configuration into the server's directory,
 * and Wait later finds that tag's session files there, so Configure must come first. TestClient
 * collects every event into public vectors, and Run pumps messages until one more request
 * completes. MachineName overwrites two Tcpip registry values for its lifetime and puts back what
 * it saved. PumpUntil underlies every wait here: it scales the timeout and checks its condition at
 * least every 20 ms.
 */
#include "smtp_test_support.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Forms.h"
#include "TimeScale.h"

namespace {

// An unset variable gives an empty string, which makes Available() false when the port variable is
// missing.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A file that cannot be opened gives an empty string rather than an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const char kTcpipParameters[] = "System\\CurrentControlSet\\Services\\Tcpip\\Parameters";

// REG_SZ sizes count the terminating NUL, hence size() + 1. With present false the value is
// deleted, so a value that was absent before is absent again.
void SetValue(HKEY key, const char* name, bool present, const std::string& text) {
  if (present)
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  else
    RegDeleteValueA(key, name);
}

}  // namespace

// Each record line is a kind letter, a space, then text. Lines shorter than two characters, such
// as a bare "A", are skipped. For example, "C QUIT" with kind 'C' yields "QUIT".
std::vector<std::string> SessionRecord::Of(char kind) const {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.size() >= 2 && l[0] == kind && l[1] == ' ') out.push_back(l.substr(2));
  return out;
}

bool SessionRecord::HasClientLine(const std::string& text) const {
  for (const auto& l : Of('C'))
    if (l == text) return true;
  return false;
}

// A line shorter than the prefix compares unequal. An empty prefix matches as soon as any client
// line exists.
bool SessionRecord::AnyClientLineStartsWith(const std::string& prefix) const {
  for (const auto& l : Of('C'))
    if (l.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// Lines are collected from the first line equal to from, without stopping at later copies of it.
// If from never appears the result is empty; if to never follows, everything to the end is
// returned. Client lines DATA, X, Y, "." with from "DATA" and to "." give X, Y.
std::vector<std::string> SessionRecord::ClientLinesBetween(const std::string& from,
                                                           const std::string& to) const {
  std::vector<std::string> out;
  bool inside = false;
  for (const auto& l : Of('C')) {
    if (!inside) {
      inside = l == from;
      continue;
    }
    if (l == to) break;
    out.push_back(l);
  }
  return out;
}

// Messages are stored beside the record as <base>-<number>.eml, with the first one numbered 1.
std::string SessionRecord::Message(int number) const {
  return ReadFile(base + "-" + std::to_string(number) + ".eml");
}

TestServer::TestServer() : port_(Env("QUORIX_SMTPD_PORT")), dir_(Env("QUORIX_SMTPD_WINDIR")) {}

void TestServer::Configure(const std::string& settings) {
  static int serial = 0;  // one tag per configuration in the whole run
  // The process id plus a counter keeps tags distinct across processes and configurations, for
  // example "t1234-2" for the second Configure in process 1234.
  tag_ = "t" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
  // Empty settings give just {"tag": "t1234-1"}; otherwise the members follow the tag after a
  // comma.
  std::string json = "{\"tag\": \"" + tag_ + "\"" + (settings.empty() ? "" : ", " + settings) + "}";
  // Written aside and renamed, so the server never reads half a file.
  std::string tmp = dir_ + "\\config.tmp", path = dir_ + "\\config.json";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << json;
  }
  MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

SessionRecord TestServer::Wait(int connection, int timeoutMs) const {
  SessionRecord record;
  // Records are named <dir>\sessions\<tag>-<connection>, for example t1234-1-1 for the first
  // connection under tag t1234-1.
  record.base = dir_ + "\\sessions\\" + tag_ + "-" + std::to_string(connection);
  std::string done = record.base + ".done";
  // The result of PumpUntil is not checked, so after a timeout the .txt file is read as it stands,
  // or as empty if it does not exist.
  PumpUntil([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs);
  std::istringstream text(ReadFile(record.base + ".txt"));
  std::string line;
  while (std::getline(text, line)) record.lines.push_back(line);
  return record;
}

// Each handler appends to the public vector of its kind, so tests read events in arrival order.
TestClient::TestClient() : TSyncSmtpCli(nullptr) {
  OnDisplay = [this](TObject*, const std::string& m) { transcript.push_back(m); };
  OnCommand = [this](TObject*, const std::string& m) { commands.push_back(m); };
  OnResponse = [this](TObject*, const std::string& m) { responses.push_back(m); };
  OnRequestDone = [this](TObject*, TSmtpRequest rq, uint16_t error) { done.push_back({rq, error}); };
}

// Only completions after start() count, because the count is taken first. If several completed,
// the last one is returned. On timeout the pair smtpCustom with error 65535 comes back instead.
TestClient::Done TestClient::Run(const std::function<void()>& start, int timeoutMs) {
  size_t before = done.size();
  start();
  if (!PumpUntil([&] { return done.size() > before; }, timeoutMs)) return {smtpCustom, 65535};
  return done.back();
}

bool TestClient::TranscriptHas(const std::string& line) const {
  for (const auto& l : transcript)
    if (l == line) return true;
  return false;
}

MachineName::MachineName(const std::string& host, const std::string& domain) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTcpipParameters, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  for (const auto& [name, text] :
       {std::pair<const char*, std::string>{"Hostname", host}, {"Domain", domain}}) {
    // The size passed is one less than the buffer, so the stored text always keeps a terminating
    // NUL.
    char old[256] = {};
    DWORD size = sizeof old - 1;
    bool present =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
    // The previous state is saved before overwriting, Hostname first and then Domain, for the
    // destructor to restore.
    saved_.push_back({name, present, old});
    SetValue(key, name, true, text);
  }
  RegCloseKey(key);
}

MachineName::~MachineName() {
  HKEY key;
  // If the key cannot be opened, the saved values stay unrestored.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTcpipParameters, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  for (const auto& v : saved_) SetValue(key, v.name, v.present, v.text);
  RegCloseKey(key);
}

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
  // Negative timeouts are clamped to 0 before scaling. Unsigned subtraction of tick counts stays
  // correct across a GetTickCount wrap.
  const DWORD start = GetTickCount(), limit = ScaledLimit(static_cast<DWORD>(std::max(timeoutMs, 0)));
  // Wakes at each message, and looks every 20 ms: a condition such as a
  // file the server writes sends no message.
  return Application->ProcessMessagesUntil(condition, [&]() -> DWORD {
    const DWORD waited = GetTickCount() - start;
    // This returns the next wait: 0 once the limit is reached, otherwise the smaller of the time
    // left and 20 ms. With a limit of 50 and 45 already waited, the next wait is 5.
    return waited >= limit ? 0 : std::min<DWORD>(limit - waited, 20);
  });
}

void PumpFor(int ms) {
  // The condition never holds, so this always pumps for the whole scaled time.
  PumpUntil([] { return false; }, ms);
}

std::string TempFile(const std::string& name, const std::string& bytes) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // GetTempPathA returns a path ending in a backslash, so the name is appended directly, for
  // example <temp>quorix-smtp-1234-a.txt. An existing file of that name is overwritten.
  std::string path =
      std::string(folder) + "quorix-smtp-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return path;
}
