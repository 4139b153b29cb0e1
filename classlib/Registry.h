// TRegistry: one open key under a root, typed value access. Win32.
// Reading a value of another type raises ERegistryException.
#pragma once

#include <windows.h>

#include <string>

#include "Classes.h"

class ERegistryException : public Exception {
  using Exception::Exception;
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
 public:
  explicit TRegistry(REGSAM access = KEY_ALL_ACCESS) : access_(access) {}
  ~TRegistry() override { CloseKey(); }
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey = HKEY_CURRENT_USER;
  HKEY CurrentKey() const { return current_; }

  // A path starting with "\" is taken from the root, any other from the
  // open key (or the root when none is open).
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  bool KeyExists(const std::string& key);
  bool CreateKey(const std::string& key);
  void CloseKey();

  bool ValueExists(const std::string& name) const;
  TRegDataType GetDataType(const std::string& name) const;
  std::string ReadString(const std::string& name) const;
  int ReadInteger(const std::string& name) const;
  bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
  std::string ReadBinaryData(const std::string& name) const;
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int value);
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void WriteBinaryData(const std::string& name, const std::string& data);

 private:
  HKEY BaseFor(std::string& path) const;
  bool Query(const std::string& name, DWORD& type, std::string* data) const;

  REGSAM access_;
  HKEY current_ = nullptr;
};
