// The stored settings on the real registry of the Wine prefix.
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>

#include "PluginTestSupport.h"
#include "Quorix_version.h"

namespace {

class Settings : public PluginTest {};

const char* const kAllValues[] = {"DisableCharConv", "CharConvType", "Host",      "Port",    "AuthType",
                                  "Username",        "Password",     "From",      "Subject", "Timeout",
                                  "Priority",        "PopupSent",    "LineBreak", "Clears2", "Attach2",
                                  "InlineAttach2",   "EHead2",       "Header",    "Footer",  "HTMLHeader",
                                  "HTMLFooter"};

std::string Unprotect(const std::string& blob) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return "<cannot unprotect>";
  std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return plain;
}

TEST_F(Settings, FirstRunCreatesBothKeysAndWritesOnlyAtShutdown) {
  ASSERT_EQ(4, host->Init(4));
  EXPECT_TRUE(SettingsKeyExists("SOFTWARE\\VKT!"));
  EXPECT_TRUE(SettingsKeyExists("SOFTWARE\\VKT!\\Quorix"));
  EXPECT_TRUE(SettingsValueNames().empty());
  host->Shutdown();

  auto names = SettingsValueNames();
  EXPECT_EQ(21u, names.size());
  for (const char* v : kAllValues) EXPECT_NE(names.end(), std::find(names.begin(), names.end(), v)) << v;
  EXPECT_EQ(0u, ReadSettingsDword("DisableCharConv"));
  EXPECT_EQ(0u, ReadSettingsDword("CharConvType"));  // Wine's code page here is 1252
  EXPECT_EQ("smtp", ReadSettingsString("Port"));
  EXPECT_EQ("Email from Quorix", ReadSettingsString("Subject"));
  EXPECT_EQ(std::string(20, '0'), ReadSettingsString("Clears2"));
  EXPECT_EQ(0u, ReadSettingsDword("AuthType"));
  EXPECT_EQ(30u, ReadSettingsDword("Timeout"));
  EXPECT_EQ(3u, ReadSettingsDword("Priority"));
  EXPECT_EQ(80u, ReadSettingsDword("LineBreak"));
  EXPECT_EQ(0u, ReadSettingsDword("PopupSent"));
  EXPECT_EQ("", ReadSettingsString("Attach2"));
  EXPECT_EQ(0u, names.end() - std::find(names.begin(), names.end(), "DebugMode"));
}

TEST_F(Settings, AKeyWithOnlyTimeoutKeepsItAndDefaultsTheRest) {
  WriteSettingsDword("Timeout", 45);
  ASSERT_EQ(4, host->Init(4));
  host->Shutdown();
  EXPECT_EQ(45u, ReadSettingsDword("Timeout"));
  EXPECT_EQ(3u, ReadSettingsDword("Priority"));
  EXPECT_EQ(0u, ReadSettingsDword("CharConvType"));
  EXPECT_EQ("Email from Quorix", ReadSettingsString("Subject"));
}

TEST_F(Settings, StoredValuesLoadAsTheyStand) {
  WriteSettingsString("Clears2", "101");  // shorter than twenty: kept
  WriteSettingsString("Attach2", "C:\\a.txt\r\nC:\\b.txt\r\n");
  WriteSettingsString("Header", "one\rtwo\nthree");
  WriteSettingsDword("PopupSent", 7);
  ASSERT_EQ(4, host->Init(4));
  host->Shutdown();
  EXPECT_EQ("101", ReadSettingsString("Clears2"));
  EXPECT_EQ("C:\\a.txt\r\nC:\\b.txt\r\n", ReadSettingsString("Attach2"));
  EXPECT_EQ("one\r\ntwo\r\nthree\r\n", ReadSettingsString("Header"));
  EXPECT_EQ(1u, ReadSettingsDword("PopupSent"));
}

TEST_F(Settings, ValuesOfTheWrongTypeDoNotBreakInitialise) {
  WriteSettingsString("Timeout", "forty");
  WriteSettingsString("CharConvType", "1");
  WriteSettingsDword("Host", 12);
  WriteSettingsDword("Header", 5);
  WriteSettingsDword("Password", 99);
  ASSERT_EQ(4, host->Init(4));
  EXPECT_EQ("Quorix v." QUORIX_VERSION, host->Call("SMTP-Version", ""));
  host->Shutdown();
  EXPECT_EQ(30u, ReadSettingsDword("Timeout"));
  EXPECT_EQ(0u, ReadSettingsDword("CharConvType"));
  EXPECT_EQ("mail.example.com", ReadSettingsString("Host"));
  EXPECT_EQ("", ReadSettingsString("Header"));
}

TEST_F(Settings, PasswordIsStoredProtectedAndAPlainOneIsStillRead) {
  const std::string secret = "s3cret-Pa55word";
  WriteSettingsString("Password", secret);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Reload();
    ASSERT_EQ(4, host->Init(4));
    host->Shutdown();
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(ReadSettingsValue("Password", type, data));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(std::string::npos, data.find(secret));
    EXPECT_EQ(secret, Unprotect(data));
  }
}

}  // namespace
