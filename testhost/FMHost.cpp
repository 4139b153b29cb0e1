/*
 * Runs a plug-in through its FMExternCallProc. Each request fills the one ExternCallRecord rec_
 * and passes it to entry_. The plug-in calls back through static entries placed in that record,
 * and they find their host through g_current, which Enter sets before every Send. Memory handles
 * live in handles_, keyed by the address of each Handle's data pointer. A database's record
 * address serves as its reference, and its scripts are numbered from one. Switches inject resize
 * failures and refuse script runs, while flag changes and script runs are recorded. Escape helpers
 * for parameter and result text close the file.
 */
#include "FMHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
// The entries carry no context, so one global picks the host; only the host that sent last is
// served, and the destructor clears it.
FMHost* g_current = nullptr;  // the host whose call is in progress
}

struct FMHost::Handle {
  // The plug-in dereferences twice: handle, then data, then bytes. Every resize must refresh data
  // because the vector may move.
  char* data = nullptr;  // the handle is the address of this pointer
  std::vector<char> bytes;
  int locks = 0;
};

struct FMHost::Database {
  std::string name;
  std::vector<uint8_t> record;
  std::vector<std::string> scripts;
};

FMHost::FMHost(const std::string& pluginPath) {
  module_ = LoadLibraryA(pluginPath.c_str());
  if (!module_)
    throw std::runtime_error("cannot load plug-in '" + pluginPath + "' (error " +
                             std::to_string(GetLastError()) + ")");
  entry_ = reinterpret_cast<void(FMX_CALL*)(ExternCallRecord*)>(
      reinterpret_cast<void*>(GetProcAddress(module_, "FMExternCallProc")));
  if (!entry_) {
    FreeLibrary(module_);
    throw std::runtime_error("plug-in '" + pluginPath + "' has no FMExternCallProc");
  }
  // Function names are read from consecutive string ids, starting at 144, up to the first missing
  // or empty one; a name's index in names_ is its function number.
  for (unsigned id = 144;; ++id) {
    std::string name = StringResource(id);
    if (name.empty()) break;
    names_.push_back(name);
  }
  SetEntries();
}

// With no module, names_ stays empty and StringResource answers empty, so a call by name always
// throws.
FMHost::FMHost(EntryProc entry) : entry_(entry) { SetEntries(); }

void FMHost::SetEntries() {
  rec_.setHandleSize = &FMHost::SetHandleSize;
  rec_.getHandleSize = &FMHost::GetHandleSize;
  rec_.lockHandle = &FMHost::LockHandle;
  rec_.unlockHandle = &FMHost::UnlockHandle;
  rec_.memoryError = &FMHost::MemoryError;
  rec_.getHostFlag = &FMHost::GetHostFlagEntry;
  rec_.setHostFlag = &FMHost::SetHostFlagEntry;
  rec_.findScript = &FMHost::FindScript;
  rec_.performScript = &FMHost::PerformScript;
  rec_.findDatabase = &FMHost::FindDatabase;
}

FMHost::~FMHost() {
  if (module_) FreeLibrary(module_);
  if (g_current == this) g_current = nullptr;
}

std::string FMHost::DefaultPluginPath() {
  char buf[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, buf, MAX_PATH);
  std::string path = buf;
  size_t slash = path.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "Quorix.fmx";
}

std::string FMHost::StringResource(unsigned id) const {
  if (!module_) return std::string();
  char buf[4096];
  // LoadStringA answers the count without the zero byte, and 0 when the id has none; longer
  // strings are cut at 4095 characters.
  int n = LoadStringA(module_, id, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

int FMHost::FunctionNumber(const std::string& name) const {
  auto it = std::find(names_.begin(), names_.end(), name);
  return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

void FMHost::Enter() { g_current = this; }

void FMHost::Send() {
  Enter();
  entry_(&rec_);
}

int32_t FMHost::Init(int version) {
  version_ = version;
  rec_.hostVersion = static_cast<int16_t>(version);
  rec_.callKind = kFMInit;
  // The reply is cleared first, so a plug-in that never writes it makes Init answer 0.
  rec_.result.reply = 0;
  Send();
  return rec_.result.reply;
}

void FMHost::Idle(uint8_t idleState) {
  rec_.callKind = kFMIdle;
  rec_.idleState = idleState;
  Send();
}

void FMHost::Preferences() { CallKind(kFMPreferences); }
void FMHost::Shutdown() { CallKind(kFMShutdown); }

void FMHost::CallKind(uint8_t kind) {
  rec_.callKind = kind;
  Send();
}

FMHandle FMHost::NewHandle(const std::string& bytes) {
  auto h = std::make_unique<Handle>();
  h->bytes.assign(bytes.begin(), bytes.end());
  h->data = h->bytes.data();
  // The key stays valid while the handle lives, because the Handle is heap-allocated and the map
  // moves only the unique_ptr.
  FMHandle key = &h->data;
  handles_[key] = std::move(h);
  return key;
}

void FMHost::FreeHandle(FMHandle h) { handles_.erase(h); }

std::string FMHost::HandleBytes(FMHandle h) const {
  auto it = handles_.find(h);
  return it == handles_.end() ? std::string()
                              : std::string(it->second->bytes.begin(), it->second->bytes.end());
}

// Each call gets fresh parameter and result handles, reads the result after any resizing, then
// frees both and clears the record's pointers so later calls carry no freed handles.
std::string FMHost::Call(uint32_t functionId, const std::string& parameter) {
  FMHandle param = NewHandle(parameter);
  FMHandle result = NewHandle(std::string());
  rec_.callKind = kFMExternal;
  rec_.functionId = functionId;
  rec_.parameter = param;
  rec_.result.handle = result;
  Send();
  std::string answer = HandleBytes(result);
  FreeHandle(param);
  FreeHandle(result);
  rec_.parameter = nullptr;
  rec_.result.handle = nullptr;
  return answer;
}

std::string FMHost::Call(const std::string& functionName, const std::string& parameter) {
  int n = FunctionNumber(functionName);
  if (n < 0) throw std::runtime_error("unknown function '" + functionName + "'");
  return Call(static_cast<uint32_t>(n), parameter);
}

void FMHost::OpenDatabase(const std::string& name, const std::string& path) {
  // Reopening a name replaces it, so its record address changes and earlier references and scripts
  // are dropped.
  CloseDatabase(name);
  auto db = std::make_unique<Database>();
  db->name = name;
  // Init must come first, because the offset depends on version_. If the offset were 10, path
  // "C:\a" would give a record of 10+4+1+64 = 79 zero-filled bytes with the path at 10.
  size_t at = DatabasePathOffset(version_);
  db->record.assign(at + path.size() + 1 + 64, 0);
  std::memcpy(db->record.data() + at, path.data(), path.size());
  databases_.push_back(std::move(db));
}

void FMHost::CloseDatabase(const std::string& name) {
  databases_.erase(std::remove_if(databases_.begin(), databases_.end(),
                                  [&](const std::unique_ptr<Database>& d) { return d->name == name; }),
                   databases_.end());
}

void FMHost::AddScript(const std::string& database, const std::string& script) {
  for (auto& db : databases_)
    if (db->name == database) db->scripts.push_back(script);
}

// Host entries: they serve the host whose call is in progress.

void FMX_CALL FMHost::SetHandleSize(FMHandle h, uint32_t size) {
  FMHost* host = g_current;
  auto it = host->handles_.find(h);
  // A negative count fails every resize, a positive one fails that many and counts down, and zero
  // succeeds. With SetMemoryErrors(2), two resizes fail and the third works; an unknown handle
  // fails too.
  if (it == host->handles_.end() || host->memoryErrors_ != 0) {
    if (host->memoryErrors_ > 0) --host->memoryErrors_;
    host->lastError_ = -108;  // memFullErr
    return;
  }
  it->second->bytes.resize(size);
  it->second->data = it->second->bytes.data();
  host->lastError_ = 0;
}

uint32_t FMX_CALL FMHost::GetHandleSize(FMHandle h) {
  auto it = g_current->handles_.find(h);
  // An unknown handle has size 0.
  return it == g_current->handles_.end() ? 0 : static_cast<uint32_t>(it->second->bytes.size());
}

void FMX_CALL FMHost::LockHandle(FMHandle h) {
  auto it = g_current->handles_.find(h);
  if (it != g_current->handles_.end()) ++it->second->locks;
}

void FMX_CALL FMHost::UnlockHandle(FMHandle h) {
  auto it = g_current->handles_.find(h);
  if (it != g_current->handles_.end()) --it->second->locks;
}

int16_t FMX_CALL FMHost::MemoryError() { return g_current->lastError_; }

uint8_t FMX_CALL FMHost::GetHostFlagEntry() { return g_current->hostFlag_; }

void FMX_CALL FMHost::SetHostFlagEntry(uint8_t flag) {
  g_current->hostFlag_ = flag;
  g_current->flagHistory_.push_back(flag);
}

static std::string PascalName(const uint8_t* name) {
  // A length byte followed by that many characters; a null name reads as empty.
  return name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
}

void* FMX_CALL FMHost::FindDatabase(const uint8_t* name) {
  std::string wanted = PascalName(name);
  for (auto& db : g_current->databases_)
    if (db->name == wanted) return db->record.data();
  return nullptr;
}

uint8_t FMX_CALL FMHost::FindScript(void* database, const uint8_t* name, uint32_t* reference) {
  std::string wanted = PascalName(name);
  for (auto& db : g_current->databases_) {
    if (db->record.data() != database) continue;
    for (size_t i = 0; i < db->scripts.size(); ++i) {
      if (db->scripts[i] == wanted) {
        // The reference is the index plus one, so 0 never names a script; the first matching name
        // wins.
        if (reference) *reference = static_cast<uint32_t>(i + 1);
        return 1;
      }
    }
  }
  return 0;
}

uint8_t FMX_CALL FMHost::PerformScript(void* database, uint32_t reference) {
  FMHost* host = g_current;
  if (host->refuseScripts_) return 0;
  for (auto& db : host->databases_) {
    if (db->record.data() != database) continue;
    // With scripts {"A","B"}, reference 2 records "db/B", while 0 or 3 is refused.
    if (reference == 0 || reference > db->scripts.size()) return 0;
    host->scriptRuns_.push_back(db->name + "/" + db->scripts[reference - 1]);
    return 1;
  }
  return 0;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool UnescapeParam(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A trailing backslash fails, and out keeps what was decoded so far.
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        // Two more characters are needed: "\x4" at the end fails, and "\x41" yields the byte
        // 4*16+1 = 65.
        if (i + 2 >= text.size()) return false;
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string EscapeResult(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Only CR and backslash get letter forms; LF and tab come out as \x0A and \x09, which
    // UnescapeParam reads back unchanged.
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 32 || c > 126) {
      out += "\\x";
      // High half first: byte 200 gives 200>>4 = 12 and 200&15 = 8, so "\xC8".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
