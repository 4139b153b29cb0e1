// A server that falls silent, never finishes its reply, closes or resets
// the connection at each step of a send: "SMTP-Send" answers within its
// bound with a reason (or succeeds once the message has been taken), and
// the next send in the same process goes through.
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

struct FaultCase {
  const char* name;
  const char* settings;  // the server's fault
  const char* answer;    // the first line of the answer
  bool waitsForBound;    // the answer comes only after the reply bound
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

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
  DWORD ms = 0;
  const auto lines = Send(ms);
  EXPECT_EQ(c.answer, lines[0]);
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
  if (c.answer == std::string(kSent)) {
    // Delivered once; what QUIT met is in the transcript only.
    EXPECT_EQ(1u, r.Of('M').size());
    EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.compare(0, 17, "*** QUIT failed: ") == 0;
              }));
  }
}

const FaultCase kFaults[] = {
    // The reset follows a refused recipient: the refusal stays the answer.
    {"SilentAtRset", R"("refused_recipients": ["bob@example.org"], "replies": {"RSET": "STALL"})", kRefused,
     true},
    {"SilentAtMailFrom", R"("replies": {"MAIL": "STALL"})", kNoAnswer, true},
    {"SilentAtRcptTo", R"("replies": {"RCPT": "STALL"})", kNoAnswer, true},
    {"SilentAtData", R"("replies": {"DATA": "STALL"})", kNoAnswer, true},
    {"SilentAtEndOfData", R"("replies": {"EOM": "STALL"})", kNoAnswer, true},
    {"SilentAtQuitAfterDelivery", R"("replies": {"QUIT": "STALL"})", kSent, true},
    {"EndlessReplyToMailFrom", R"("replies": {"MAIL": "CONTINUE"})", kNoAnswer, true},
    {"EndlessReplyToRcptTo", R"("replies": {"RCPT": "CONTINUE"})", kNoAnswer, true},
    {"EndlessReplyToEndOfData", R"("replies": {"EOM": "CONTINUE"})", kNoAnswer, true},
    {"EndlessReplyToQuitAfterDelivery", R"("replies": {"QUIT": "CONTINUE"})", kSent, true},
    {"ClosedAtRset", R"("refused_recipients": ["bob@example.org"], "replies": {"RSET": "DROP"})", kRefused,
     false},
    {"ClosedAtMailFrom", R"("replies": {"MAIL": "DROP"})", kClosed, false},
    {"ClosedAtRcptTo", R"("replies": {"RCPT": "DROP"})", kClosed, false},
    {"ClosedAtData", R"("replies": {"DATA": "DROP"})", kClosed, false},
    {"ClosedAtEndOfData", R"("replies": {"EOM": "DROP"})", kClosed, false},
    {"ClosedAtQuitAfterDelivery", R"("replies": {"QUIT": "DROP"})", kSent, false},
    {"ResetAtRset", R"("refused_recipients": ["bob@example.org"], "replies": {"RSET": "RESET"})", kRefused,
     false},
    {"ResetAtMailFrom", R"("replies": {"MAIL": "RESET"})", kReset, false},
    {"ResetAtRcptTo", R"("replies": {"RCPT": "RESET"})", kReset, false},
    {"ResetAtData", R"("replies": {"DATA": "RESET"})", kReset, false},
    {"ResetAtEndOfData", R"("replies": {"EOM": "RESET"})", kReset, false},
    {"ResetAtQuitAfterDelivery", R"("replies": {"QUIT": "RESET"})", kSent, false},
    {"ResetWhileTheDataFlows", R"("drop_after_data_bytes": 1)", kReset, false},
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
