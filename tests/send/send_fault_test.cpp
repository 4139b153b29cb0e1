// A server that falls silent, never finishes its reply, closes or resets
// the connection, or refuses QUIT at each step of a send, of the send's own
// connection or of one of "SMTP-Connect": the calls answer within their
// bound with a reason (or succeed once the message has been taken), QUIT
// goes out at most once, no connection is left open, and the next send in
// the same process goes through.
#include "SendTest.h"
#include "Smtp_wrapper.h"

namespace {

// The reply bound of these tests, in place of the shipping 120 s.
constexpr int kBoundSeconds = 2;

const char kNoAnswer[] = "ERROR: Send: Server did not answer.";
const char kClosed[] = "ERROR: Send: Connection closed by the server";
// Wine reports a reset by the peer as an orderly close (Windows itself
// names WSAECONNRESET).
const char kReset[] = "ERROR: Send: Connection closed by the server";
const char kSent[] = "Email Sent Successfully.";
const char kRefused[] = "ERROR: Send: 550 5.1.1 <bob@example.org>: Recipient address rejected";
const char kSenderRefused[] = "ERROR: Send: 550 5.7.1 Sender refused";
const char kDisconnected[] = "Disconnected from 127.0.0.1";

struct FaultCase {
  const char* name;
  const char* settings;  // the server's fault
  // Over a connection of "SMTP-Connect", closed by "SMTP-Disconnect"
  // (whose answer is `closing`); otherwise the send opens its own.
  bool session;
  const char* answer;    // the first line of the send's answer
  const char* closing;   // "SMTP-Disconnect"'s answer
  bool waitsForBound;    // the answer comes only after the reply bound
  const char* commands;  // what the server received, by verb
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

class SendFault : public SendTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    SendTest::SetUp();
    if (IsSkipped()) return;
    PluginPrefs->Timeout = kBoundSeconds;
    f().Wrapper->intRequestTimeout = kBoundSeconds;
  }
  // Sends with the transcript and answers its lines; `ms` gets the time taken.
  std::vector<std::string> Send(DWORD& ms) {
    const DWORD start = GetTickCount();
    auto lines = Split(Fn("SMTP-Send", "TRANSCRIPT=Y"));
    ms = GetTickCount() - start;
    return lines;
  }
  // After any fault the plug-in is ready: a good server takes the next send.
  void NextSendSucceeds() {
    server.Configure();
    DWORD ms = 0;
    const auto lines = Send(ms);
    EXPECT_EQ(kSent, lines[0]) << "the send after the fault";
    const auto r = server.Wait();
    EXPECT_EQ(1u, r.Of('M').size());
    EXPECT_FALSE(f().Wrapper->IsConnected());
  }
};

TEST_P(SendFault, AnswersWithinItsBoundAndTheNextSendWorks) {
  const FaultCase& c = GetParam();
  server.Configure(c.settings);
  if (c.session) {
    ASSERT_EQ("Connected to 127.0.0.1", Fn("SMTP-Connect"));
  }
  DWORD ms = 0;
  const auto lines = Send(ms);
  EXPECT_EQ(c.answer, lines[0]);
  if (c.session) {
    const DWORD start = GetTickCount();
    EXPECT_EQ(c.closing, Fn("SMTP-Disconnect"));
    ms += GetTickCount() - start;
  }
  const DWORD bound = (c.waitsForBound ? kBoundSeconds : 0) * 1000u + 2000u;
  EXPECT_LE(ms, bound) << "answered after " << ms << " ms";
  if (c.waitsForBound) {
    EXPECT_GE(ms, kBoundSeconds * 1000u - 100u);
  }
  EXPECT_FALSE(f().Wrapper->IsConnected());
  // Right away, with no message pumped in between, as a script would.
  const TestServer faulty = server;
  NextSendSucceeds();
  const auto r = faulty.Wait();
  EXPECT_EQ(c.commands, Joined(Verbs(r)));
  if (c.answer == std::string(kSent)) {
    // Delivered once.
    EXPECT_EQ(1u, r.Of('M').size());
  }
  if (c.answer == std::string(kSent) && !c.session) {
    // What the closing QUIT met is in the transcript only.
    EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.compare(0, 17, "*** QUIT failed: ") == 0;
              }));
  }
}

const FaultCase kFaults[] = {
    // A refused recipient reaches the reset only in a session that stays
    // open; the refusal stays the answer.
    {"SilentAtRset", R"("refused_recipients": ["bob@example.org"], "replies": {"RSET": "STALL"})", true,
     kRefused, kDisconnected, true, "HELO MAIL RCPT RSET"},
    {"SilentAtMailFrom", R"("replies": {"MAIL": "STALL"})", false, kNoAnswer, nullptr, true, "HELO MAIL"},
    {"SilentAtRcptTo", R"("replies": {"RCPT": "STALL"})", false, kNoAnswer, nullptr, true, "HELO MAIL RCPT"},
    {"SilentAtData", R"("replies": {"DATA": "STALL"})", false, kNoAnswer, nullptr, true,
     "HELO MAIL RCPT DATA"},
    {"SilentAtEndOfData", R"("replies": {"EOM": "STALL"})", false, kNoAnswer, nullptr, true,
     "HELO MAIL RCPT DATA"},
    {"SilentAtQuitAfterDelivery", R"("replies": {"QUIT": "STALL"})", false, kSent, nullptr, true,
     "HELO MAIL RCPT DATA QUIT"},
    {"EndlessReplyToMailFrom", R"("replies": {"MAIL": "CONTINUE"})", false, kNoAnswer, nullptr, true,
     "HELO MAIL"},
    {"EndlessReplyToRcptTo", R"("replies": {"RCPT": "CONTINUE"})", false, kNoAnswer, nullptr, true,
     "HELO MAIL RCPT"},
    {"EndlessReplyToEndOfData", R"("replies": {"EOM": "CONTINUE"})", false, kNoAnswer, nullptr, true,
     "HELO MAIL RCPT DATA"},
    {"EndlessReplyToQuitAfterDelivery", R"("replies": {"QUIT": "CONTINUE"})", false, kSent, nullptr, true,
     "HELO MAIL RCPT DATA QUIT"},
    {"ClosedAtRset", R"("refused_recipients": ["bob@example.org"], "replies": {"RSET": "DROP"})", true,
     kRefused, kDisconnected, false, "HELO MAIL RCPT RSET"},
    {"ClosedAtMailFrom", R"("replies": {"MAIL": "DROP"})", false, kClosed, nullptr, false, "HELO MAIL"},
    {"ClosedAtRcptTo", R"("replies": {"RCPT": "DROP"})", false, kClosed, nullptr, false, "HELO MAIL RCPT"},
    {"ClosedAtData", R"("replies": {"DATA": "DROP"})", false, kClosed, nullptr, false, "HELO MAIL RCPT DATA"},
    {"ClosedAtEndOfData", R"("replies": {"EOM": "DROP"})", false, kClosed, nullptr, false,
     "HELO MAIL RCPT DATA"},
    {"ClosedAtQuitAfterDelivery", R"("replies": {"QUIT": "DROP"})", false, kSent, nullptr, false,
     "HELO MAIL RCPT DATA QUIT"},
    {"ResetAtRset", R"("refused_recipients": ["bob@example.org"], "replies": {"RSET": "RESET"})", true,
     kRefused, kDisconnected, false, "HELO MAIL RCPT RSET"},
    {"ResetAtMailFrom", R"("replies": {"MAIL": "RESET"})", false, kReset, nullptr, false, "HELO MAIL"},
    {"ResetAtRcptTo", R"("replies": {"RCPT": "RESET"})", false, kReset, nullptr, false, "HELO MAIL RCPT"},
    {"ResetAtData", R"("replies": {"DATA": "RESET"})", false, kReset, nullptr, false, "HELO MAIL RCPT DATA"},
    {"ResetAtEndOfData", R"("replies": {"EOM": "RESET"})", false, kReset, nullptr, false,
     "HELO MAIL RCPT DATA"},
    {"ResetAtQuitAfterDelivery", R"("replies": {"QUIT": "RESET"})", false, kSent, nullptr, false,
     "HELO MAIL RCPT DATA QUIT"},
    {"ResetWhileTheDataFlows", R"("drop_after_data_bytes": 1)", false, kReset, nullptr, false,
     "HELO MAIL RCPT DATA"},
    // A refused QUIT, the connection kept: the plug-in closes it itself.
    {"RefusedAtQuitAfterDelivery", R"("replies": {"QUIT": ["500 5.5.1 QUIT not accepted"]})", false, kSent,
     nullptr, false, "HELO MAIL RCPT DATA QUIT"},
    {"ShuttingDownAtQuitAfterDelivery", R"("replies": {"QUIT": ["421 4.3.2 Service shutting down"]})", false,
     kSent, nullptr, false, "HELO MAIL RCPT DATA QUIT"},
    {"RefusedAtDisconnect", R"("replies": {"QUIT": ["500 5.5.1 QUIT not accepted"]})", true, kSent,
     "ERROR: Send: 500 5.5.1 QUIT not accepted", false, "HELO MAIL RCPT DATA QUIT"},
    {"ShuttingDownAtDisconnect", R"("replies": {"QUIT": ["421 4.3.2 Service shutting down"]})", true, kSent,
     "ERROR: Send: 421 4.3.2 Service shutting down", false, "HELO MAIL RCPT DATA QUIT"},
    {"SilentAtDisconnect", R"("replies": {"QUIT": "STALL"})", true, kSent, kNoAnswer, true,
     "HELO MAIL RCPT DATA QUIT"},
    {"ClosedAtDisconnect", R"("replies": {"QUIT": "DROP"})", true, kSent, kClosed, false,
     "HELO MAIL RCPT DATA QUIT"},
    // The QUIT after an earlier failure: once, whatever it meets.
    {"RefusedMailFromThenRefusedQuit",
     R"("replies": {"MAIL": ["550 5.7.1 Sender refused"], "QUIT": ["500 5.5.1 QUIT not accepted"]})", false,
     kSenderRefused, nullptr, false, "HELO MAIL QUIT"},
    {"RefusedMailFromThenSilentQuit", R"("replies": {"MAIL": ["550 5.7.1 Sender refused"], "QUIT": "STALL"})",
     false, kSenderRefused, nullptr, true, "HELO MAIL QUIT"},
    {"RefusedMailFromThenRefusedQuitInASession",
     R"("replies": {"MAIL": ["550 5.7.1 Sender refused"], "QUIT": ["500 5.5.1 QUIT not accepted"]})", true,
     kSenderRefused, kDisconnected, false, "HELO MAIL QUIT"},
    // Refused recipients on the send's own connection: QUIT at once, no
    // reset, so a server that would stall at RSET costs nothing.
    {"RefusedRecipientQuitsWithoutReset",
     R"("refused_recipients": ["bob@example.org"], "replies": {"RSET": "STALL"})", false, kRefused, nullptr,
     false, "HELO MAIL RCPT QUIT"},
    {"RefusedRecipientThenRefusedQuit",
     R"("refused_recipients": ["bob@example.org"], "replies": {"QUIT": ["500 5.5.1 QUIT not accepted"]})",
     false, kRefused, nullptr, false, "HELO MAIL RCPT QUIT"},
};
INSTANTIATE_TEST_SUITE_P(Send, SendFault, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The data limit counts time without progress: a server that stops reading
// the message is given up the bound after the socket last took data.
TEST_F(SendFault, ServerThatStopsReadingTheDataIsGivenUp) {
  Fn("SMTP-AttachAssign", File("big.bin", std::string(8 << 20, 'q')));
  server.Configure(R"("small_window": true, "pause_after_data_bytes": 65536, "record_data": false)");
  DWORD ms = 0;
  const auto lines = Send(ms);
  EXPECT_EQ("ERROR: Send: Server stopped taking the message data.", lines[0]);
  EXPECT_FALSE(f().Wrapper->IsConnected());
  f().MsgAttachments->Clear();
  // The paused server never sees the reset; its session is not waited for.
  NextSendSucceeds();
}

// A slow line: the system's socket buffer takes the tail of the message at
// once, and the server goes on reading it long after the final "." went out.
// The send waits for it instead of giving up after the reply bound.
TEST_F(SendFault, SlowReaderGetsTheWholeMessage) {
  const std::string attachment(1 << 20, 'q');
  Fn("SMTP-AttachAssign", File("slow.bin", attachment));
  constexpr int kRate = 200000;  // bytes a second: about 7 s for the message
  server.Configure(R"("read_rate": 200000, "record_data": false)");
  DWORD ms = 0;
  const auto lines = Send(ms);
  EXPECT_EQ(kSent, lines[0]);
  const auto r = server.Wait(1, 30000);
  ASSERT_EQ(1u, r.Of('M').size());
  const std::string message = r.Message(1);
  EXPECT_GE(ms, message.size() * 1000u / kRate - 500u) << "the server read it at its rate";
  EXPECT_GE(ms, 3u * kBoundSeconds * 1000u) << "several reply bounds long";
  const auto parts = Parts(r);
  EXPECT_NE(parts.end(), std::find(parts.begin(), parts.end(),
                                   "1 application/octet-stream slow.bin " + Md5Hex(attachment)));
}

}  // namespace
