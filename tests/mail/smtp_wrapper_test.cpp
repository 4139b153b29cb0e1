// The mail session driver on its own, linked without the plug-in core and
// dialogs: the status window and the debug trace are what the test hooks in.
#include "Smtp_wrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExtCtrls.h"
#include "smtp_test_support.h"

namespace {

// Keeps each new status text; notes when the driver frees it.
class RecordedStatus : public SMTPStatusWindow {
 public:
  RecordedStatus(std::vector<std::string>& steps, bool& freed) : steps_(steps), freed_(freed) {}
  ~RecordedStatus() override { freed_ = true; }
  void SetStatus(const std::string& text, int32_t) override {
    if (steps_.empty() || steps_.back() != text) steps_.push_back(text);
  }

 private:
  std::vector<std::string>& steps_;
  bool& freed_;
};

class SessionDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Available()) << "run through tests/smtpd/with_server.py";
    to.Add("Reader <reader@example.com>");
    body.Add("Sent by the session driver alone.");
  }
  // The fields the plug-in core hands over before a send.
  void HandOver(SMTPWrapper& w) {
    w.strHost = "127.0.0.1";
    w.strPort = server.Port();
    w.strFrom = "Writer <writer@example.com>";
    w.strSubject = "Layers";
    w.intTimeout = 10;
    w.intLineBreak = 80;
    w.intPriority = 3;
    w.lstTo = &to;
    w.lstCC = w.lstBCC = &none;
    w.lstTextBody = &body;
    w.lstTextHeader = w.lstTextFooter = &none;
    w.lstHTMLBody = w.lstHTMLHeader = w.lstHTMLFooter = &none;
    w.lstAttachments = w.lstDefaultAttachments = &none;
    w.lstHTMLImages = w.lstDefaultHTMLImages = &none;
  }

  TestServer server;
  TStringList to, body, none;
};

TEST_F(SessionDriver, SendsOneMessageReportingThroughItsHooks) {
  server.Configure();

  std::vector<std::string> steps, trace;
  bool freed = false;
  {
    SMTPWrapper w;
    w.dlgStatus = new RecordedStatus(steps, freed);
    w.OnDebugLog = [&](const std::string& text) { trace.push_back(text); };
    HandOver(w);
    EXPECT_EQ("Email Sent Successfully.", w.SendOneMessage());
    EXPECT_FALSE(freed);
  }
  EXPECT_TRUE(freed) << "the driver frees the status window it holds";

  const std::vector<std::string> expectedSteps = {"Connecting...",        "Idle.",
                                                  "Sending From Address", "Sending Recipient Addresses",
                                                  "Sending Message Data", "Sending Header...",
                                                  "Sending Text Body...", "Idle.",
                                                  "Disconnecting...",     "Idle."};
  EXPECT_EQ(expectedSteps, steps);

  const std::vector<std::string> expectedTrace = {
      "Starting SendOneMessage Function",
      "Starting Connect Function",
      "Ending Connect Function; Result: Connected to 127.0.0.1",
      "Starting InternalSendMessage Function",
      "Setting From",
      "About to send Mail From",
      "Assigning Tos",
      "Assigning CCs",
      "Assigning BCCs",
      "About to send Rcpt",
      "About to send Data",
      "Ending InternalSendMessage Function; Result: Send Email Successfully.",
      "Starting Disconnect Function",
      "Ending Disconnect Function; Result: Disconnected from 127.0.0.1",
      "Ending SendOneMessage Function; Result: Email Sent Successfully."};
  EXPECT_EQ(expectedTrace, trace);

  const SessionRecord session = server.Wait();
  EXPECT_TRUE(session.HasClientLine("MAIL FROM:<writer@example.com>"));
  EXPECT_TRUE(session.HasClientLine("RCPT TO:<reader@example.com>"));
  EXPECT_NE(std::string::npos, session.Message(1).find("Sent by the session driver alone."));
}

// The session it opened for the message it closes at once: a refused
// recipient costs no reset, and a server that would stall at RSET no wait.
TEST_F(SessionDriver, RefusedRecipientOnItsOwnSessionQuitsWithoutReset) {
  server.Configure(R"("refused_recipients": ["reader@example.com"], "replies": {"RSET": "STALL"})");
  SMTPWrapper w;
  HandOver(w);
  w.intRequestTimeout = 2;  // should a reset go out, its stall ends within seconds
  EXPECT_EQ("ERROR: Send: 550 5.1.1 <reader@example.com>: Recipient address rejected", w.SendOneMessage());
  EXPECT_FALSE(w.IsConnected());
  const SessionRecord session = server.Wait();
  EXPECT_FALSE(session.HasClientLine("RSET"));
  EXPECT_TRUE(session.HasClientLine("QUIT"));
}

// A Timeout of 0 or below (the dialog allows none, but an old version or a
// hand in the registry may store one) still bounds the opening, by 30 s. The
// test does not wait them out: at the first turn of the pump the connect
// timer must run, and it is fired at once.
TEST_F(SessionDriver, TimeoutOfZeroOrBelowStillBoundsTheOpening) {
  for (int timeout : {0, -5}) {
    SCOPED_TRACE(timeout);
    server.Configure(R"("greeting": "STALL")");
    SMTPWrapper w;
    HandOver(w);
    w.intTimeout = timeout;
    bool running = false;
    unsigned interval = 0;
    TTimer firstTurn;
    firstTurn.SetInterval(1);
    firstTurn.OnTimer = [&](TObject*) {
      firstTurn.SetEnabled(false);
      running = w.tmrConnectTimeout->Enabled();
      interval = w.tmrConnectTimeout->Interval();
      w.tmrConnectTimeout->OnTimer(w.tmrConnectTimeout);
    };
    firstTurn.SetEnabled(true);
    EXPECT_EQ("ERROR: Send: 426 Operation aborted.", w.SendOneMessage());
    EXPECT_TRUE(running);
    EXPECT_EQ(30000u, interval);
    EXPECT_FALSE(w.IsConnected());
  }
}

}  // namespace
