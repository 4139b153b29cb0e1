// The stored settings on the real registry of the Wine prefix.
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>

#include "PluginTestSupport.h"
#include "Quorix_version.h"

namespace {

// Adds nothing to PluginTest, so each test starts from the fixture's own host and registry
// helpers.
class Settings : public PluginTest {};

// These are the twenty-one names the plug-in saves. The first-run test checks that each one is
// present and that the total is exactly 21, so a renamed, missing or extra value fails there.
const char* const kAllValues[] = {"DisableCharConv", "CharConvType", "Host",      "Port",    "AuthType",
                                  "Username",        "Password",     "From",      "Subject", "Timeout",
                                  "Priority",        "PopupSent",    "LineBreak", "Clears2", "Attach2",
                                  "InlineAttach2",   "EHead2",       "Header",    "Footer",  "HTMLHeader",
                                  "HTMLFooter"};

// Decrypts a blob with CryptUnprotectData for the current user, with no extra entropy and no
// prompt. On failure it returns a marker text that equals neither the secret nor an empty text, so
// the comparison fails and prints something readable.
std::string Unprotect(const std::string& blob) {
  // DATA_BLOB takes a non-const byte pointer, hence the const_cast on the string's data.
  DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return "<cannot unprotect>";
  // The API allocates the output buffer, so it is copied into a string before LocalFree releases
  // it.
  std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return plain;
}

TEST_F(Settings, FirstRunCreatesBothKeysAndWritesOnlyAtShutdown) {
  ASSERT_EQ(4, host->Init(4));
  EXPECT_TRUE(SettingsKeyExists("SOFTWARE\\VKT!"));
  EXPECT_TRUE(SettingsKeyExists("SOFTWARE\\VKT!\\Quorix"));
  // Init creates both keys but writes no value. Everything is written at Shutdown, checked just
  // below.
  EXPECT_TRUE(SettingsValueNames().empty());
  host->Shutdown();

  auto names = SettingsValueNames();
  EXPECT_EQ(21u, names.size());
  for (const char* v : kAllValues) EXPECT_NE(names.end(), std::find(names.begin(), names.end(), v)) << v;
  EXPECT_EQ(0u, ReadSettingsDword("DisableCharConv"));
  EXPECT_EQ(0u, ReadSettingsDword("CharConvType"));  // Wine's code page here is 1252
  EXPECT_EQ("smtp", ReadSettingsString("Port"));
  EXPECT_EQ("Email from Quorix", ReadSettingsString("Subject"));
  // The default for Clears2 is twenty '0' characters.
  EXPECT_EQ(std::string(20, '0'), ReadSettingsString("Clears2"));
  EXPECT_EQ(0u, ReadSettingsDword("AuthType"));
  EXPECT_EQ(30u, ReadSettingsDword("Timeout"));
  EXPECT_EQ(3u, ReadSettingsDword("Priority"));
  EXPECT_EQ(80u, ReadSettingsDword("LineBreak"));
  EXPECT_EQ(0u, ReadSettingsDword("PopupSent"));
  EXPECT_EQ("", ReadSettingsString("Attach2"));
  // The difference is zero only when find returns end, so DebugMode must not be among the saved
  // names.
  EXPECT_EQ(0u, names.end() - std::find(names.begin(), names.end(), "DebugMode"));
}

// Missing values do not fail loading. The one stored value is kept, and every other value gets its
// default.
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
  // The stored text mixes a lone CR and a lone LF. Each one is saved as a line break, and every
  // line, the last included, ends in CR LF: "one\rtwo\nthree" becomes "one\r\ntwo\r\nthree\r\n".
  WriteSettingsString("Header", "one\rtwo\nthree");
  WriteSettingsDword("PopupSent", 7);
  ASSERT_EQ(4, host->Init(4));
  host->Shutdown();
  EXPECT_EQ("101", ReadSettingsString("Clears2"));
  EXPECT_EQ("C:\\a.txt\r\nC:\\b.txt\r\n", ReadSettingsString("Attach2"));
  EXPECT_EQ("one\r\ntwo\r\nthree\r\n", ReadSettingsString("Header"));
  // PopupSent is read as a flag: a stored 7 comes back as 1.
  EXPECT_EQ(1u, ReadSettingsDword("PopupSent"));
}

// Each value here has the wrong registry type, a text for a DWORD or a DWORD for a text. Each one
// falls back to its default, and Init still answers calls.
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

// Round 0 loads the plain REG_SZ password. Every save writes it as a protected REG_BINARY, which
// round 1 then loads. Both forms must therefore yield the same secret.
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
    // The clear secret must appear nowhere in the stored bytes.
    EXPECT_EQ(std::string::npos, data.find(secret));
    EXPECT_EQ(secret, Unprotect(data));
  }
}

// A stored value as the registry holds it: a DWORD or a text.
struct Stored {
  const char* name;
  // Picks which of number or text is meaningful. Store and ExpectStored ignore the other.
  bool dword;
  DWORD number;
  std::string text;
};

// Writes the value with the registry type given by its dword flag.
void Store(const Stored& v) {
  if (v.dword)
    WriteSettingsDword(v.name, v.number);
  else
    WriteSettingsString(v.name, v.text);
}

// Reads the value back with the matching type. The trace names the value when a comparison fails.
void ExpectStored(const Stored& v) {
  SCOPED_TRACE(v.name);
  if (v.dword)
    EXPECT_EQ(v.number, ReadSettingsDword(v.name));
  else
    EXPECT_EQ(v.text, ReadSettingsString(v.name));
}

// Every value but the password (its own test above) differs from its
// default and from the others of its type, and the two flags are set in
// turn: a value read into another field, or written under another name
// or type, comes back changed.
TEST_F(Settings, EveryValueComesBackWithItsType) {
  // The two rounds swap the two flags, DisableCharConv from 1 to 0 and PopupSent from 0 to 1, so
  // each flag is checked both set and clear.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Stored values[] = {
        {"DisableCharConv", true, round == 0 ? 1u : 0u, ""},
        {"CharConvType", true, 2, ""},
        {"Host", false, 0, "relay.test.example"},
        {"Port", false, 0, "2525"},
        {"AuthType", true, 3, ""},
        {"Username", false, 0, "ann"},
        {"From", false, 0, "Ann <ann@test.example>"},
        {"Subject", false, 0, "Weekly"},
        {"Timeout", true, 45, ""},
        {"Priority", true, 5, ""},
        {"PopupSent", true, round == 0 ? 0u : 1u, ""},
        {"LineBreak", true, 120, ""},
        {"Clears2", false, 0, "10100000000000000001"},
        {"Attach2", false, 0, "C:\\a.txt\r\n"},
        {"InlineAttach2", false, 0, "C:\\logo.gif\r\n"},
        {"EHead2", false, 0, "X-A=1\r\n"},
        {"Header", false, 0, "h1\r\nh2\r\n"},
        {"Footer", false, 0, "f\r\n"},
        {"HTMLHeader", false, 0, "<p>h</p>\r\n"},
        {"HTMLFooter", false, 0, "<p>f</p>\r\n"},
    };
    Reload();
    // Emptying the tree leaves only the twenty values stored below, with no Password.
    DeleteSettingsTree();
    for (const Stored& v : values) Store(v);
    ASSERT_EQ(4, host->Init(4));
    host->Shutdown();
    // Twenty stored values plus the Password, which the save writes with its default.
    EXPECT_EQ(21u, SettingsValueNames().size());
    for (const Stored& v : values) ExpectStored(v);
  }
}

TEST_F(Settings, FirstSaveWritesEveryDefaultWithItsType) {
  const Stored defaults[] = {
      {"DisableCharConv", true, 0, ""},
      {"CharConvType", true, 0, ""},  // Wine's code page here is 1252
      {"Host", false, 0, "mail.example.com"},
      {"Port", false, 0, "smtp"},
      {"AuthType", true, 0, ""},
      {"Username", false, 0, ""},
      {"From", false, 0, "Quorix <quorix@example.com>"},
      {"Subject", false, 0, "Email from Quorix"},
      {"Timeout", true, 30, ""},
      {"Priority", true, 3, ""},
      {"PopupSent", true, 0, ""},
      {"LineBreak", true, 80, ""},
      {"Clears2", false, 0, "00000000000000000000"},
      {"Attach2", false, 0, ""},
      {"InlineAttach2", false, 0, ""},
      {"EHead2", false, 0, ""},
      {"Header", false, 0, ""},
      {"Footer", false, 0, ""},
      {"HTMLHeader", false, 0, ""},
      {"HTMLFooter", false, 0, ""},
  };
  ASSERT_EQ(4, host->Init(4));
  host->Shutdown();
  for (const Stored& v : defaults) ExpectStored(v);
  DWORD type = 0;
  std::string blob;
  ASSERT_TRUE(ReadSettingsValue("Password", type, blob));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  // Even the empty default password is saved as a protected REG_BINARY blob, and it unprotects to
  // an empty text.
  EXPECT_EQ("", Unprotect(blob));
}

}  // namespace
