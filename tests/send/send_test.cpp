// The send, connect and disconnect functions through the host stand-in,
// against the test SMTP server, which also parses every message back.
#include "Plugin_status.h"
#include "SendTest.h"
#include "Smtp_wrapper.h"

namespace {

// Each case breaks one required piece of the fixture's message, sends with a transcript, then puts
// every piece back, so the next case starts from a whole message again and fails on its own check
// only.
TEST_F(SendTest, ChecksComeFirstAndConnectNothing) {
  struct Case {
    const char* name;
    // Mutates the fixture or the settings so that exactly the check named by `answer` fails.
    std::function<void(SendTest&)> undo;
    const char* answer;
  } cases[] = {
      {"no host", [](SendTest& t) { t.Fns().MsgHost.clear(); }, "ERROR: Send: Missing Host"},
      {"blank host does not fall back",
       [](SendTest& t) {
         // A host of spaces alone, with a settings host present, still answers Missing Host: the
         // blank message host is not replaced by the settings one.
         t.Fns().MsgHost = "   ";
         PluginPrefs->Host = "x";
       },
       "ERROR: Send: Missing Host"},
      {"no sender", [](SendTest& t) { t.Fns().MsgFrom.clear(); }, "ERROR: Send: Missing From"},
      {"recipients before body",
       [](SendTest& t) {
         // With both the recipients and the body gone, the answer names the recipients, so that
         // check runs before the body check.
         t.Fns().MsgTo->Clear();
         t.Fns().MsgBody->Clear();
       },
       "ERROR: Send: Missing Recipients"},
      {"no body", [](SendTest& t) { t.Fns().MsgBody->Clear(); }, "ERROR: Send: Missing Body"},
      // The setting's extra lines are not checked when they are saved.
      {"an address line of the settings with an item that is no address",
       [](SendTest&) { PluginPrefs->EHead2->Add("Reply-To=Sales, desk@example.org"); },
       "ERROR: Send: Invalid address in the EHead2 line \"Reply-To=Sales, desk@example.org\": Sales"},
  };
  for (const auto& c : cases) {
    // Snapshots are copied before `undo` runs; the lists are copied with Assign into locals, since
    // `undo` clears the fixture's own lists.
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
    // Cleared after every case, not only the ones that set them, so a settings Host or EHead2 line
    // cannot leak into a later case.
    PluginPrefs->Host.clear();
    PluginPrefs->EHead2->Clear();
  }
  // No case reached the network: the wrapper holds no connection, and a disconnect with nothing
  // open still answers as if one were closed.
  EXPECT_FALSE(f().Wrapper->IsConnected());
  EXPECT_EQ("Disconnected from 127.0.0.1", Fn("SMTP-Disconnect"));
}

TEST_F(SendTest, PlainMessageArrivesWhole) {
  // The non-ASCII byte forces quoted-printable for the body, and the "=" in the text must then go
  // out as "=3D".
  Fn("SMTP-BodyAppend", "caf\xe9 = sign");
  Fn("SMTP-CCAssign", "Carl <carl@example.org>");
  Fn("SMTP-BCCAssign", "dora@example.org");
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  auto r = server.Wait();
  const auto m = r.Of('M');
  ASSERT_EQ(1u, m.size());
  // The server's 'M' record starts with the message number, the envelope sender, then every
  // envelope recipient comma-joined; CC and BCC addresses are among them.
  EXPECT_EQ(0u, m[0].find("1 ann@example.org bob@example.org,carl@example.org,dora@example.org "));
  auto parts = Parts(r);
  ASSERT_EQ(1u, parts.size());
  EXPECT_EQ(0u, parts[0].find("1 text/plain - "));
  const std::string eml = r.Message(1);
  EXPECT_NE(std::string::npos, eml.find("=3D sign"));
  EXPECT_NE(std::string::npos, eml.find("\r\nContent-Transfer-Encoding: quoted-printable\r\n"));
  EXPECT_NE(std::string::npos, eml.find("\r\nCC: Carl <carl@example.org>\r\n"));
  // The BCC address is only in the envelope, never in the message text itself.
  EXPECT_EQ(std::string::npos, eml.find("dora"));
  // A send on its own connection starts a fresh session, so no RSET is ever sent before MAIL.
  EXPECT_FALSE(r.HasClientLine("RSET")) << "a fresh session has nothing to reset";
  EXPECT_TRUE(r.HasClientLine("QUIT"));
}

TEST_F(SendTest, EveryPartKindParsesBack) {
  // `doc` holds a line that is a lone dot, the SMTP end-of-data mark; its MD5 matching on the
  // server side proves it did not end the DATA early.
  const std::string gif = "GIF89a" + std::string(120, '\x01'), jpg(90, '\xff'),
                    doc = "attached bytes\r\n.\r\n";
  const std::string setDoc = std::string(45, 'z');
  const std::string html = "<p>Hi <img src=\"cid:part1\"><img src=\"cid:part2\"></p>";
  Fn("SMTP-HTMLBodyAssign", html);
  // Two inline images in one call, separated by CR as the host separates list items.
  Fn("SMTP-HTMLImageAssign", File("a.gif", gif) + "\r" + File("b.jpg", jpg));
  Fn("SMTP-AttachAssign", File("doc.txt", doc));
  // An attachment from the settings, which the parts order shows placed before the one from
  // SMTP-AttachAssign.
  PluginPrefs->Attach2->Add(File("set.bin", setDoc));
  Fn("SMTP-EmailHeaderAppend", "X-Tag=blue");
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-SendWait"));
  auto r = server.Wait();
  auto parts = Parts(r);
  // Six parts: the plain body from the fixture, the HTML body, two inline images and two
  // attachments, in that order.
  ASSERT_EQ(6u, parts.size()) << r.Message(1);
  EXPECT_EQ(0u, parts[0].find("1 text/plain - "));
  EXPECT_EQ(0u, parts[1].find("1 text/html - "));
  EXPECT_EQ("1 image/gif a.gif " + Md5Hex(gif), parts[2]);
  EXPECT_EQ("1 image/jpeg b.jpg " + Md5Hex(jpg), parts[3]);
  EXPECT_EQ("1 application/octet-stream set.bin " + Md5Hex(setDoc), parts[4]);
  EXPECT_EQ("1 application/octet-stream doc.txt " + Md5Hex(doc), parts[5]);
  const std::string eml = r.Message(1);
  // Each "cid:partN" reference in the sent HTML carries the wrapper's Content-ID suffix; 9 is the
  // length of "cid:part1", so the suffix lands right after the reference.
  const std::string suffix = f().Wrapper->strContentIdSuffix;
  std::string sent = html;
  sent.insert(sent.find("cid:part2") + 9, suffix);
  sent.insert(sent.find("cid:part1") + 9, suffix);
  EXPECT_TRUE(TextPartIs(parts[1], "1 text/html - ", sent)) << parts[1];
  EXPECT_NE(std::string::npos, eml.find("Content-ID: <part2" + suffix + ">"));
  EXPECT_NE(std::string::npos, eml.find("\r\nX-Tag: blue\r\n"));
}

TEST_F(SendTest, HtmlOnlyMessage) {
  // With the text body gone, only a text/html part is sent, no plain alternative.
  f().MsgBody->Clear();
  Fn("SMTP-HTMLBodyAssign", "<b>only html</b>");
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  auto parts = Parts(server.Wait());
  ASSERT_EQ(1u, parts.size());
  EXPECT_EQ(0u, parts[0].find("1 text/html - "));
}

TEST_F(SendTest, OneConnectionCarriesTwoMessages) {
  EXPECT_EQ("Connected to 127.0.0.1", Fn("SMTP-Connect"));
  // A second SMTP-Connect on an open session is refused rather than opening another.
  EXPECT_EQ("ERROR: Connect: Already connected.", Fn("SMTP-Connect"));
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  // A send inside a session leaves the connection open for the next one.
  EXPECT_TRUE(f().Wrapper->IsConnected());
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  EXPECT_EQ("Disconnected from 127.0.0.1", Fn("SMTP-Disconnect"));
  auto r = server.Wait();
  EXPECT_EQ(2u, r.Of('M').size());
  // Parses each of the two messages of the one server session, failing if either does not parse.
  Parts(r, 1);
  Parts(r, 2);
}

std::string Addresses(int from, int to) {
  std::string list;
  for (int i = from; i <= to; ++i)
    list += (list.empty() ? "" : ", ") + ("r" + std::to_string(i) + "@example.com");
  return list;
}

// The server's rejection line for `address`, as the send's answer repeats it.
std::string Refused(const std::string& address) {
  return "550 5.1.1 <" + address + ">: Recipient address rejected";
}

// Any refused recipient stops the message before DATA, wherever it stands
// in the list, and the answer names every refusal. The send's own
// connection is closed at once: QUIT, no reset before it.
TEST_F(SendTest, EveryRefusedRecipientFailsTheSend) {
  const std::string tooMany = "452 4.5.3 Too many recipients";
  std::string tenTooMany;
  // Ten "452" lines joined by CR, one for each of recipients 51 to 60 in the last case.
  for (int i = 0; i < 10; ++i) tenTooMany += (i ? "\r" : "") + tooMany;
  struct Case {
    const char* name;
    std::string to;
    std::string settings;
    int recipients;
    std::string answer;
  } cases[] = {
      {"refused first", "nobody@refused.example, jo@example.com",
       R"("refused_recipients": ["nobody@refused.example"])", 2,
       "ERROR: Send: " + Refused("nobody@refused.example")},
      {"refused in the middle", "a@example.com, nobody@refused.example, b@example.com",
       R"("refused_recipients": ["nobody@refused.example"])", 3,
       "ERROR: Send: " + Refused("nobody@refused.example")},
      {"refused last", "jo@example.com, nobody@refused.example",
       R"("refused_recipients": ["nobody@refused.example"])", 2,
       "ERROR: Send: " + Refused("nobody@refused.example")},
      {"two refused", "x@refused.example, a@example.com, y@refused.example",
       R"("refused_recipients": ["x@refused.example", "y@refused.example"])", 3,
       "ERROR: Send: " + Refused("x@refused.example") + "\r" + Refused("y@refused.example")},
      {"all refused", "x@refused.example, y@refused.example",
       R"("refused_recipients": ["x@refused.example", "y@refused.example"])", 2,
       "ERROR: Send: " + Refused("x@refused.example") + "\r" + Refused("y@refused.example")},
      {"452 from recipient 51 of 60", Addresses(1, 60), R"("rcpt_452_from": 51)", 60,
       "ERROR: Send: " + tenTooMany},
  };
  for (const auto& c : cases) {
    // Each case configures its own server session, so the verbs read back belong to that case
    // alone.
    server.Configure(c.settings);
    Fn("SMTP-ToAssign", c.to);
    EXPECT_EQ(c.answer, Fn("SMTP-Send")) << c.name;
    EXPECT_FALSE(f().Wrapper->IsConnected()) << c.name;
    const auto r = server.Wait();
    EXPECT_TRUE(r.Of('M').empty()) << c.name;
    // One RCPT per recipient: every recipient is offered even after a refusal, then QUIT follows
    // with no RSET and no DATA.
    std::vector<std::string> expected = {"HELO", "MAIL"};
    expected.insert(expected.end(), c.recipients, "RCPT");
    expected.push_back("QUIT");
    EXPECT_EQ(expected, Verbs(r)) << c.name;
  }
}

// In a session of "SMTP-Connect" the refused send resets the transaction;
// the session goes on, and only that send costs a RSET.
TEST_F(SendTest, RefusedRecipientKeepsTheSessionAndOnlyItResets) {
  // The refusal holds for the whole session; the first send goes to the fixture's own recipient
  // and is taken.
  server.Configure(R"("refused_recipients": ["nobody@refused.example"])");
  EXPECT_EQ("Connected to 127.0.0.1", Fn("SMTP-Connect"));
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  Fn("SMTP-ToAssign", "nobody@refused.example, bob@example.org");
  EXPECT_EQ("ERROR: Send: " + Refused("nobody@refused.example"), Fn("SMTP-Send"));
  EXPECT_TRUE(f().Wrapper->IsConnected());
  Fn("SMTP-ToAssign", "bob@example.org");
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  EXPECT_EQ("Disconnected from 127.0.0.1", Fn("SMTP-Disconnect"));
  const auto r = server.Wait();
  EXPECT_EQ(2u, r.Of('M').size());
  // First send MAIL RCPT DATA; the refused send MAIL, two RCPTs, then RSET; the third MAIL RCPT
  // DATA; QUIT only at SMTP-Disconnect.
  const std::vector<std::string> expected = {"HELO", "MAIL", "RCPT", "DATA", "MAIL", "RCPT",
                                             "RCPT", "RSET", "MAIL", "RCPT", "DATA", "QUIT"};
  EXPECT_EQ(expected, Verbs(r));
}

// A computer name of one label, or none at all, is no name a strict server
// takes: the greeting carries the connection's address literal instead.
TEST_F(SendTest, ServerThatWantsAFullyQualifiedNameTakesTheGreeting) {
  // Runs once with a name of one label and once with an empty name, each against a fresh server
  // that wants a fully qualified greeting.
  for (const char* host : {"PC-042", ""}) {
    MachineName machine(host, "");
    server.Configure(R"("fqdn_helo": true)");
    EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send")) << host;
    const auto r = server.Wait();
    EXPECT_TRUE(r.HasClientLine("HELO [127.0.0.1]")) << host;
    EXPECT_EQ(1u, r.Of('M').size()) << host;
  }
}

// Replies whose lines end in LF alone, as some servers send them.
TEST_F(SendTest, RepliesWithLfAloneAreRead) {
  // Multi-line replies whose lines end in LF alone; two recipients give the reader more replies to
  // split.
  server.Configure(R"("lf_only": true, "multiline": true)");
  Fn("SMTP-ToAssign", "bob@example.org, carl@example.org");
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  const auto r = server.Wait();
  EXPECT_EQ(1u, r.Of('M').size());
  Parts(r);
}

// A reply cut off before its line end is not silence: the answer says what came.
TEST_F(SendTest, ReplyWithoutLineEndSaysSo) {
  // Both the settings timeout and the wrapper's own are lowered to 2 s, so the wait for the
  // missing line end stays short.
  PluginPrefs->Timeout = 2;
  f().Wrapper->intRequestTimeout = 2;
  server.Configure(R"("replies": {"MAIL": "NOEND 250 OK"})");
  // The answer quotes the partial text that came, "250 OK", and no message was delivered.
  EXPECT_EQ("ERROR: Send: Server's reply line did not end: 250 OK", Fn("SMTP-Send"));
  EXPECT_FALSE(f().Wrapper->IsConnected());
  EXPECT_TRUE(server.Wait().Of('M').empty());
}

TEST_F(SendTest, TranscriptAndClearingAfterSuccess) {
  // After a success the test checks which fields this Clears2 setting empties (To, Subject,
  // Password) and which it keeps (From, Body).
  PluginPrefs->Clears2 = "10010000000000000001";
  Fn("SMTP-PasswordAssign", "pw");
  // Options with spaces around "=" and "," and in mixed case still turn the transcript on.
  auto lines = Split(Fn("SMTP-Send", " dialog = no , transcript=yes"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ("Email Sent Successfully.", lines[0]);
  // Transcript lines are prefixed "> " for what the server sent and "< " for what the plug-in
  // sent; the server's greeting comes first.
  EXPECT_EQ("Transcript:", lines[1]);
  auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
  EXPECT_FALSE(has("< RSET"));
  EXPECT_TRUE(has("< *** Sent Email Body"));
  EXPECT_TRUE(has("< QUIT"));
  EXPECT_EQ(0u, lines[2].find("> 220")) << "opening dialogue first";
  EXPECT_TRUE(f().MsgTo->Empty());
  EXPECT_TRUE(f().MsgSubject.empty());
  EXPECT_TRUE(f().MsgPassword.empty());
  EXPECT_EQ("ann@example.org", f().MsgFrom);
  EXPECT_FALSE(f().MsgBody->Empty());
}

// FileMaker Pro separates lines with CR alone and shows a line feed as a box:
// the transcript shows the header as the lines that went out, a folded
// header's continuation lines each on its own after "< ".
TEST_F(SendTest, TranscriptShowsFoldedHeadersLineByLine) {
  Fn("SMTP-HTMLBodyAssign", "<p>Hello Bob</p>");
  // The non-ASCII bytes and the length force the Subject to be encoded and folded over several
  // lines.
  Fn("SMTP-SubjectAssign", "R\x8Esum\x8E of the annual meeting, with its minutes and the dates to come");
  const std::string answer = Fn("SMTP-Send", "TRANSCRIPT=YES");
  // Lines of the answer are separated by CR alone; no LF may appear anywhere in it.
  EXPECT_EQ(std::string::npos, answer.find('\n')) << answer;

  const std::string eml = server.Wait().Message(1);
  // The header up to and including the CRLF of its last line, without the blank line that follows.
  const std::string head = eml.substr(0, eml.find("\r\n\r\n") + 2);
  std::vector<std::string> sent;
  // Splits the header at each CRLF into the transcript form "< line".
  for (size_t at = 0, end; (end = head.find("\r\n", at)) != std::string::npos; at = end + 2)
    sent.push_back("< " + head.substr(at, end - at));
  // The blank line that ends the header shows as "< " alone.
  sent.push_back("< ");
  auto folded = [&](const std::string& field) {
    auto it = std::find_if(sent.begin(), sent.end(),
                           [&](const std::string& l) { return l.find("< " + field) == 0; });
    // A field is folded when the next line starts with a space right after the two-character "< "
    // prefix.
    return it != sent.end() && it + 1 != sent.end() && (*(it + 1))[2] == ' ';
  };
  // Guards that both headers really were folded, so the comparison below tests continuation lines
  // at all.
  ASSERT_TRUE(folded("Content-Type: multipart/alternative;")) << head;
  ASSERT_TRUE(folded("Subject: ")) << head;

  const auto lines = Split(answer);
  // The header lines of the transcript start right after the server's 354 reply to DATA.
  auto data =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("> 354") == 0; });
  ASSERT_NE(lines.end(), data) << answer;
  // Compares only as many lines as the transcript holds after the 354 line, if it holds fewer than
  // the header has.
  const size_t shown = std::min(sent.size(), static_cast<size_t>(lines.end() - data - 1));
  EXPECT_EQ(sent, std::vector<std::string>(data + 1, data + 1 + shown));
}

TEST_F(SendTest, RefusedSenderFailsAndClearsNothing) {
  // Every clearing flag is set, yet a failed send must leave the message fields as they were.
  PluginPrefs->Clears2 = "11111111111111111111";
  server.Configure("\"replies\": {\"MAIL\": [\"550 No such sender\"]}");
  EXPECT_EQ("ERROR: Send: 550 No such sender", Fn("SMTP-Send"));
  auto r = server.Wait();
  // A refused MAIL FROM stops the send: no RCPT or DATA follows.
  EXPECT_FALSE(r.AnyClientLineStartsWith("RCPT"));
  EXPECT_FALSE(r.AnyClientLineStartsWith("DATA"));
  EXPECT_FALSE(f().MsgTo->Empty());
  EXPECT_EQ("Greetings", f().MsgSubject);
  EXPECT_FALSE(f().Wrapper->IsConnected());
}

// The sender of the settings is taken as typed: one that names no address,
// or one the envelope cannot carry, fails the send before MAIL FROM, never
// MAIL FROM:<> or an address with raw 8-bit bytes.
TEST_F(SendTest, SenderWithoutAUsableAddressFailsBeforeMailFrom) {
  struct Case {
    const char *from, *answer;
  } cases[] = {
      {"Sales <>", "ERROR: Send: No address in the From entry \"Sales <>\""},
      {"\"Sales <EU>\" <>", "ERROR: Send: No address in the From entry \"\"Sales <EU>\" <>\""},
      // Read as "SMTP-FromAssign" reads it: an item the cleaner refuses names none.
      {"Sales Department", "ERROR: Send: No address in the From entry \"Sales Department\""},
      {"ann@mailhost", "ERROR: Send: No address in the From entry \"ann@mailhost\""},
      // The answer is in the host's Mac Roman, where \xf6 is \x9a.
      {"J\xf6rg <j\xf6rg@example.de>",
       "ERROR: Send: The address of the From entry \"J\x9arg <j\x9arg@example.de>\" holds letters outside "
       "ASCII, which need SMTPUTF8 (not spoken here)"},
  };
  // Clears the message's own From, so each case's sender comes from the settings.
  EXPECT_EQ("From Cleared.", Fn("SMTP-FromAssign"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    server.Configure();
    PluginPrefs->From = c.from;
    EXPECT_EQ(c.answer, Fn("SMTP-Send"));
    const auto r = server.Wait();
    // On failure the count of client lines is shown to help locate what went out.
    EXPECT_FALSE(r.AnyClientLineStartsWith("MAIL")) << r.Of('C').size();
    EXPECT_FALSE(f().Wrapper->IsConnected());
  }
  // The same sender in brackets after a name in quotes goes where it says.
  server.Configure();
  // The angle brackets inside the quoted name are part of the name; only the last bracketed part
  // is the address.
  PluginPrefs->From = "\"Sales <EU>\" <sales@example.com>";
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  EXPECT_TRUE(server.Wait().HasClientLine("MAIL FROM:<sales@example.com>"));
  // And its first item that is an address.
  server.Configure();
  PluginPrefs->From = "Sales, Sales sales@example.com";
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  EXPECT_TRUE(server.Wait().HasClientLine("MAIL FROM:<sales@example.com>"));
}

TEST_F(SendTest, MissingFileFailsBeforeAnythingIsSent) {
  PluginPrefs->Clears2 = "1";
  const std::string gone = File("gone.bin", "x");
  Fn("SMTP-AttachAssign", gone);
  // The file exists when assigned and is deleted before the send, so only the send's own open
  // fails.
  DeleteFileA(gone.c_str());
  EXPECT_EQ("ERROR: Send: Could not open file \"" + gone + "\"", Fn("SMTP-Send"));
  auto r = server.Wait();
  EXPECT_TRUE(r.Of('M').empty());
  EXPECT_FALSE(r.AnyClientLineStartsWith("MAIL"));
  // Clears2 is set, but the failed send clears nothing, and no MAIL was sent.
  EXPECT_FALSE(f().MsgTo->Empty());
  EXPECT_FALSE(f().Wrapper->IsConnected());
}

TEST_F(SendTest, SilentServerTimesOutTheOpening) {
  PluginPrefs->Timeout = 2;
  server.Configure("\"greeting\": \"STALL\"");
  const std::string answer = Fn("SMTP-Connect");
  // The stalled greeting may be reported either way; both answers are accepted, as long as no
  // connection stays open.
  EXPECT_TRUE(answer == "ERROR: Send: 426 Operation aborted." ||
              answer == "ERROR: Send: Could not connect: Connection timed out.")
      << answer;
  EXPECT_FALSE(f().Wrapper->IsConnected());
}

TEST_F(SendTest, SendWaitTracesAsSend) {
  DeleteDebugLog();
  // Mode 2 writes the trace; it is turned off again right after the send so later calls do not add
  // to the log.
  DebugMode = 2;
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-SendWait"));
  DebugMode = 0;
  const auto log = DebugLogLines();
  auto logged = [&](const std::string& text) {
    // Log lines carry a prefix before the text, so each expected text is matched against the end
    // of a line.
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
  // Keeps the window's own handler, to forward every update to it and restore it after the send.
  auto show = w.OnStatus;  // the window's own update
  w.OnStatus = [&](const std::string& text, int percent) {
    // Consecutive repeats of one text are collapsed, so `steps` lists each change of status once.
    if (steps.empty() || steps.back() != text) steps.push_back(text);
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    show(text, percent);
    // After forwarding, the status window must show exactly the text just reported.
    EXPECT_EQ(text, static_cast<clsStatusDialog*>(w.dlgStatus)->strStatusText);
  };
  EXPECT_EQ("Email Sent Successfully.", Fn("SMTP-Send"));
  // Restored before the test ends, since the wrapping lambda refers to the locals `steps` and
  // `show`.
  w.OnStatus = show;
  // The order of status texts for one send on its own connection, from connecting through
  // disconnecting.
  const std::vector<std::string> expected = {"Connecting...",        "Idle.",
                                             "Sending From Address", "Sending Recipient Addresses",
                                             "Sending Message Data", "Sending Header...",
                                             "Sending Text Body...", "Idle.",
                                             "Disconnecting...",     "Idle."};
  EXPECT_EQ(expected, steps);
}

}  // namespace
