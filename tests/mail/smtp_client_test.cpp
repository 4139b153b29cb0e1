// The SMTP engine, its commands and login against the real test server.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "smtp_test_support.h"

// The program's own heap allocations, counted while asked to.
static std::atomic<bool> countAllocations{false};
// Counts calls to operator new, but only while countAllocations is true. The data test sets it to
// zero right before the window it measures.
static std::atomic<long> allocations{0};
// Replaces global new for the whole test program so that allocations can be counted. Memory comes
// from the process heap. A request for zero bytes asks for one, so each call gets its own non-null
// block. A failed HeapAlloc throws bad_alloc, as operator new must.
void* operator new(size_t size) {
  if (countAllocations) ++allocations;
  if (void* p = HeapAlloc(GetProcessHeap(), 0, size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Every block from the replaced new came from the process heap, so delete must hand it back there.
// A null pointer is ignored.
void operator delete(void* p) noexcept {
  if (p) HeapFree(GetProcessHeap(), 0, p);
}
// The sized form forwards to the unsized one, so both kinds of delete free through HeapFree.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// Each test gets a fresh TestClient aimed at the local test server. SetUp stops the test with an
// assertion when the server is not running, and its message names the script that starts it.
class SmtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Available()) << "run through tests/smtpd/with_server.py";
    client = std::make_unique<TestClient>();
    client->Host = "127.0.0.1";
    // ConnectFailure tests overwrite Host and Port after this, so the values set here are only
    // defaults.
    client->Port = server.Port();
  }

  // A session opened with HELO (or EHLO and a login when AuthType asks).
  void OpenWith(const std::string& settings) {
    // Settings are JSON members without the outer braces, written as in the case tables below. An
    // empty string configures nothing extra.
    server.Configure(settings);
    // Run drives the request until it completes and returns that completion. An ASSERT here
    // returns only from this helper, so the calling test goes on after a failed open, though the
    // failure is recorded.
    TestClient::Done d = client->Run([&] { client->Open(); });
    ASSERT_EQ(d.error, 0) << client->ErrorMessage();
  }

  // Takes a pointer to a member of TCustomSmtpClient and calls it on the fixture's client. Tests
  // therefore pass &TCustomSmtpClient::Rset and the like, and get back the completion that request
  // produced.
  TestClient::Done Request(void (TCustomSmtpClient::*request)()) {
    return client->Run([&] { (client.get()->*request)(); });
  }

  // Ends the connection and answers what the server recorded.
  SessionRecord Finish() {
    // Abort drops the client's side first; only then can Wait return the finished session. After
    // Finish the client is no longer connected.
    client->Abort();
    return server.Wait();
  }

  // Each entry in done is one completion the client reported. Tests read this after pumping for a
  // while to catch a request that completes twice.
  int Completions() const { return static_cast<int>(client->done.size()); }

  TestServer server;
  std::unique_ptr<TestClient> client;
};

// Runs f and returns the Message of an SmtpException it throws. Other exception types pass
// through. When nothing is thrown, the fixed text makes the comparison fail with a readable value.
template <typename F>
std::string RaisedMessage(F f) {
  try {
    f();
  } catch (const SmtpException& e) {
    return e.Message;
  }
  return "(nothing raised)";
}

// compare with position 0 and count prefix.size() compares at most that many characters. A string
// shorter than the prefix compares unequal. An empty prefix matches every string, which the tables
// use for "no error message".
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Greeting ---------------------------------------------------------------

struct GreetingCase {
  // Also becomes the test's name through the generator lambda at instantiation, so it must be
  // unique in the table and made of letters and digits only.
  const char* name;
  const char* settings;
  // true calls Connect, false calls Open; the expected request kind follows the same choice.
  bool plainConnect;
  int error;
  const char* errorMessage;  // its beginning
};
// Lets gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }

class Greeting : public SmtpTest, public ::testing::WithParamInterface<GreetingCase> {};

// One request against a configured greeting, then checks of which request completed, its code, its
// message, the connection and the state.
TEST_P(Greeting, IsJudgedOnItsFinalLine) {
  const GreetingCase& c = GetParam();
  server.Configure(c.settings);
  TestClient::Done d =
      c.plainConnect ? Request(&TCustomSmtpClient::Connect) : Request(&TCustomSmtpClient::Open);
  EXPECT_EQ(d.request, c.plainConnect ? smtpConnect : smtpOpen);
  EXPECT_EQ(d.error, c.error);
  EXPECT_TRUE(StartsWith(client->ErrorMessage(), c.errorMessage)) << client->ErrorMessage();
  // An empty expected prefix would let StartsWith accept any message, so the no-error cases also
  // demand an exactly empty message.
  if (*c.errorMessage == '\0') {
    EXPECT_EQ(client->ErrorMessage(), "");
  }
  // Only a successful greeting leaves the client connected.
  EXPECT_EQ(client->Connected(), c.error == 0);
  // The state is back to smtpReady after every outcome, success or failure.
  EXPECT_EQ(client->State(), smtpReady);
  // Events keep running a while after the completion, so a second, late completion would raise the
  // count above one.
  PumpFor(200);
  EXPECT_EQ(Completions(), 1);
}

// The same 421 greeting ends Open with 421 but ends a plain Connect with 10004 and the
// closed-connection code. Both keep the server's line in ErrorMessage. An empty line or one
// without an end is judged as a 500.
const GreetingCase kGreetings[] = {
    {"TwoLineGreetingCompletesOnceAfterItsLastLine", R"("greeting": ["220-smtpd.test first", "220 second"])",
     true, 0, ""},
    {"GreetingSplitOverPacketsIsOneLine", R"("split": true)", false, 0, ""},
    {"Greeting421EndsOpenWithItsCode", R"("greeting": ["421 4.3.2 busy"])", false, 421, "421 4.3.2 busy"},
    {"Greeting421EndsPlainConnectWithClosedConnection", R"("greeting": ["421 4.3.2 busy"])", true, 10004,
     "421 4.3.2 busy"},
    {"EmptyGreetingLineIsNoSuccess", R"("greeting": [""])", false, 500, "500 Invalid reply: "},
    {"OverlongGreetingFailsAndCloses", R"("greeting": "LONG")", false, 500,
     "500 Reply line too long (more than 4093 characters)"},
    {"OverlongGreetingWithoutLineEndDoesNotWaitForever", R"("greeting": "LONGNOEND")", false, 500,
     "500 Reply line too long"},
};
// Each instance is named by its case's name field, for example
// Smtp/Greeting.IsJudgedOnItsFinalLine/Greeting421EndsOpenWithItsCode.
INSTANTIATE_TEST_SUITE_P(Smtp, Greeting, ::testing::ValuesIn(kGreetings),
                         [](const auto& info) { return std::string(info.param.name); });

// Reply parsing ------------------------------------------------------------

struct ReplyCase {
  const char* name;
  const char* settings;
  int error;
  const char* errorMessage;
  std::vector<std::string> responses;  // OnResponse during the RSET
  // Whether Connected() still holds after the RSET. Overlong lines and a connection cut mid-line
  // leave the client disconnected.
  bool staysConnected;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class Reply : public SmtpTest, public ::testing::WithParamInterface<ReplyCase> {};

// The session is opened first so that greeting and HELO lines are already consumed. Clearing
// responses and noting the completion count then isolate what the RSET alone produced.
TEST_P(Reply, ToRsetIsReadLineByLine) {
  const ReplyCase& c = GetParam();
  OpenWith(c.settings);
  client->responses.clear();
  int before = Completions();
  TestClient::Done d = Request(&TCustomSmtpClient::Rset);
  EXPECT_EQ(d.request, smtpRset);
  EXPECT_EQ(d.error, c.error);
  EXPECT_EQ(client->ErrorMessage(), c.errorMessage);
  EXPECT_EQ(client->responses, c.responses);
  // Server lines appear in the transcript behind "> ", so each reply line must show there as well
  // as in responses.
  for (const auto& line : c.responses) EXPECT_TRUE(client->TranscriptHas("> " + line)) << line;
  EXPECT_EQ(client->Connected(), c.staysConnected);
  PumpFor(200);
  EXPECT_EQ(Completions(), before + 1);
}

// In lf_only replies the second line's 550 decides the result, even though the first said 250.
// NOENDDROP sends "250 OK" without a line end and closes. The partial line is then quoted after
// the closed-connection text, with code 10004.
const ReplyCase kReplies[] = {
    {"TwoLinesInOneReceiveCompleteOnce",
     R"("replies": {"RSET": ["250-first", "250 second"]})",
     0,
     "",
     {"250-first", "250 second"},
     true},
    {"ReplySplitOverTwoReceivesIsJudgedOnce", R"("split": true)", 0, "", {"250 OK"}, true},
    {"LinesEndingInLfAloneAreLines",
     R"("lf_only": true, "replies": {"RSET": ["250-first", "550 second"]})",
     550,
     "550 second",
     {"250-first", "550 second"},
     true},
    {"MultiLineRepliesEverywhere", R"("multiline": true)", 0, "", {"250-OK", "250 OK"}, true},
    {"RefusalKeepsItsLine",
     R"("replies": {"RSET": ["554 5.0.0 no reset"]})",
     554,
     "554 5.0.0 no reset",
     {"554 5.0.0 no reset"},
     true},
    {"EmptyReplyLineIsNoSuccess", R"("replies": {"RSET": [""]})", 500, "500 Invalid reply: ", {""}, true},
    {"ReplyWithoutCodeIsNoSuccess",
     R"("replies": {"RSET": ["Hello there"]})",
     500,
     "500 Invalid reply: Hello there",
     {"Hello there"},
     true},
    {"OverlongReplyFailsAndCloses",
     R"("replies": {"RSET": "LONG"})",
     500,
     "500 Reply line too long (more than 4093 characters)",
     {},
     false},
    {"ReplyLineCutOffByTheCloseSaysSo",
     R"("replies": {"RSET": "NOENDDROP 250 OK"})",
     10004,
     "Connection closed by the server before its reply line ended: 250 OK",
     {},
     false},
    {"OverlongReplyWithoutLineEndDoesNotWaitForever",
     R"("replies": {"RSET": "LONGNOEND"})",
     500,
     "500 Reply line too long (more than 4093 characters)",
     {},
     false},
};
INSTANTIATE_TEST_SUITE_P(Smtp, Reply, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// "RSET#1" shapes only the first RSET's reply. Its second line arrives while no command waits. It
// must reach the transcript, and must not be taken as the reply to the next RSET, which receives
// only its own "250 OK".
TEST_F(SmtpTest, LineWhileNoCommandWaitsIsShownAndChangesNothing) {
  OpenWith(R"("replies": {"RSET#1": ["250 OK", "250 unsolicited"]})");
  EXPECT_EQ(Request(&TCustomSmtpClient::Rset).error, 0);
  EXPECT_TRUE(client->TranscriptHas("> 250 unsolicited"));
  client->responses.clear();
  EXPECT_EQ(Request(&TCustomSmtpClient::Rset).error, 0);
  EXPECT_EQ(client->responses, std::vector<std::string>{"250 OK"});
  EXPECT_EQ(client->ErrorMessage(), "");
}

// Accepted codes: no list means "below 500"; a list must match.
TEST_F(SmtpTest, AcceptedCodesDecideSuccess) {
  // result is the expected completion code. clearBefore decides whether ClearErrorMessage runs
  // before the command, which is what lets the last case show that an older failure text stays.
  struct Case {
    bool forwardList;  // false: no accepted codes; true: 250 and 251
    const char* reply;
    int result;
    bool clearBefore;
    const char* errorMessage;
  } cases[] = {
      {false, "354 go ahead", 0, true, ""},
      {false, "500 no such command", 500, true, "500 no such command"},
      {false, "", 500, true, "500 Invalid reply: "},
      {true, "251 user not local; will forward", 0, true, ""},
      {true, "550 refused", 550, true, "550 refused"},
      {true, "551 later refusal", 551, false, "550 refused"},  // the first failure is kept
  };
  // Builds one numbered entry per case, so the i-th NOOP meets the i-th reply. The first gives
  // "NOOP#1": ["354 go ahead"], and each later one is preceded by ", ".
  std::string replies;
  for (size_t i = 0; i < std::size(cases); ++i)
    replies +=
        (i ? ", " : "") + std::string("\"NOOP#") + std::to_string(i + 1) + "\": [\"" + cases[i].reply + "\"]";
  OpenWith("\"replies\": {" + replies + "}");
  // With no list, 354 succeeds and 500 or an empty line fails. With {250, 251}, 251 succeeds and
  // 550 fails with its own code. 551 still completes with 551, while ErrorMessage keeps "550
  // refused" because it was not cleared.
  for (const auto& c : cases) {
    if (c.clearBefore) client->ClearErrorMessage();
    TestClient::Done d = client->Run([&] {
      if (c.forwardList)
        client->ExecAsync(smtpCustom, "NOOP", {250, 251}, nullptr);
      else
        client->ExecAsync(smtpCustom, "NOOP", {}, nullptr);
    });
    EXPECT_EQ(d.error, c.result) << c.reply;
    EXPECT_EQ(client->ErrorMessage(), c.errorMessage) << c.reply;
  }
}

// HELO, EHLO and the login ---------------------------------------------------

TEST_F(SmtpTest, RefusedEhloFallsBackToHeloWithoutLogin) {
  // A login is configured, yet the refused EHLO leads to HELO and no AUTH. Open still completes
  // with 0, since OpenWith asserts that. The 502 line stays readable in ErrorMessage.
  client->AuthType = smtpAuthPlain;
  client->Username = "alice";
  client->Password = "secret";
  OpenWith(R"("replies": {"EHLO": ["502 5.5.1 EHLO not here"]})");
  EXPECT_EQ(client->ErrorMessage(), "502 5.5.1 EHLO not here");
  SessionRecord r = Finish();
  EXPECT_TRUE(r.AnyClientLineStartsWith("EHLO "));
  EXPECT_TRUE(r.AnyClientLineStartsWith("HELO "));
  EXPECT_FALSE(r.AnyClientLineStartsWith("AUTH"));
  EXPECT_EQ(Completions(), 1);
}

// The name HELO and EHLO carry, against a server that wants a fully-qualified one.
struct GreetingNameCase {
  const char* name;
  const char* host;    // the computer name, as Windows keeps it
  const char* domain;  // its primary DNS suffix
  // Sent unchanged when not empty, in place of a name built from host and domain.
  const char* signOn;
  // The exact name expected after the verb. A leading '[' marks an address literal, which exists
  // only once a connection is up.
  const char* sent;
  const char* refusal;  // the server's answer to it, "" when it takes it
};
void PrintTo(const GreetingNameCase& c, std::ostream* os) { *os << c.name; }

class GreetingName : public SmtpTest, public ::testing::WithParamInterface<GreetingNameCase> {};

TEST_P(GreetingName, IsOneAStrictServerTakes) {
  const GreetingNameCase& c = GetParam();
  // Kept for the whole test, so both rounds of the loop see the same host and suffix.
  MachineName machine(c.host, c.domain);
  client->SignOn = c.signOn;
  client->AuthType = smtpAuthPlain;
  client->Username = "alice";
  client->Password = "secret";
  // Before the connection there is no address for a literal.
  EXPECT_EQ(client->HeloName(), c.sent[0] == '[' ? "" : c.sent);
  // EHLO with the login; then HELO, to a server without ESMTP.
  for (const std::string verb : {"EHLO", "HELO"}) {
    // fqdn_helo has the server refuse a name that is not fully qualified. The HELO round also
    // refuses EHLO, so Open falls back to HELO there.
    server.Configure(std::string(R"("fqdn_helo": true)") +
                     (verb == "HELO" ? R"(, "replies": {"EHLO": ["502 5.5.1 EHLO not here"]})" : ""));
    TestClient::Done d = Request(&TCustomSmtpClient::Open);
    // An empty refusal means the name is taken: Open succeeds and HeloName reports the name sent.
    // Otherwise Open completes with 504 and LastResponse holds the server's line exactly.
    if (*c.refusal == '\0') {
      EXPECT_EQ(d.error, 0) << verb << ": " << client->ErrorMessage();
      EXPECT_EQ(client->HeloName(), c.sent) << verb;
    } else {
      EXPECT_EQ(d.error, 504) << verb;
      EXPECT_EQ(client->LastResponse(), c.refusal) << verb;
    }
    SessionRecord r = Finish();
    // The verb must have been sent with exactly the expected name, whether or not it was refused.
    EXPECT_TRUE(r.HasClientLine(verb + " " + c.sent)) << verb << " " << c.sent;
    // A login can follow only an accepted EHLO, never HELO, and never a refused greeting.
    EXPECT_EQ(r.AnyClientLineStartsWith("AUTH"), verb == "EHLO" && *c.refusal == '\0') << verb;
  }
}

// A one-label host, no host at all, or a suffix with a byte outside ASCII each lead to the address
// literal of the connection. A SignOn goes out as written, and this strict server refuses it with
// 504.
const GreetingNameCase kGreetingNames[] = {
    {"DnsNameWhereWindowsKnowsOne", "pc-042", "corp.example", "", "pc-042.corp.example", ""},
    {"AddressLiteralForAOneLabelName", "PC-042", "", "", "[127.0.0.1]", ""},
    {"AddressLiteralWithoutAName", "", "", "", "[127.0.0.1]", ""},
    {"AddressLiteralForASuffixNoServerTakes", "pc-042", "b\xFCro.example", "", "[127.0.0.1]", ""},
    {"SignOnGoesOutAsItStands", "pc-042", "corp.example", "PC-042", "PC-042",
     "504 5.5.2 <PC-042>: Helo command rejected: need fully-qualified hostname"},
};
INSTANTIATE_TEST_SUITE_P(Smtp, GreetingName, ::testing::ValuesIn(kGreetingNames),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoginCase {
  const char* name;
  std::string settings;
  TSmtpAuthType type;
  std::string user, password, fromName;
  int error;
  const char* login;         // beginning of the server's login record, "" for none
  const char* errorMessage;  // beginning
  // Transcript lines that contain "[CENSORED]". The table expects one for PLAIN and CRAM-MD5, two
  // for LOGIN's user and password lines, and none when the challenge is malformed and nothing is
  // answered.
  int censoredLines;
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class Login : public SmtpTest, public ::testing::WithParamInterface<LoginCase> {};

// Credentials and the sender are set before Open, which logs in as part of opening when AuthType
// asks.
TEST_P(Login, EndsOpenAndNeverShowsCredentials) {
  const LoginCase& c = GetParam();
  client->AuthType = c.type;
  client->Username = c.user;
  client->Password = c.password;
  client->FromName = c.fromName;
  server.Configure(c.settings);
  TestClient::Done d = Request(&TCustomSmtpClient::Open);
  EXPECT_EQ(d.request, smtpOpen);
  EXPECT_EQ(d.error, c.error) << client->ErrorMessage();
  EXPECT_TRUE(StartsWith(client->ErrorMessage(), c.errorMessage)) << client->ErrorMessage();
  PumpFor(100);
  EXPECT_EQ(Completions(), 1);

  // No transcript line may contain the password, its Base64 form or the user's Base64 form.
  // Censored lines are counted in the same pass.
  int censored = 0;
  for (const auto& line : client->transcript) {
    if (line.find("[CENSORED]") != std::string::npos) ++censored;
    EXPECT_EQ(line.find(c.password), std::string::npos) << line;
    EXPECT_EQ(line.find(Base64Encode(c.password)), std::string::npos) << line;
    EXPECT_EQ(line.find(Base64Encode(c.user)), std::string::npos) << line;
  }
  EXPECT_EQ(censored, c.censoredLines);

  SessionRecord r = Finish();
  // 'A' records are the server's login results, such as "PLAIN ok" followed by the user, a tab and
  // the password or digest. There must be exactly one when a login was expected, and none
  // otherwise.
  std::vector<std::string> logins = r.Of('A');
  if (*c.login) {
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_TRUE(StartsWith(logins[0], c.login)) << logins[0];
  } else {
    EXPECT_TRUE(logins.empty());
  }
  EXPECT_FALSE(r.AnyClientLineStartsWith("QUIT"));  // the caller decides about QUIT
}

// 100 bytes is longer than the 64-byte MD5 block, so HMAC must hash this key before use. The case
// checks only that the server accepts the answer.
const std::string kLongPassword(100, 'p');

// Login record prefixes carry method, verdict and credentials as the server saw them. A wrong
// password is still recorded as a failed LOGIN. A refused AUTH or a challenge with nothing after
// "334 " leaves no record.
const LoginCase kLogins[] = {
    {"PlainWithoutFromNameSendsTheUserTwice", R"("auth": {"user": "alice", "password": "secret"})",
     smtpAuthPlain, "alice", "secret", "", 0, "PLAIN ok alice\tsecret", "", 1},
    {"PlainLogsInAsTheUserEvenWithASender", R"("auth": {"user": "alice", "password": "secret"})",
     smtpAuthPlain, "alice", "secret", "carol@x.test", 0, "PLAIN ok alice\tsecret", "", 1},
    {"LoginSendsThreeCommandsAndCompletesOnce", R"("auth": {"user": "alice", "password": "secret"})",
     smtpAuthLogin, "alice", "secret", "", 0, "LOGIN ok alice\tsecret", "", 2},
    {"CramMd5AnswersTheRfc2195Example",
     R"("auth": {"user": "tim", "password": "tanstaaftanstaaf"},
        "cram_challenge": "<1896.697170952@postoffice.reston.mci.net>")",
     smtpAuthCramMD5, "tim", "tanstaaftanstaaf", "", 0, "CRAM-MD5 ok tim\tb913a602c7eda7a495b4e6e7334d3890",
     "", 1},
    {"CramMd5WithPasswordLongerThanABlock",
     R"("auth": {"user": "alice", "password": ")" + kLongPassword + R"("})", smtpAuthCramMD5, "alice",
     kLongPassword, "", 0, "CRAM-MD5 ok alice\t", "", 1},
    {"WrongPasswordIsRefused", R"("auth": {"user": "alice", "password": "secret"})", smtpAuthLogin, "alice",
     "wrong-one", "", 535, "LOGIN fail alice\twrong-one", "535 5.7.8 Authentication credentials invalid", 2},
    {"RefusedAuthEndsOpenWithItsCode", R"("replies": {"AUTH": ["535 5.7.8 go away"]})", smtpAuthPlain,
     "alice", "secret", "", 535, "", "535 5.7.8 go away", 1},
    {"ShortCramChallengeIsMalformed", R"("replies": {"AUTH": ["334 "]})", smtpAuthCramMD5, "alice", "secret",
     "", 500, "", "500 Malformed MD5 Challege: 334 ", 0},
};
// Named by each case's name field, like the other suites.
INSTANTIATE_TEST_SUITE_P(Smtp, Login, ::testing::ValuesIn(kLogins),
                         [](const auto& info) { return std::string(info.param.name); });

// The trace names each change of state and continuation: a login by AUTH
// LOGIN walks the whole chain, quiet returns between its commands included.
TEST_F(SmtpTest, TraceNamesEveryStepOfALoginOpen) {
  // The expected chain shows four commands: EHLO, AUTH LOGIN, the user and the password. Each
  // moves the state to smtpWaitingResponse and back. Three continuations link them before the
  // high-level step ends and the state returns to smtpReady.
  std::vector<std::string> trace;
  client->OnTrace = [&](const std::string& line) { trace.push_back(line); };
  client->AuthType = smtpAuthLogin;
  client->Username = "alice";
  client->Password = "secret";
  OpenWith(R"("auth": {"user": "alice", "password": "secret"})");
  const std::vector<std::string> expected = {
      "FHighLevelNext: none -> DoHighLevelAsync",
      "State: smtpReady -> smtpDnsLookup",
      "State: smtpDnsLookup -> smtpConnecting",
      "State: smtpConnecting -> smtpWaitingBanner",
      "State: smtpWaitingBanner -> smtpConnected",
      "State: smtpConnected -> smtpInternalReady",
      "FReplyContinuation: none -> EhloNext",
      "State: smtpInternalReady -> smtpWaitingResponse",
      "State: smtpWaitingResponse -> smtpInternalReady",
      "FReplyContinuation: EhloNext -> AuthNextLogin",
      "State: smtpInternalReady -> smtpWaitingResponse",
      "State: smtpWaitingResponse -> smtpInternalReady",
      "FReplyContinuation: AuthNextLogin -> AuthNextLoginNext",
      "State: smtpInternalReady -> smtpWaitingResponse",
      "State: smtpWaitingResponse -> smtpInternalReady",
      "FReplyContinuation: AuthNextLoginNext -> none",
      "State: smtpInternalReady -> smtpWaitingResponse",
      "State: smtpWaitingResponse -> smtpInternalReady",
      "FHighLevelNext: DoHighLevelAsync -> none",
      "State: smtpInternalReady -> smtpReady",
  };
  EXPECT_EQ(trace, expected);
}

// No AuthType is set while opening, so the session starts with HELO. Auth then fails locally with
// 500, because ESMTP was never confirmed.
TEST_F(SmtpTest, AuthThatCannotBeSentFailsWithoutSending) {
  // After HELO the server speaks no ESMTP.
  client->Username = "alice";
  client->Password = "secret";
  OpenWith("");
  client->AuthType = smtpAuthPlain;
  TestClient::Done d = Request(&TCustomSmtpClient::Auth);
  EXPECT_EQ(d.request, smtpAuth);
  EXPECT_EQ(d.error, 500);
  EXPECT_EQ(client->ErrorMessage(), "500 ESMTP not supported.");

  // After an accepted EHLO, but with no method chosen.
  EXPECT_EQ(Request(&TCustomSmtpClient::Ehlo).error, 0);
  // The EHLO succeeded, so only the missing method is left to refuse.
  client->AuthType = smtpAuthNone;
  // Without clearing, the first failure's text would be kept and hide the second message.
  client->ClearErrorMessage();
  d = Request(&TCustomSmtpClient::Auth);
  EXPECT_EQ(d.error, 500);
  EXPECT_EQ(client->ErrorMessage(), "500 No Authorization Type Selected.");
  EXPECT_FALSE(Finish().AnyClientLineStartsWith("AUTH"));
}

// Envelope -------------------------------------------------------------------

TEST_F(SmtpTest, EnvelopeAddressesAreBracketedUnlessTheyHaveAngles) {
  // Surrounding spaces are dropped. A value ending in "Alice <...>" with both angles goes out as
  // it stands. One with '<' but no closing '>' still gets brackets, which yields "<<".
  struct Case {
    const char* given;
    const char* mailFrom;
    const char* rcptTo;
  } cases[] = {
      {" alice@x.test ", "MAIL FROM:<alice@x.test>", "RCPT TO:<alice@x.test>"},
      {"  Alice <alice@x.test> ", "MAIL FROM:Alice <alice@x.test>", "RCPT TO:Alice <alice@x.test>"},
      {"<alice@x.test", "MAIL FROM:<<alice@x.test>", "RCPT TO:<<alice@x.test>"},
  };
  OpenWith(R"("replies": {"MAIL": ["250 ok"], "RCPT": ["250 ok"]})");
  for (const auto& c : cases) {
    client->FromName = c.given;
    // Cleared each round so that RCPT TO carries only this case's address.
    client->RcptName().Clear();
    client->RcptName().Add(c.given);
    EXPECT_EQ(Request(&TCustomSmtpClient::MailFrom).error, 0);
    EXPECT_EQ(Request(&TCustomSmtpClient::RcptTo).error, 0);
  }
  SessionRecord r = Finish();
  for (const auto& c : cases) {
    EXPECT_TRUE(r.HasClientLine(c.mailFrom)) << c.mailFrom;
    EXPECT_TRUE(r.HasClientLine(c.rcptTo)) << c.rcptTo;
  }
}

struct RecipientCase {
  const char* name;
  const char* settings;
  int error;
  const char* errorMessage;
  std::vector<std::string> refusals;
};
void PrintTo(const RecipientCase& c, std::ostream* os) { *os << c.name; }

class Recipients : public SmtpTest, public ::testing::WithParamInterface<RecipientCase> {};

TEST_P(Recipients, AnyRefusalFailsTheLoop) {
  const RecipientCase& c = GetParam();
  OpenWith(c.settings);
  client->FromName = "alice@x.test";
  // Three recipients. The loop sends all three RCPT TO lines even after a refusal, as the checks
  // at the end require.
  for (const char* to : {"bob@x.test", "carol@x.test", "dave@x.test"}) client->RcptName().Add(to);
  EXPECT_EQ(Request(&TCustomSmtpClient::MailFrom).error, 0);
  // MAIL FROM opens the transaction; the RSET further down must close it again.
  EXPECT_TRUE(client->TransactionOpen());
  TestClient::Done d = Request(&TCustomSmtpClient::RcptTo);
  EXPECT_EQ(d.request, smtpRcptTo);
  EXPECT_EQ(d.error, c.error);
  EXPECT_EQ(client->ErrorMessage(), c.errorMessage);
  EXPECT_EQ(client->RcptRefusals(), c.refusals);
  PumpFor(100);
  EXPECT_EQ(Completions(), 3);  // Open, MailFrom, RcptTo
  EXPECT_EQ(Request(&TCustomSmtpClient::Rset).error, 0);
  EXPECT_FALSE(client->TransactionOpen());
  SessionRecord r = Finish();
  EXPECT_TRUE(r.HasClientLine("RCPT TO:<bob@x.test>"));
  EXPECT_TRUE(r.HasClientLine("RCPT TO:<carol@x.test>"));
  EXPECT_TRUE(r.HasClientLine("RCPT TO:<dave@x.test>"));
}

const RecipientCase kRecipients[] = {
    {"AllAccepted", "", 0, "", {}},
    {"RefusedFirstRecipientFails",
     R"("replies": {"RCPT#1": ["550 5.1.1 no such user"]})",
     550,
     "550 5.1.1 no such user",
     {"550 5.1.1 no such user"}},
    {"RefusedMiddleRecipientFails",
     R"("replies": {"RCPT#2": ["550 5.1.1 no such user"]})",
     550,
     "550 5.1.1 no such user",
     {"550 5.1.1 no such user"}},
    {"RefusedLastRecipientFails",
     R"("replies": {"RCPT#3": ["550 5.1.1 no such user"]})",
     550,
     "550 5.1.1 no such user",
     {"550 5.1.1 no such user"}},
    {"EveryRefusalIsKeptAndTheFirstCodeCounts",
     R"("replies": {"RCPT#1": ["452 4.5.3 later"], "RCPT#3": ["550-5.1.1 no", "550 5.1.1 such user"]})",
     452,
     "452 4.5.3 later",
     {"452 4.5.3 later", "550 5.1.1 such user"}},
    {"ForwardingReplyIsAccepted", R"("replies": {"RCPT#1": ["251 2.1.5 will forward"]})", 0, "", {}},
};
INSTANTIATE_TEST_SUITE_P(Smtp, Recipients, ::testing::ValuesIn(kRecipients),
                         [](const auto& info) { return std::string(info.param.name); });

// RcptTo raises right away with an empty list. No command goes out and the state stays smtpReady.
TEST_F(SmtpTest, EmptyRecipientListIsRefusedBeforeSending) {
  OpenWith("");
  size_t sent = client->commands.size();
  EXPECT_EQ(RaisedMessage([&] { client->RcptTo(); }), "RcptName list is empty");
  EXPECT_EQ(client->commands.size(), sent);
  EXPECT_EQ(client->State(), smtpReady);
}

// Inside Mail the empty list is met in the middle of the sequence: the
// request fails instead of hanging, and the client stays usable.
TEST_F(SmtpTest, MailWithEmptyRecipientListFailsAndStaysUsable) {
  // Mail sends MAIL FROM and then meets the empty list. The same check becomes a 500 completion
  // with "500 " before the text, no RCPT is sent, and a later RSET still works.
  OpenWith("");
  client->FromName = "alice@x.test";
  TestClient::Done d = Request(&TCustomSmtpClient::Mail);
  EXPECT_EQ(d.request, smtpMail);
  EXPECT_EQ(d.error, 500);
  EXPECT_EQ(client->ErrorMessage(), "500 RcptName list is empty");
  EXPECT_EQ(Request(&TCustomSmtpClient::Rset).error, 0);
  EXPECT_FALSE(Finish().AnyClientLineStartsWith("RCPT"));
}

// A refused MAIL FROM completes Mail with that code. Neither RCPT nor DATA is sent afterwards.
TEST_F(SmtpTest, RefusedMailFromStopsTheMailSequence) {
  OpenWith(R"("replies": {"MAIL": ["550 5.7.1 sender refused"]})");
  client->FromName = "alice@x.test";
  client->RcptName().Add("bob@x.test");
  TestClient::Done d = Request(&TCustomSmtpClient::Mail);
  EXPECT_EQ(d.request, smtpMail);
  EXPECT_EQ(d.error, 550);
  EXPECT_EQ(client->ErrorMessage(), "550 5.7.1 sender refused");
  SessionRecord r = Finish();
  EXPECT_FALSE(r.AnyClientLineStartsWith("RCPT"));
  EXPECT_FALSE(r.HasClientLine("DATA"));
}

// Data phase -------------------------------------------------------------------

class DataTest : public SmtpTest {
 protected:
  // Opens, sends MAIL FROM and RCPT TO; the body comes from `body`.
  void Prepare(const std::string& settings) {
    // Opens, then sends MAIL FROM and RCPT TO, so that each test can go straight to Data.
    OpenWith(settings);
    client->FromName = "alice@x.test";
    client->RcptName().Add("bob@x.test");
    ASSERT_EQ(Request(&TCustomSmtpClient::MailFrom).error, 0);
    ASSERT_EQ(Request(&TCustomSmtpClient::RcptTo).error, 0);
    // Line numbers start at 1. The call after the last body line sets more to false. Up to maxLen
    // characters are copied and a zero is written after them, so the engine's buffer must hold
    // maxLen + 1 bytes.
    client->OnGetData = [this](TObject*, int lineNum, char* line, int maxLen, bool& more) {
      ++getDataCalls;
      lineNumbers.push_back(lineNum);
      if (static_cast<size_t>(lineNum) > body.size()) {
        more = false;
        return;
      }
      const std::string& text = body[static_cast<size_t>(lineNum) - 1];
      size_t n = std::min(text.size(), static_cast<size_t>(maxLen));
      text.copy(line, n);
      line[n] = '\0';
    };
  }
  // Replaces whatever header the engine built with exactly these lines. An empty list leaves no
  // header lines, so the data begins with the empty line that ends the header.
  void HeaderOnly(const std::vector<std::string>& lines) {
    client->OnProcessHeader = [lines](TObject*, TStrings* header) {
      header->Clear();
      for (const auto& l : lines) header->Add(l);
    };
  }

  // Text the default OnGetData hands out, one entry per line number.
  std::vector<std::string> body;
  // Every line number OnGetData was asked for, in call order.
  std::vector<int> lineNumbers;
  int getDataCalls = 0;
};

struct BodyCase {
  const char* name;
  std::vector<std::string> body;
  std::vector<std::string> wire;  // after the empty line that ends the header
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class Body : public DataTest, public ::testing::WithParamInterface<BodyCase> {};

// The empty header makes the wire start with its closing empty line. Message(1) is the message as
// the server stored it, with doubled dots undone.
TEST_P(Body, GoesOutLineByLineWithDotsDoubled) {
  const BodyCase& c = GetParam();
  Prepare("");
  body = c.body;
  HeaderOnly({});
  TestClient::Done d = Request(&TCustomSmtpClient::Data);
  EXPECT_EQ(d.request, smtpData);
  EXPECT_EQ(d.error, 0) << client->ErrorMessage();
  SessionRecord r = Finish();
  std::vector<std::string> wire = {""};
  wire.insert(wire.end(), c.wire.begin(), c.wire.end());
  EXPECT_EQ(r.ClientLinesBetween("DATA", "."), wire);
  std::string expected = "\r\n";
  for (const auto& line : c.body) expected += line + "\r\n";
  EXPECT_EQ(r.Message(1), expected);
  std::vector<int> numbers;
  for (size_t i = 1; i <= c.body.size() + 1; ++i) numbers.push_back(static_cast<int>(i));
  // One call more than there are lines: three body lines give calls 1, 2, 3 and 4, where the
  // fourth ends the body.
  EXPECT_EQ(lineNumbers, numbers);
}

// 1023 characters starting with a dot. Doubling it puts 1024 on the wire, one more than a data
// line can carry in its buffer.
const std::string kDotLine1023 = "." + std::string(1022, 'd');

// Only a leading dot is doubled: "mid.dle" passes unchanged, and an empty body line stays empty.
const BodyCase kBodies[] = {
    {"NoBodyLinesGiveHeaderEndAndDot", {}, {}},
    {"LeadingDotsAreDoubled",
     {".", "..two", ".x", "plain", "mid.dle", ""},
     {"..", "...two", "..x", "plain", "mid.dle", ""}},
    {"FullLengthLineWithDotGrowsToLength1024", {kDotLine1023}, {"." + kDotLine1023}},
};
INSTANTIATE_TEST_SUITE_P(Smtp, Body, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

// The data leaves in few large writes: a small message in a single one
// with its final dot (a lone first line would wait for the server's delayed
// acknowledgement), a long one in blocks, with no allocation per line.
TEST_F(DataTest, SmallMessageLeavesInOneWrite) {
  Prepare("");
  body = {"one", "two", "three"};
  ASSERT_EQ(Request(&TCustomSmtpClient::Data).error, 0);
  SessionRecord r = Finish();
  // A single 'W' record means the whole message, final dot included, reached the server in one
  // chunk.
  EXPECT_EQ(r.Of('W').size(), 1u);
  // The default header ends in an empty line, which the body directly follows.
  EXPECT_NE(r.Message(1).find("\r\n\r\none\r\ntwo\r\nthree\r\n"), std::string::npos);
}

TEST_F(DataTest, LongMessageGoesOutInBlocksWithoutAllocationsPerLine) {
  // record_data is switched off for this case with 20000 lines.
  Prepare(R"("record_data": false)");
  HeaderOnly({"Subject: blocks"});
  client->OnDisplay = nullptr;  // the test client keeps every line, the engine does not
  const int lines = 20000;
  const std::string line(60, 'b');
  // Copies the 60 characters plus their zero, 61 bytes, which fits the buffer. maxLen is therefore
  // ignored.
  client->OnGetData = [&](TObject*, int lineNum, char* buffer, int, bool& more) {
    if (lineNum > lines)
      more = false;
    else
      std::memcpy(buffer, line.c_str(), line.size() + 1);
  };
  // Counting covers only the Data request, not the setup allocations made before it.
  allocations = 0;
  countAllocations = true;
  TestClient::Done d = Request(&TCustomSmtpClient::Data);
  countAllocations = false;
  EXPECT_EQ(d.error, 0) << client->ErrorMessage();
  // 200 is far below one allocation per line for 20000 lines.
  EXPECT_LT(allocations.load(), 200) << "for " << lines << " lines";
  SessionRecord r = Finish();
  const auto reads = r.Of('W');
  size_t bytes = 0;
  // Each 'W' record holds a byte count, so the sum is everything the server received after DATA.
  for (const auto& n : reads) bytes += std::stoul(n);
  // 19 bytes of header plus 20000 lines of 62 bytes each gives 1,240,019. Adding the final dot
  // line makes 1,240,022.
  const size_t message = std::string("Subject: blocks\r\n\r\n").size() + lines * (line.size() + 2);
  EXPECT_EQ(bytes, message + 3);  // and ".\r\n"
  // Chunks are expected to be about 16384 bytes. 1,240,022 / 16384 is 75, so at most 77 records
  // pass.
  EXPECT_LE(reads.size(), bytes / 16384 + 2);
}

// With no HeaderOnly, the engine builds the header from the Hdr properties.
TEST_F(DataTest, DefaultHeaderLines) {
  Prepare("");
  client->HdrFrom = "Alice <alice@x.test>";
  client->HdrTo = "bob@x.test";
  client->HdrSubject = "Greetings";
  // A field holding only blanks produces no Reply-To line, which is why exactly eight header lines
  // are expected.
  client->HdrReplyTo = " ";  // blank: no line
  client->HdrReturnPath = "<bounce@x.test>";
  body = {"Hi"};
  ASSERT_EQ(Request(&TCustomSmtpClient::Data).error, 0);
  SessionRecord r = Finish();
  std::vector<std::string> header = r.ClientLinesBetween("DATA", "");
  // Seven fixed lines in this order, with Sender copying From, then a Date line last whose value
  // changes with the clock.
  ASSERT_EQ(header.size(), 8u);
  const std::vector<std::string> fixed = {"Return-Path: <bounce@x.test>",
                                          "From: Alice <alice@x.test>",
                                          "To: bob@x.test",
                                          "Subject: Greetings",
                                          "Sender: Alice <alice@x.test>",
                                          "MIME-Version: 1.0",
                                          "Content-Type: text/plain; charset=\"iso-8859-1\""};
  EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 7), fixed);
  // Checks the Date line's shape only: weekday, day, month, a year from 2000 to 2099, time and a
  // signed four-digit offset.
  EXPECT_TRUE(
      std::regex_match(header[7], std::regex("Date: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), [1-9][0-9]? "
                                             "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                             "20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] [+-][0-9]{4}")))
      << header[7];
}

// A folded or very long header line goes out whole; OnHeaderLine may
// rewrite a line in its buffer.
TEST_F(DataTest, HeaderLinesGoOutWholeAndMayBeRewritten) {
  // "X-Long: " plus 2000 characters makes a line of 2008.
  Prepare("");
  const std::string longLine = "X-Long: " + std::string(2000, 'h');
  HeaderOnly({longLine, "Subject: quiet", "X-Folded: one\r\n\ttwo"});
  std::vector<int> sizes;
  // The sizes expected are 2009 for the 2008-character line with its zero, and 1024 for each other
  // call.
  client->OnHeaderLine = [&](TObject*, char* line, int size) {
    sizes.push_back(size);
    // Offset 9 falls just after "Subject: ". "quiet" and "LOUD!" are both 5 characters, so the
    // zero after them stays in place.
    if (std::string(line) == "Subject: quiet") std::memcpy(line + 9, "LOUD!", 5);
  };
  ASSERT_EQ(Request(&TCustomSmtpClient::Data).error, 0);
  SessionRecord r = Finish();
  EXPECT_EQ(r.ClientLinesBetween("DATA", "."),
            (std::vector<std::string>{longLine, "Subject: LOUD!", "X-Folded: one", "\ttwo", ""}));
  EXPECT_EQ(sizes, (std::vector<int>{2009, 1024, 1024, 1024}));
}

// Header lines are data too: a leading dot is doubled, so a header named
// ".X-Dot" keeps its dot and a lone "." cannot end the data early.
TEST_F(DataTest, HeaderLinesWithLeadingDotsAreDoubled) {
  // Header lines pass through the same dot doubling as the body.
  Prepare("");
  body = {"text"};
  HeaderOnly({".X-Dot: one", ".", "Subject: dots"});
  ASSERT_EQ(Request(&TCustomSmtpClient::Data).error, 0);
  SessionRecord r = Finish();
  EXPECT_EQ(r.ClientLinesBetween("DATA", "."),
            (std::vector<std::string>{"..X-Dot: one", "..", "Subject: dots", "", "text"}));
  // The stored message shows the dots undone and the header still ahead of the empty line.
  EXPECT_EQ(r.Message(1), ".X-Dot: one\r\n.\r\nSubject: dots\r\n\r\ntext\r\n");
}

TEST_F(DataTest, LineWithoutZeroByteIsCutAtMaxLen) {
  Prepare("");
  HeaderOnly({});
  // The first line fills maxLen + 1 bytes with 'a' and no zero. The engine still sends only maxLen
  // characters, which the 1023 'a's expected on the wire show.
  client->OnGetData = [](TObject*, int lineNum, char* line, int maxLen, bool& more) {
    if (lineNum == 1)
      std::memset(line, 'a', static_cast<size_t>(maxLen) + 1);  // fills the whole buffer, no zero byte
    else
      more = false;
  };
  ASSERT_EQ(Request(&TCustomSmtpClient::Data).error, 0);
  SessionRecord r = Finish();
  EXPECT_EQ(r.ClientLinesBetween("DATA", "."), (std::vector<std::string>{"", std::string(1023, 'a')}));
}

TEST_F(DataTest, ExceptionInGetDataEndsTheBody) {
  Prepare("");
  HeaderOnly({});
  body = {"one", "two", "three"};
  auto source = client->OnGetData;
  client->OnGetData = [source](TObject* s, int lineNum, char* line, int maxLen, bool& more) {
    // The throw ends the body after two lines. The final dot still goes out and Data completes
    // with 0.
    if (lineNum == 3) throw Exception("body source failed");
    source(s, lineNum, line, maxLen, more);
  };
  TestClient::Done d = Request(&TCustomSmtpClient::Data);
  EXPECT_EQ(d.error, 0);
  SessionRecord r = Finish();
  EXPECT_EQ(r.ClientLinesBetween("DATA", "."), (std::vector<std::string>{"", "one", "two"}));
  EXPECT_TRUE(r.HasClientLine("."));
}

struct DataFailureCase {
  const char* name;
  const char* settings;
  int lines;
  int error;
  const char* errorMessage;
  // Whether anything followed DATA from the client. It is checked through the last 'C' record the
  // server kept.
  bool sendsMessage;
  bool staysConnected;
};
void PrintTo(const DataFailureCase& c, std::ostream* os) { *os << c.name; }

class DataFailure : public DataTest, public ::testing::WithParamInterface<DataFailureCase> {};

TEST_P(DataFailure, EndsTheDataRequest) {
  const DataFailureCase& c = GetParam();
  Prepare(c.settings);
  for (int i = 0; i < c.lines; ++i) body.push_back("line " + std::to_string(i) + std::string(60, '-'));
  TestClient::Done d = Request(&TCustomSmtpClient::Data);
  EXPECT_EQ(d.request, smtpData);
  EXPECT_EQ(d.error, c.error);
  EXPECT_EQ(client->ErrorMessage(), c.errorMessage);
  EXPECT_EQ(client->Connected(), c.staysConnected);
  EXPECT_EQ(client->State(), smtpReady);
  PumpFor(200);
  EXPECT_EQ(Completions(), 4);  // Open, MailFrom, RcptTo, Data
  SessionRecord r = Finish();
  EXPECT_EQ(r.Of('C').back() != "DATA", c.sendsMessage);
}

// Dropping after 3000 bytes cuts the connection partway through 5000 lines of about 67 bytes each.
// Data ends with 10004 and the client is left disconnected.
const DataFailureCase kDataFailures[] = {
    {"RefusedDataSendsNothingOfTheMessage", R"("replies": {"DATA": ["554 5.5.1 no data today"]})", 10, 554,
     "554 5.5.1 no data today", false, true},
    {"RefusalAfterTheFinalDot", R"("replies": {"EOM": ["552 5.3.4 message too big"]})", 10, 552,
     "552 5.3.4 message too big", true, true},
    {"ConnectionLostDuringTheDataPhase", R"("drop_after_data_bytes": 3000)", 5000, 10004,
     "Connection closed by the server", true, false},
};
INSTANTIATE_TEST_SUITE_P(Smtp, DataFailure, ::testing::ValuesIn(kDataFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Connecting, aborting, closing ---------------------------------------------------

struct ConnectFailureCase {
  const char* name;
  const char* host;
  const char* port;  // "" for the test server's
  bool plainConnect;
  int error;
  const char* errorMessage;
};
void PrintTo(const ConnectFailureCase& c, std::ostream* os) { *os << c.name; }

class ConnectFailure : public SmtpTest, public ::testing::WithParamInterface<ConnectFailureCase> {};

TEST_P(ConnectFailure, EndsTheOpeningWithItsText) {
  const ConnectFailureCase& c = GetParam();
  client->Host = c.host;
  // An empty port keeps the test server's port that SetUp set.
  if (*c.port) client->Port = c.port;
  TestClient::Done d =
      c.plainConnect ? Request(&TCustomSmtpClient::Connect) : Request(&TCustomSmtpClient::Open);
  EXPECT_EQ(d.error, c.error);
  EXPECT_EQ(client->ErrorMessage(), c.errorMessage);
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(client->State(), smtpReady);
  PumpFor(100);
  EXPECT_EQ(Completions(), 1);
}

// Open reports every connect failure as 500 with text. A plain Connect reports the raw Winsock
// code, 11001 here, while its message stays the same.
const ConnectFailureCase kConnectFailures[] = {
    {"UnknownHostEndsOpenWith500", "no-such-host.invalid", "", false, 500,
     "500 Host not found (Winsock error #11001)"},
    {"UnknownHostEndsPlainConnectWithTheWinsockError", "no-such-host.invalid", "", true, 11001,
     "500 Host not found (Winsock error #11001)"},
    {"RefusedConnection", "127.0.0.1", "1", false, 500, "500 Connection refused (Winsock error #10061)"},
    {"UnknownServiceName", "127.0.0.1", "no-such-service", false, 500,
     "500 ESocketException: Cannot find the port of service 'no-such-service'"},
};
INSTANTIATE_TEST_SUITE_P(Smtp, ConnectFailure, ::testing::ValuesIn(kConnectFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// "localhost" must go through name lookup before the connection; the session still ends up sending
// HELO.
TEST_F(SmtpTest, NameLookupAndServiceNameReachTheServer) {
  client->Host = "localhost";
  OpenWith("");
  EXPECT_TRUE(client->Connected());
  EXPECT_TRUE(Finish().AnyClientLineStartsWith("HELO "));
}

// Open returns at once and stops in smtpDnsLookup. Abort resets the state immediately, but the
// completion arrives only through pumping, as a 426.
TEST_F(SmtpTest, AbortDuringNameLookupEndsOpenWith426) {
  client->Host = "localhost";
  client->Open();
  ASSERT_EQ(client->State(), smtpDnsLookup);
  client->Abort();
  EXPECT_EQ(client->State(), smtpReady);
  ASSERT_TRUE(PumpUntil([&] { return Completions() == 1; }, 5000));
  EXPECT_EQ(client->done[0].request, smtpOpen);
  EXPECT_EQ(client->done[0].error, 426);
  EXPECT_EQ(client->ErrorMessage(), "426 Operation aborted.");
  PumpFor(300);  // the lookup's own answer must not start a connection
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(Completions(), 1);
}

TEST_F(SmtpTest, AbortWhileOpenWaitsForEhloReplyEndsOpenWith426) {
  // STALL makes the server never answer EHLO. Setting AuthType makes Open send EHLO rather than
  // HELO.
  server.Configure(R"("replies": {"EHLO": "STALL"})");
  client->AuthType = smtpAuthLogin;
  client->Open();
  // Waits until EHLO has actually been sent before aborting.
  ASSERT_TRUE(PumpUntil([&] { return !client->commands.empty(); }, 5000));
  EXPECT_TRUE(StartsWith(client->commands.back(), "EHLO "));
  client->Abort();
  ASSERT_TRUE(PumpUntil([&] { return Completions() == 1; }, 5000));
  EXPECT_EQ(client->done[0].request, smtpOpen);
  EXPECT_EQ(client->done[0].error, 426);
  EXPECT_EQ(client->ErrorMessage(), "426 Operation aborted.");
  EXPECT_FALSE(client->Connected());
  // Lets the server finish its side of the aborted session before the next test.
  server.Wait();
}

// TCP_NODELAY must be on for the client socket, so small writes go out without waiting for
// acknowledgements.
TEST_F(SmtpTest, ConnectionWaitsOnNoAcknowledgement) {
  OpenWith("");
  BOOL noDelay = FALSE;
  int size = sizeof noDelay;
  ASSERT_EQ(
      getsockopt(client->SocketHandle(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&noDelay), &size),
      0);
  EXPECT_TRUE(noDelay);
  Finish();
}

// The client was never opened: QUIT completes with 0 and sends nothing.
TEST_F(SmtpTest, QuitOnClosedConnectionSucceedsWithoutSending) {
  TestClient::Done d = Request(&TCustomSmtpClient::Quit);
  EXPECT_EQ(d.request, smtpQuit);
  EXPECT_EQ(d.error, 0);
  EXPECT_TRUE(client->commands.empty());
}

// The server closes after the QUIT reply. Only Open and Quit complete, with no extra completion
// for the close.
TEST_F(SmtpTest, ServerClosingAfterQuitReportsNothingMore) {
  OpenWith("");
  TestClient::Done d = Request(&TCustomSmtpClient::Quit);
  EXPECT_EQ(d.request, smtpQuit);
  EXPECT_EQ(d.error, 0);
  ASSERT_TRUE(PumpUntil([&] { return !client->Connected(); }, 5000));
  PumpFor(200);
  EXPECT_EQ(Completions(), 2);
  EXPECT_TRUE(server.Wait().HasClientLine("QUIT"));
}

// Whatever QUIT meets, the client closes the connection once its reply
// is in: asked again, a server that refuses QUIT would only refuse again.
struct QuitCase {
  const char* name;
  const char* settings;
  int error;
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitReply : public SmtpTest, public ::testing::WithParamInterface<QuitCase> {};

// Each QUIT reply still ends with the client disconnected and in smtpReady. The second QUIT
// completes with 0, and the server records QUIT only once.
TEST_P(QuitReply, ClosesTheConnection) {
  const QuitCase& c = GetParam();
  OpenWith(c.settings);
  TestClient::Done d = Request(&TCustomSmtpClient::Quit);
  EXPECT_EQ(d.request, smtpQuit);
  EXPECT_EQ(d.error, c.error);
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(client->State(), smtpReady);
  // A second QUIT finds nothing to close.
  EXPECT_EQ(Request(&TCustomSmtpClient::Quit).error, 0);
  const auto quits = server.Wait().Of('C');
  EXPECT_EQ(std::count(quits.begin(), quits.end(), "QUIT"), 1);
}

// A 500 or 421 reply completes Quit with that code, and the client still closes. No reply at all
// gives 10004.
const QuitCase kQuits[] = {
    {"Accepted", "", 0},
    {"RefusedWithTheConnectionKept", R"("replies": {"QUIT": ["500 5.5.1 QUIT not accepted"]})", 500},
    {"ShuttingDownWithTheConnectionKept", R"("replies": {"QUIT": ["421 4.3.2 Service shutting down"]})", 421},
    {"ClosedWithoutReply", R"("replies": {"QUIT": "DROP"})", 10004},
};
INSTANTIATE_TEST_SUITE_P(Smtp, QuitReply, ::testing::ValuesIn(kQuits),
                         [](const auto& info) { return std::string(info.param.name); });

// Misuse raises synchronously. RSET before connecting, Connect or Open while connected, and RSET
// or QUIT while a stalled RSET is pending all raise. None of them sends a command. Finish then
// aborts the stalled RSET.
TEST_F(SmtpTest, MisuseRaisesAndSendsNothing) {
  EXPECT_EQ(RaisedMessage([&] { client->Rset(); }), "SMTP component not connected");
  OpenWith(R"("replies": {"RSET": "STALL"})");
  EXPECT_EQ(RaisedMessage([&] { client->Connect(); }), "SMTP component already connected");
  EXPECT_EQ(RaisedMessage([&] { client->Open(); }), "SMTP component already connected");
  client->Rset();
  size_t sent = client->commands.size();
  EXPECT_EQ(RaisedMessage([&] { client->Rset(); }), "SMTP component not ready");
  EXPECT_EQ(RaisedMessage([&] { client->Quit(); }), "SMTP component not ready");
  EXPECT_EQ(client->commands.size(), sent);
  Finish();
}

}  // namespace
