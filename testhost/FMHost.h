// The FileMaker Pro stand-in: loads the plug-in, owns the call record and
// serves the host entries (memory handles, open databases, scripts, the
// host flag). Used by the tests and by fmhost.exe.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FMExtern.h"

class FMHost {
 public:
  // Loads the library; throws std::runtime_error when it cannot be loaded
  // or lacks the entry.
  explicit FMHost(const std::string& pluginPath);
  // A plug-in linked into this program: no library, no string resources.
  using EntryProc = void(FMX_CALL*)(ExternCallRecord*);
  explicit FMHost(EntryProc entry);
  ~FMHost();
  FMHost(const FMHost&) = delete;
  FMHost& operator=(const FMHost&) = delete;

  // The plug-in built beside the running program.
  static std::string DefaultPluginPath();

  int32_t Init(int version);
  void Idle(uint8_t idleState = 0);
  void Preferences();
  void Shutdown();
  void CallKind(uint8_t kind);  // any kind, as the host would send it
  // Answers the result text exactly as the plug-in wrote it.
  std::string Call(uint32_t functionId, const std::string& parameter);
  std::string Call(const std::string& functionName, const std::string& parameter);

  // From the plug-in's string resources, as the host reads them.
  std::string StringResource(unsigned id) const;
  int FunctionNumber(const std::string& name) const;  // -1 when unknown
  const std::vector<std::string>& FunctionNames() const { return names_; }

  // Every later resize of a handle fails (count < 0), or the next count.
  void SetMemoryErrors(int count) { memoryErrors_ = count; }

  void OpenDatabase(const std::string& name, const std::string& path);
  void CloseDatabase(const std::string& name);
  void AddScript(const std::string& database, const std::string& script);
  void SetRefuseScripts(bool refuse) { refuseScripts_ = refuse; }
  void SetHostFlag(uint8_t flag) { hostFlag_ = flag; }
  uint8_t HostFlag() const { return hostFlag_; }
  // Every value the plug-in set the flag to, in order.
  const std::vector<uint8_t>& HostFlagHistory() const { return flagHistory_; }
  // "database/script" of each run the host accepted, in order.
  const std::vector<std::string>& ScriptRuns() const { return scriptRuns_; }

  const ExternCallRecord& Record() const { return rec_; }
  HMODULE Module() const { return module_; }

  // Handles of this host, for exercising the text exchange directly; the
  // entries serve the host that entered last.
  FMHandle NewHandle(const std::string& bytes);
  std::string HandleBytes(FMHandle h) const;
  void FreeHandle(FMHandle h);
  void Enter();

 private:
  struct Handle;
  struct Database;
  void Send();
  void SetEntries();

  static void FMX_CALL SetHandleSize(FMHandle h, uint32_t size);
  static uint32_t FMX_CALL GetHandleSize(FMHandle h);
  static void FMX_CALL LockHandle(FMHandle h);
  static void FMX_CALL UnlockHandle(FMHandle h);
  static int16_t FMX_CALL MemoryError();
  static uint8_t FMX_CALL GetHostFlagEntry();
  static void FMX_CALL SetHostFlagEntry(uint8_t flag);
  static uint8_t FMX_CALL FindScript(void* database, const uint8_t* name, uint32_t* reference);
  static uint8_t FMX_CALL PerformScript(void* database, uint32_t reference);
  static void* FMX_CALL FindDatabase(const uint8_t* name);

  HMODULE module_ = nullptr;
  void(FMX_CALL* entry_)(ExternCallRecord*) = nullptr;
  ExternCallRecord rec_{};
  int version_ = 0;
  std::vector<std::string> names_;
  std::map<FMHandle, std::unique_ptr<Handle>> handles_;
  int memoryErrors_ = 0;
  int16_t lastError_ = 0;
  std::vector<std::unique_ptr<Database>> databases_;
  bool refuseScripts_ = false;
  uint8_t hostFlag_ = 0;
  std::vector<uint8_t> flagHistory_;
  std::vector<std::string> scriptRuns_;
};

// fmhost's escapes: \r \n \t \0 \\ \xHH in, and CR as \r, other bytes
// outside 32..126 as \xHH, backslash as \\ out.
bool UnescapeParam(const std::string& text, std::string& out);
std::string EscapeResult(const std::string& bytes);
