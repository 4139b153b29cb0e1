// The fixture of the send tests: a plug-in linked into the test program,
// driven through the host stand-in against the test SMTP server.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LinkedPluginTest.h"
#include "Md5.h"
#include "Plugin_prefs.h"
#include "SysUtils.h"
#include "smtp_test_support.h"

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
  // The commands of a session in order, each by its verb alone.
  static std::vector<std::string> Verbs(const SessionRecord& r) {
    static const char* const kVerbs[] = {"HELO", "EHLO", "MAIL", "RCPT", "DATA", "RSET", "QUIT"};
    std::vector<std::string> verbs;
    for (const auto& line : r.Of('C'))
      for (const char* verb : kVerbs)
        if (line.compare(0, 4, verb) == 0 && (line.size() == 4 || line[4] == ' ')) verbs.push_back(verb);
    return verbs;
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
