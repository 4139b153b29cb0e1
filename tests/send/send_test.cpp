// The send, connect and disconnect functions through the host stand-in,
// against the test SMTP server, which also parses every message back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "LinkedPluginTest.h"
#include "Md5.h"
#include "Plugin_prefs.h"
#include "Plugin_status.h"
#include "Smtp_wrapper.h"
#include "SysUtils.h"
#include "smtp_test_support.h"

namespace {

class SendTest : public LinkedPluginTest {
 public:
  clsPluginFunctions& Fns() { return f(); }

 protected:
  void SetUp() override {
    LinkedPluginTest::SetUp();
    if (!server.Available()) GTEST_SKIP() << "no test SMTP server";
    PluginPrefs->Timeout = 10;
    PluginPrefs->LineBreak = 80;
    PluginPrefs->Host.clear();
    PluginPrefs->From.clear();
    server.Configure();
    Message("127.0.0.1", "ann@example.org", "bob@example.org", "Hello Bob");
  }
  void Message(const std::string& host, const std::string& from, const std::string& to,
               const std::string& body) {
    if (!host.empty()) Fn("SMTP-HostAssign", host);
    Fn("SMTP-PortAssign", server.Port());
    if (!from.empty()) Fn("SMTP-FromAssign", from);
    if (!to.empty()) Fn("SMTP-ToAssign", to);
    Fn("SMTP-SubjectAssign", "Greetings");
    if (!body.empty()) Fn("SMTP-BodyAssign", body);
  }
  // The linked plug-in is called by number, as its names live in the DLL's resources.
  std::string Fn(const std::string& name, const std::string& p = std::string()) {
    static const std::map<std::string, uint32_t> kNumbers = {
        {"SMTP-HostAssign", 6},    {"SMTP-PortAssign", 7},       {"SMTP-PasswordAssign", 10},
        {"SMTP-ToAssign", 11},     {"SMTP-FromAssign", 13},      {"SMTP-SubjectAssign", 14},
        {"SMTP-CCAssign", 16},     {"SMTP-BCCAssign", 18},       {"SMTP-BodyAssign", 20},
        {"SMTP-BodyAppend", 21},   {"SMTP-HTMLBodyAssign", 24},  {"SMTP-Send", 28},
        {"SMTP-AttachAssign", 38}, {"SMTP-HTMLImageAssign", 42}, {"SMTP-EmailHeaderAppend", 46},
        {"SMTP-Connect", 49},      {"SMTP-Disconnect", 50},      {"SMTP-SendWait", 51},
        {"SMTP-ShowStatus", 1}};
    return host->Call(kNumbers.at(name), p);
  }
  static std::vector<std::string> Split(const std::string& answer) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t cr; (cr = answer.find('\r', start)) != std::string::npos; start = cr + 1)
      lines.push_back(answer.substr(start, cr - start));
    lines.push_back(answer.substr(start));
    return lines;
  }
  // The parser's view of message k: no defects, and its leaf parts.
  static std::vector<std::string> Parts(const SessionRecord& r, int k = 1) {
    const auto x = r.Of('X');
    EXPECT_NE(x.end(), std::find(x.begin(), x.end(), std::to_string(k) + " defects=0"));
    std::vector<std::string> parts;
    for (const auto& p : r.Of('P'))
      if (p.compare(0, std::to_string(k).size() + 1, std::to_string(k) + " ") == 0) parts.push_back(p);
    return parts;
  }
  static std::string Md5Hex(const std::string& bytes) {
    return UpperCase(GetMD5(bytes.data(), bytes.size()));
  }
  // A decoded text part may or may not keep the line end before the boundary.
  static bool TextPartIs(const std::string& part, const std::string& prefix, const std::string& text) {
    for (const char* end : {"", "\n", "\r\n"})
      if (part == prefix + Md5Hex(text + end)) return true;
    return false;
  }

  TestServer server;
};

TEST_F(SendTest, ChecksComeFirstAndConnectNothing) {
  struct Case {
    const char* name;
    std::function<void(SendTest&)> undo;
    const char* answer;
  } cases[] = {
      {"no host", [](SendTest& t) { t.Fns().MsgHost.clear(); }, "ERROR: Send: Missing Host"},
      {"blank host does not fall back",
       [](SendTest& t) {
         t.Fns().MsgHost = "   ";
         PluginPrefs->Host = "x";
       },
       "ERROR: Send: Missing Host"},
      {"no sender", [](SendTest& t) { t.Fns().MsgFrom.clear(); }, "ERROR: Send: Missing From"},
      {"recipients before body",
       [](SendTest& t) {
         t.Fns().MsgTo->Clear();
         t.Fns().MsgBody->Clear();
       },
       "ERROR: Send: Missing Recipients"},
      {"no body", [](SendTest& t) { t.Fns().MsgBody->Clear(); }, "ERROR: Send: Missing Body"},
  };
  for (const auto& c : cases) {
    const std::string host = f().MsgHost, from = f().MsgFrom;
    TStringList to, body;
    to.Assign(*f().MsgTo);
    body.Assign(*f().MsgBody);
    c.undo(*this);
    EXPECT_EQ(c.answer, Fn("SMTP-Send", "TRANSCRIPT=Y")) << c.name;
    f().MsgHost = host;
    f().MsgFrom = from;
    f().MsgTo->Assign(to);
    f().MsgBody->Assign(body);
    PluginPrefs->Host.clear();
  }
  EXPECT_FALSE(f().Wrapper->IsConnected());
  EXPECT_EQ("Disconnected from 127.0.0.1", Fn("SMTP-Disconnect"));
}

TEST_F(SendTest, PlainMessageArrivesWhole) {
  Fn("SMTP-BodyAppend", "caf\xe9 = sign");
  Fn("SMTP-CCAssign", "Carl <carl@example.org>");
  Fn("SMTP-BCCAssign", "dora@example.org");
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  auto r = server.Wait();
  const auto m = r.Of('M');
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(0u, m[0].find("1 ann@example.org bob@example.org,carl@example.org,dora@example.org "));
  auto parts = Parts(r);
  ASSERT_EQ(1u, parts.size());
  EXPECT_EQ(0u, parts[0].find("1 text/plain - "));
  const std::string eml = r.Message(1);
  EXPECT_NE(std::string::npos, eml.find("=3D sign"));
  EXPECT_NE(std::string::npos, eml.find("\r\nContent-Transfer-Encoding: quoted-printable\r\n"));
  EXPECT_NE(std::string::npos, eml.find("\r\nCC: Carl <carl@example.org>\r\n"));
  EXPECT_EQ(std::string::npos, eml.find("dora"));
  EXPECT_TRUE(r.HasClientLine("RSET"));
  EXPECT_TRUE(r.HasClientLine("QUIT"));
}

TEST_F(SendTest, EveryPartKindParsesBack) {
  const std::string gif = "GIF89a" + std::string(120, '\x01'), jpg(90, '\xff'),
                    doc = "attached bytes\r\n.\r\n";
  const std::string setDoc = std::string(45, 'z');
  const std::string html = "<p>Hi <img src=\"cid:part1\"><img src=\"cid:part2\"></p>";
  Fn("SMTP-HTMLBodyAssign", html);
  Fn("SMTP-HTMLImageAssign", File("a.gif", gif) + "\r" + File("b.jpg", jpg));
  Fn("SMTP-AttachAssign", File("doc.txt", doc));
  PluginPrefs->Attach2->Add(File("set.bin", setDoc));
  Fn("SMTP-EmailHeaderAppend", "X-Tag=blue");
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-SendWait"));
  auto r = server.Wait();
  auto parts = Parts(r);
  ASSERT_EQ(6u, parts.size()) << r.Message(1);
  EXPECT_EQ(0u, parts[0].find("1 text/plain - "));
  EXPECT_EQ(0u, parts[1].find("1 text/html - "));
  EXPECT_EQ("1 image/gif a.gif " + Md5Hex(gif), parts[2]);
  EXPECT_EQ("1 image/jpeg b.jpg " + Md5Hex(jpg), parts[3]);
  EXPECT_EQ("1 application/octet-stream set.bin " + Md5Hex(setDoc), parts[4]);
  EXPECT_EQ("1 application/octet-stream doc.txt " + Md5Hex(doc), parts[5]);
  const std::string eml = r.Message(1);
  const std::string suffix = f().Wrapper->strContentIdSuffix;
  std::string sent = html;
  sent.insert(sent.find("cid:part2") + 9, suffix);
  sent.insert(sent.find("cid:part1") + 9, suffix);
  EXPECT_TRUE(TextPartIs(parts[1], "1 text/html - ", sent)) << parts[1];
  EXPECT_NE(std::string::npos, eml.find("Content-ID: <part2" + suffix + ">"));
  EXPECT_NE(std::string::npos, eml.find("\r\nX-Tag: blue\r\n"));
}

TEST_F(SendTest, HtmlOnlyMessage) {
  f().MsgBody->Clear();
  Fn("SMTP-HTMLBodyAssign", "<b>only html</b>");
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  auto parts = Parts(server.Wait());
  ASSERT_EQ(1u, parts.size());
  EXPECT_EQ(0u, parts[0].find("1 text/html - "));
}

TEST_F(SendTest, OneConnectionCarriesTwoMessages) {
  EXPECT_EQ("Connected to 127.0.0.1", Fn("SMTP-Connect"));
  EXPECT_EQ("ERROR: Connect: Already connected.", Fn("SMTP-Connect"));
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  EXPECT_TRUE(f().Wrapper->IsConnected());
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  EXPECT_EQ("Disconnected from 127.0.0.1", Fn("SMTP-Disconnect"));
  auto r = server.Wait();
  EXPECT_EQ(2u, r.Of('M').size());
  Parts(r, 1);
  Parts(r, 2);
}

TEST_F(SendTest, TranscriptAndClearingAfterSuccess) {
  PluginPrefs->Clears2 = "10010000000000000001";
  Fn("SMTP-PasswordAssign", "pw");
  auto lines = Split(Fn("SMTP-Send", " dialog = no , transcript=yes"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ("Email Sent Successfully.", lines[0]);
  EXPECT_EQ("Transcript:", lines[1]);
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_TRUE(has("< RSET"));
  EXPECT_TRUE(has("< *** Sent Email Body"));
  EXPECT_TRUE(has("< QUIT"));
  EXPECT_EQ(0u, lines[2].find("> 220")) << "opening dialogue first";
  EXPECT_TRUE(f().MsgTo->Empty());
  EXPECT_TRUE(f().MsgSubject.empty());
  EXPECT_TRUE(f().MsgPassword.empty());
  EXPECT_EQ("ann@example.org", f().MsgFrom);
  EXPECT_FALSE(f().MsgBody->Empty());
}

TEST_F(SendTest, RefusedSenderFailsAndClearsNothing) {
  PluginPrefs->Clears2 = "11111111111111111111";
  server.Configure("\"replies\": {\"MAIL\": [\"550 No such sender\"]}");
  EXPECT_EQ("ERROR: Send: 550 No such sender", Fn("SMTP-Send"));
  auto r = server.Wait();
  EXPECT_FALSE(r.AnyClientLineStartsWith("RCPT"));
  EXPECT_FALSE(r.AnyClientLineStartsWith("DATA"));
  EXPECT_FALSE(f().MsgTo->Empty());
  EXPECT_EQ("Greetings", f().MsgSubject);
  EXPECT_FALSE(f().Wrapper->IsConnected());
}

TEST_F(SendTest, MissingFileFailsBeforeAnythingIsSent) {
  PluginPrefs->Clears2 = "1";
  const std::string gone = File("gone.bin", "x");
  Fn("SMTP-AttachAssign", gone);
  DeleteFileA(gone.c_str());
  EXPECT_EQ("ERROR: Send: Could not open file \"" + gone + "\"", Fn("SMTP-Send"));
  auto r = server.Wait();
  EXPECT_TRUE(r.Of('M').empty());
  EXPECT_FALSE(r.AnyClientLineStartsWith("MAIL"));
  EXPECT_FALSE(f().MsgTo->Empty());
  EXPECT_FALSE(f().Wrapper->IsConnected());
}

TEST_F(SendTest, SilentServerTimesOutTheOpening) {
  PluginPrefs->Timeout = 2;
  server.Configure("\"greeting\": \"STALL\"");
  const std::string answer = Fn("SMTP-Connect");
  EXPECT_TRUE(answer == "ERROR: Send: 426 Operation aborted." ||
              answer == "ERROR: Send: Could not connect: Connection timed out.")
      << answer;
  EXPECT_FALSE(f().Wrapper->IsConnected());
}

TEST_F(SendTest, SendWaitTracesAsSend) {
  DeleteDebugLog();
  DebugMode = 2;
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-SendWait"));
  DebugMode = 0;
  const auto log = DebugLogLines();
  auto logged = [&](const std::string& text) {
    for (const auto& l : log)
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) return true;
    return false;
  };
  for (const char* text :
       {"Starting DoSend Function", "Found Host, From, and To", "Assiging Extra Headers", "About to connect",
        "Ending SendOneMessage Function; Result: Email Sent Successfully.",
        "Ending DoSend Function; Result: Email Sent Successfully."})
    EXPECT_TRUE(logged(text)) << text;
  DeleteDebugLog();
}

TEST_F(SendTest, StatusWindowHearsEveryStep) {
  std::vector<std::string> steps;
  SMTPWrapper& w = *f().Wrapper;
  EXPECT_EQ("Status Shown; New Coords=(10,10)", Fn("SMTP-ShowStatus", "10,10"));
  auto show = w.OnStatus;  // the window's own update
  w.OnStatus = [&](const std::string& text, int percent) {
    if (steps.empty() || steps.back() != text) steps.push_back(text);
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    show(text, percent);
    EXPECT_EQ(text, static_cast<clsStatusDialog*>(w.dlgStatus)->strStatusText);
  };
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  w.OnStatus = show;
  const std::vector<std::string> expected = {"Connecting...",
                                             "Idle.",
                                             "Sending Reset",
                                             "Sending From Address",
                                             "Sending Recipient Addresses",
                                             "Sending Message Data",
                                             "Sending Header...",
                                             "Sending Text Body...",
                                             "Idle.",
                                             "Disconnecting...",
                                             "Idle."};
  EXPECT_EQ(expected, steps);
}

}  // namespace
