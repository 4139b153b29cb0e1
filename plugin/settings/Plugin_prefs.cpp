/*
 * Keeps the user's settings in one registry key under HKEY_CURRENT_USER through a table. Each
 * Setting row names a registry value, gives its kind, and holds a pointer to the member it fills.
 * So SetDefaults, ReadValues and WriteValues are each one loop over kSettings in table order.
 * Loading creates missing keys and falls back to defaults, and a value that fails to read takes
 * its own default. The password row is stored as a per-user protected binary blob and is never
 * written in plain text.
 */
#include "Plugin_prefs.h"

#include <windows.h>
#include <wincrypt.h>

#include "Registry.h"

const char kPrefsParentKey[] = "SOFTWARE\\VKT!";
const char kPrefsKey[] = "SOFTWARE\\VKT!\\Quorix";

// A stored value's name, how it is stored, the field it fills and that
// field's default. Lists have no default: setting the defaults leaves them
// as they are.
struct clsPluginPrefs::Setting {
  enum class Kind { Flag, Number, Text, Secret, List };
  const char* name;
  Kind kind;
  // Only the member pointer that matches kind is set; the helpers below leave the other three
  // null, and each switch reads only the one its kind names.
  bool clsPluginPrefs::*flag;
  int clsPluginPrefs::*number;
  std::string clsPluginPrefs::*text;  // Text and Secret
  std::unique_ptr<TStringList> clsPluginPrefs::*list;
  int numberDefault;  // Flag and Number
  const char* textDefault;
  bool codePageDefault;  // the default follows the system's code page
};

namespace {

using Kind = clsPluginPrefs::Setting::Kind;
using Setting = clsPluginPrefs::Setting;

constexpr Setting Flag(const char* name, bool clsPluginPrefs::*field, bool fallback) {
  return {name, Kind::Flag, field, nullptr, nullptr, nullptr, fallback ? 1 : 0, "", false};
}
constexpr Setting Number(const char* name, int clsPluginPrefs::*field, int fallback) {
  return {name, Kind::Number, nullptr, field, nullptr, nullptr, fallback, "", false};
}
// numberDefault is unused here: codePageDefault makes SetDefault call DefaultCharConvType each
// time, so the default follows the code page at that moment rather than at construction.
constexpr Setting CodePageNumber(const char* name, int clsPluginPrefs::*field) {
  return {name, Kind::Number, nullptr, field, nullptr, nullptr, 0, "", true};
}
constexpr Setting Text(const char* name, std::string clsPluginPrefs::*field, const char* fallback) {
  return {name, Kind::Text, nullptr, nullptr, field, nullptr, 0, fallback, false};
}
constexpr Setting Secret(const char* name, std::string clsPluginPrefs::*field) {
  return {name, Kind::Secret, nullptr, nullptr, field, nullptr, 0, "", false};
}
constexpr Setting List(const char* name, std::unique_ptr<TStringList> clsPluginPrefs::*field) {
  return {name, Kind::List, nullptr, nullptr, nullptr, field, 0, "", false};
}

using P = clsPluginPrefs;

// In the order they are read and written.
const Setting kSettings[] = {
    Flag("DisableCharConv", &P::DisableCharConv, false),
    CodePageNumber("CharConvType", &P::CharConvType),
    Text("Host", &P::Host, "mail.example.com"),
    Text("Port", &P::Port, "smtp"),
    Number("AuthType", &P::AuthType, 0),
    Text("Username", &P::Username, ""),
    Secret("Password", &P::Password),
    Text("From", &P::From, "Quorix <quorix@example.com>"),
    Text("Subject", &P::Subject, "Email from Quorix"),
    Number("Timeout", &P::Timeout, 30),
    Number("Priority", &P::Priority, 3),
    Flag("PopupSent", &P::PopupSent, false),
    Number("LineBreak", &P::LineBreak, 80),
    Text("Clears2", &P::Clears2, "00000000000000000000"),  // twenty places, none cleared
    List("Attach2", &P::Attach2),
    List("InlineAttach2", &P::InlineAttach2),
    List("EHead2", &P::EHead2),
    List("Header", &P::Header),
    List("Footer", &P::Footer),
    List("HTMLHeader", &P::HTMLHeader),
    List("HTMLFooter", &P::HTMLFooter),
};

}  // namespace

clsPluginPrefs::clsPluginPrefs(std::function<int()> defaultCharConvType)
    : EHead2(new TStringList),
      Header(new TStringList),
      Footer(new TStringList),
      HTMLHeader(new TStringList),
      HTMLFooter(new TStringList),
      Attach2(new TStringList),
      InlineAttach2(new TStringList),
      DefaultCharConvType(std::move(defaultCharConvType)) {
  // SetDefaults calls DefaultCharConvType, so the function passed in must already be callable
  // here; an empty std::function would throw std::bad_function_call out of the constructor.
  SetDefaults();
}

clsPluginPrefs::~clsPluginPrefs() {
  // Reverse order of creation.
  InlineAttach2.reset();
  Attach2.reset();
  HTMLFooter.reset();
  HTMLHeader.reset();
  Footer.reset();
  Header.reset();
  EHead2.reset();
}

void clsPluginPrefs::SetDefault(const Setting& s) {
  switch (s.kind) {
    case Kind::Flag: this->*s.flag = s.numberDefault != 0; break;
    // For example, Timeout becomes 30 from its row, while CharConvType becomes whatever
    // DefaultCharConvType() answers now.
    case Kind::Number: this->*s.number = s.codePageDefault ? DefaultCharConvType() : s.numberDefault; break;
    case Kind::Text:
    case Kind::Secret: this->*s.text = s.textDefault; break;
    case Kind::List: break;
  }
}

void clsPluginPrefs::SetDefaults() {
  for (const Setting& s : kSettings) SetDefault(s);
}

std::string ProtectForUser(const std::string& plain) {
  // DATA_BLOB takes a non-const pointer, hence the const_cast; the input bytes are only read.
  DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, L"Quorix", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return {};
  std::string blob(reinterpret_cast<char*>(out.pbData), out.cbData);
  // The service allocates the output with LocalAlloc and the caller must free it, so the bytes are
  // copied out first.
  LocalFree(out.pbData);
  return blob;
}

bool UnprotectForUser(const std::string& blob, std::string& plain) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  plain.assign(reinterpret_cast<char*>(out.pbData), out.cbData);
  // The plain text in the service's buffer is wiped before the buffer is freed; the copy in plain
  // stays with the caller.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return true;
}

// A missing value, or one of another type than expected, takes its default;
// a list keeps its lines then.
void clsPluginPrefs::ReadValue(const TRegistry& reg, const Setting& s) {
  if (!reg.ValueExists(s.name)) {
    SetDefault(s);
    return;
  }
  try {
    switch (s.kind) {
      case Kind::Flag: this->*s.flag = reg.ReadBool(s.name); break;
      case Kind::Number: this->*s.number = reg.ReadInteger(s.name); break;
      case Kind::Text: this->*s.text = reg.ReadString(s.name); break;
      case Kind::Secret:
        // A binary value is a protected blob. One that cannot be unprotected, for example one
        // saved by another user, leaves the password empty.
        if (reg.GetDataType(s.name) == rdBinary) {
          std::string plain;
          this->*s.text = UnprotectForUser(reg.ReadBinaryData(s.name), plain) ? plain : std::string();
        } else {
          this->*s.text = reg.ReadString(s.name);  // stored by an older version; protected at the next save
        }
        break;
      // A list is stored as one string of lines; SetText splits it again, replacing the current
      // lines.
      case Kind::List: (this->*s.list)->SetText(reg.ReadString(s.name)); break;
    }
  } catch (const Exception&) {
    // The catch is per value, so one bad value does not stop the ones after it from being read.
    SetDefault(s);
  }
}

void clsPluginPrefs::ReadValues(TRegistry& reg) {
  for (const Setting& s : kSettings) ReadValue(reg, s);
}

void clsPluginPrefs::LoadFromRegistry() {
  try {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    // A key that had to be created is still empty, so defaults are used. Its values appear only
    // after SaveToRegistry. ReadValues runs only when the existing key opens.
    if (!reg.KeyExists(kPrefsParentKey)) {
      reg.CreateKey(kPrefsParentKey);
      reg.CreateKey(kPrefsKey);
      SetDefaults();
    } else if (!reg.KeyExists(kPrefsKey)) {
      reg.CreateKey(kPrefsKey);
      SetDefaults();
    } else if (!reg.OpenKey(kPrefsKey, false)) {
      SetDefaults();
    } else {
      ReadValues(reg);
      reg.CloseKey();
    }
  } catch (const Exception&) {
    // Keep what was read; the host must never see a failure here.
  }
}

void clsPluginPrefs::WriteValues(TRegistry& reg) {
  for (const Setting& s : kSettings) {
    switch (s.kind) {
      case Kind::Flag: reg.WriteBool(s.name, this->*s.flag); break;
      case Kind::Number: reg.WriteInteger(s.name, this->*s.number); break;
      case Kind::Text: reg.WriteString(s.name, this->*s.text); break;
      case Kind::Secret: {
        // Never in the clear: when the service fails the old value is
        // removed rather than left behind or replaced by the plain text.
        const std::string blob = ProtectForUser(this->*s.text);
        // An empty blob means protection failed, and the stored value is deleted; if nothing was
        // stored, the delete's failure result is ignored.
        if (!blob.empty())
          reg.WriteBinaryData(s.name, blob);
        else
          RegDeleteValueA(reg.CurrentKey(), s.name);
        break;
      }
      case Kind::List: reg.WriteString(s.name, (this->*s.list)->Text()); break;
    }
  }
}

void clsPluginPrefs::SaveToRegistry() {
  try {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    // Passing true creates the key and its parent when missing. An exception part way through
    // leaves the values already written in place.
    if (!reg.OpenKey(kPrefsKey, true)) return;
    WriteValues(reg);
    reg.CloseKey();
  } catch (const Exception&) {
  }
}
