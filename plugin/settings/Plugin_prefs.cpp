#include "Plugin_prefs.h"

#include <windows.h>
#include <wincrypt.h>

#include "Registry.h"

const char kPrefsParentKey[] = "SOFTWARE\\VKT!";
const char kPrefsKey[] = "SOFTWARE\\VKT!\\Quorix";

namespace {
const char kDefaultHost[] = "mail.example.com";
const char kDefaultFrom[] = "Quorix <quorix@example.com>";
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

void clsPluginPrefs::SetDefaults() {
  DisableCharConv = false;
  CharConvType = DefaultCharConvType();
  Host = kDefaultHost;
  Port = "smtp";
  From = kDefaultFrom;
  Subject = "Email from Quorix";
  Clears2 = std::string(20, '0');
  Username.clear();
  Password.clear();
  AuthType = 0;
  Timeout = 30;
  Priority = 3;
  LineBreak = 80;
  PopupSent = false;
}

std::string ProtectForUser(const std::string& plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, L"Quorix", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return {};
  std::string blob(reinterpret_cast<char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return blob;
}

bool UnprotectForUser(const std::string& blob, std::string& plain) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  plain.assign(reinterpret_cast<char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return true;
}

namespace {

// A value of another type than expected counts as missing.
template <typename T, typename Read>
void ReadOr(const TRegistry& reg, const char* name, T& field, T fallback, Read read) {
  field = fallback;
  if (!reg.ValueExists(name)) return;
  try {
    field = read(name);
  } catch (const Exception&) {
    field = fallback;
  }
}

void ReadList(const TRegistry& reg, const char* name, TStrings& list) {
  if (!reg.ValueExists(name)) return;
  try {
    list.SetText(reg.ReadString(name));
  } catch (const Exception&) {
  }
}

}  // namespace

void clsPluginPrefs::ReadValues(TRegistry& reg) {
  auto str = [&](const std::string& n) { return reg.ReadString(n); };
  auto num = [&](const std::string& n) { return reg.ReadInteger(n); };
  auto flag = [&](const std::string& n) { return reg.ReadBool(n); };
  ReadOr(reg, "DisableCharConv", DisableCharConv, false, flag);
  ReadOr(reg, "CharConvType", CharConvType, DefaultCharConvType(), num);
  ReadOr(reg, "Host", Host, std::string(kDefaultHost), str);
  ReadOr(reg, "Port", Port, std::string("smtp"), str);
  ReadOr(reg, "AuthType", AuthType, 0, num);
  ReadOr(reg, "Username", Username, std::string(), str);
  Password.clear();
  if (reg.ValueExists("Password")) {
    try {
      if (reg.GetDataType("Password") == rdBinary) {
        std::string plain;
        if (UnprotectForUser(reg.ReadBinaryData("Password"), plain)) Password = plain;
      } else {
        Password = reg.ReadString("Password");  // stored by an older version; protected at the next save
      }
    } catch (const Exception&) {
      Password.clear();
    }
  }
  ReadOr(reg, "From", From, std::string(kDefaultFrom), str);
  ReadOr(reg, "Subject", Subject, std::string("Email from Quorix"), str);
  ReadOr(reg, "Timeout", Timeout, 30, num);
  ReadOr(reg, "Priority", Priority, 3, num);
  ReadOr(reg, "PopupSent", PopupSent, false, flag);
  ReadOr(reg, "LineBreak", LineBreak, 80, num);
  ReadOr(reg, "Clears2", Clears2, std::string(20, '0'), str);
  ReadList(reg, "Attach2", *Attach2);
  ReadList(reg, "InlineAttach2", *InlineAttach2);
  ReadList(reg, "EHead2", *EHead2);
  ReadList(reg, "Header", *Header);
  ReadList(reg, "Footer", *Footer);
  ReadList(reg, "HTMLHeader", *HTMLHeader);
  ReadList(reg, "HTMLFooter", *HTMLFooter);
}

void clsPluginPrefs::LoadFromRegistry() {
  try {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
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
  reg.WriteBool("DisableCharConv", DisableCharConv);
  reg.WriteInteger("CharConvType", CharConvType);
  reg.WriteString("Host", Host);
  reg.WriteString("Port", Port);
  reg.WriteInteger("AuthType", AuthType);
  reg.WriteString("Username", Username);
  // Never in the clear: when the service fails the old value is removed
  // rather than left behind or replaced by the plain text.
  std::string blob = ProtectForUser(Password);
  if (!blob.empty())
    reg.WriteBinaryData("Password", blob);
  else
    RegDeleteValueA(reg.CurrentKey(), "Password");
  reg.WriteString("From", From);
  reg.WriteString("Subject", Subject);
  reg.WriteInteger("Timeout", Timeout);
  reg.WriteInteger("Priority", Priority);
  reg.WriteBool("PopupSent", PopupSent);
  reg.WriteInteger("LineBreak", LineBreak);
  reg.WriteString("Clears2", Clears2);
  reg.WriteString("Attach2", Attach2->Text());
  reg.WriteString("InlineAttach2", InlineAttach2->Text());
  reg.WriteString("EHead2", EHead2->Text());
  reg.WriteString("Header", Header->Text());
  reg.WriteString("Footer", Footer->Text());
  reg.WriteString("HTMLHeader", HTMLHeader->Text());
  reg.WriteString("HTMLFooter", HTMLFooter->Text());
}

void clsPluginPrefs::SaveToRegistry() {
  try {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    if (!reg.OpenKey(kPrefsKey, true)) return;
    WriteValues(reg);
    reg.CloseKey();
  } catch (const Exception&) {
  }
}
