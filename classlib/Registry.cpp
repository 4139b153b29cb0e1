/*
 * Keeps one open registry key and reads and writes typed values in it. Paths resolve through
 * BaseFor: against the root for a leading backslash, else against the open key. OpenKey and
 * OpenKeyReadOnly replace the open key only once the new one has opened; KeyExists and CreateKey
 * leave it alone. Reads go through Query, which asks for the size and then for the data, and each
 * typed read checks the stored type before converting.
 */
#include "Registry.h"

HKEY TRegistry::BaseFor(std::string& path) const {
  // The backslash is stripped from the caller's copy of the path, so "\Software" opens Software
  // under RootKey.
  if (!path.empty() && path[0] == '\\') {
    path.erase(0, 1);
    return RootKey;
  }
  // With no open key, a relative path also starts at the root.
  return current_ ? current_ : RootKey;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::string path = key;
  HKEY base = BaseFor(path);
  HKEY opened = nullptr;
  LONG rc;
  if (canCreate)
    rc = RegCreateKeyExA(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr, &opened,
                         nullptr);
  else
    rc = RegOpenKeyExA(base, path.c_str(), 0, access_, &opened);
  if (rc != ERROR_SUCCESS) return false;
  // The old key closes only after the new one has opened, so a failure keeps the open key. A
  // relative path was already resolved against the old key before it closed.
  CloseKey();
  current_ = opened;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  std::string path = key;
  HKEY base = BaseFor(path);
  HKEY opened = nullptr;
  if (RegOpenKeyExA(base, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  CloseKey();
  current_ = opened;
  return true;
}

bool TRegistry::KeyExists(const std::string& key) {
  std::string path = key;
  HKEY base = BaseFor(path);
  HKEY probe = nullptr;
  if (RegOpenKeyExA(base, path.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) return false;
  RegCloseKey(probe);
  return true;
}

bool TRegistry::CreateKey(const std::string& key) {
  std::string path = key;
  HKEY base = BaseFor(path);
  HKEY made = nullptr;
  // The key is made with full access and closed at once; the open key does not change.
  if (RegCreateKeyExA(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &made,
                      nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(made);
  return true;
}

void TRegistry::CloseKey() {
  if (current_) RegCloseKey(current_);
  current_ = nullptr;
}

bool TRegistry::Query(const std::string& name, DWORD& type, std::string* data) const {
  if (!current_) return false;
  DWORD size = 0;
  if (RegQueryValueExA(current_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  // A null data pointer only asks whether the value exists and what its type is.
  if (!data) return true;
  data->assign(size, '\0');
  // An empty value needs no second read and comes back as an empty string.
  if (size == 0) return true;
  if (RegQueryValueExA(current_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&(*data)[0]), &size) !=
      ERROR_SUCCESS)
    return false;
  // The second read reports how many bytes it wrote, and only those are kept.
  data->resize(size);
  return true;
}

bool TRegistry::ValueExists(const std::string& name) const {
  DWORD type = 0;
  return Query(name, type, nullptr);
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
  DWORD type = 0;
  if (!Query(name, type, nullptr)) return rdUnknown;
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

std::string TRegistry::ReadString(const std::string& name) const {
  DWORD type = 0;
  std::string data;
  // A missing value, or no open key, reads as an empty string, while a value of another type
  // raises.
  if (!Query(name, type, &data)) return std::string();
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException("Invalid data type for '" + name + "'");
  // Stored texts carry their terminator; a text may also lack one.
  size_t nul = data.find('\0');
  // "abc" stored with its terminator as four bytes comes back as "abc".
  if (nul != std::string::npos) data.resize(nul);
  return data;
}

int TRegistry::ReadInteger(const std::string& name) const {
  DWORD type = 0;
  std::string data;
  // Unlike ReadString, a missing value raises too, as does one whose size is not four bytes.
  if (!Query(name, type, &data) || type != REG_DWORD || data.size() != sizeof(DWORD))
    throw ERegistryException("Invalid data type for '" + name + "'");
  DWORD v;
  memcpy(&v, data.data(), sizeof v);
  // The bits come back unchanged: a stored 0xFFFFFFFF reads as -1.
  return static_cast<int>(v);
}

std::string TRegistry::ReadBinaryData(const std::string& name) const {
  DWORD type = 0;
  std::string data;
  if (!Query(name, type, &data) || type != REG_BINARY)
    throw ERegistryException("Invalid data type for '" + name + "'");
  return data;
}

static void Check(LONG rc, const std::string& name) {
  if (rc != ERROR_SUCCESS) throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The size counts the terminator, which ReadString cuts off again.
  Check(RegSetValueExA(current_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)),
        name);
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  // -1 is stored as 0xFFFFFFFF, which ReadInteger turns back into -1.
  DWORD v = static_cast<DWORD>(value);
  Check(RegSetValueExA(current_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v),
        name);
}

void TRegistry::WriteBinaryData(const std::string& name, const std::string& data) {
  Check(RegSetValueExA(current_, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size())),
        name);
}
