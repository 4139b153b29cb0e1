// The client's generated lines and attachments, and the blocking client,
// against the real test server; messages are read back by Python's email.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Md5.h"
#include "smtp_test_support.h"

namespace {

// Every test needs the test server running. Each one gets a fresh client addressed to that server,
// with one recipient and fixed header fields, and then adds attachments or handlers before
// sending.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp stops the test before it runs, and the message tells how to start it with
    // the server.
    ASSERT_TRUE(server.Available()) << "run through tests/smtpd/with_server.py";
    client = std::make_unique<TestClient>();
    client->Host = "127.0.0.1";
    client->Port = server.Port();
    client->FromName = "alice@x.test";
    client->RcptName().Add("bob@x.test");
    client->HdrFrom = "alice@x.test";
    client->HdrTo = "bob@x.test";
    client->HdrSubject = "files";
  }

  // One whole message: Open, then Mail; the record of the session.
  SessionRecord Send(const std::string& settings = std::string()) {
    // The settings string goes to the server before the connection opens. The default empty string
    // gives the server's plain behaviour.
    server.Configure(settings);
    TestClient::Done d = client->Run([&] { client->Open(); });
    EXPECT_EQ(d.error, 0) << client->ErrorMessage();
    d = client->Run([&] { client->Mail(); });
    EXPECT_EQ(d.request, smtpMail);
    EXPECT_EQ(d.error, 0) << client->ErrorMessage();
    // Abort closes the connection without QUIT. Wait then returns the server's record of the whole
    // session.
    client->Abort();
    return server.Wait();
  }

  // The body on the wire: the client lines after the header's empty line.
  static std::vector<std::string> WireBody(const SessionRecord& r) {
    std::vector<std::string> data = r.ClientLinesBetween("DATA", ".");
    // end becomes the index of the first empty line, which closes the header. Example: with DATA
    // lines {"Subject: x", "", "a"}, end is 1 and the body is {"a"}. The min keeps a header with
    // no empty line from reading past the end; it yields an empty body instead.
    size_t end = 0;
    while (end < data.size() && !data[end].empty()) ++end;
    return std::vector<std::string>(data.begin() + static_cast<long>(std::min(end + 1, data.size())),
                                    data.end());
  }

  static std::string Boundary(const SessionRecord& r) {
    std::smatch m;
    // Only a tab-indented header continuation carrying the fixed prefix and ten digits counts.
    // Plain messages have no such line and give an empty string.
    for (const auto& line : r.ClientLinesBetween("DATA", ""))
      if (std::regex_match(line, m, std::regex("\tboundary=\"(= Multipart Boundary [0-9]{10})\"")))
        return m[1];
    return "";
  }

  void Attach(const std::vector<std::string>& paths) {
    TStringList files;
    for (const auto& p : paths) files.Add(p);
    client->SetEMailFiles(&files);
  }

  TestServer server;
  std::unique_ptr<TestClient> client;
};

// Byte i holds (i*37+11) mod 256, so content is repeatable across runs. For example, byte 0 is 11
// and byte 1 is 48. Because 37 is odd, any 256 consecutive bytes hold every byte value.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 37 + 11);
  return s;
}

TEST_F(CliTest, WithoutFilesTheBodyIsMailMessageThenGetData) {
  // Queued lines come before the handler's lines, and a leading dot is doubled on the wire, which
  // gives "..queued dot".
  client->MailMessage().Add("queued one");
  client->MailMessage().Add(".queued dot");
  // The handler is called with lineNum counting from 1 and writes into the buffer it is given.
  // Clearing more on call 3 ends the body after two lines.
  client->OnGetData = [](TObject*, int lineNum, char* line, int, bool& more) {
    if (lineNum <= 2)
      std::strcpy(line, lineNum == 1 ? "handler one" : "handler two");
    else
      more = false;
  };
  SessionRecord r = Send();
  EXPECT_TRUE(r.HasClientLine("Content-Type: text/plain; charset=\"iso-8859-1\""));
  EXPECT_EQ(Boundary(r), "");
  EXPECT_EQ(WireBody(r),
            (std::vector<std::string>{"queued one", "..queued dot", "handler one", "handler two"}));
}

// The whole layout of a message with one attachment, line for line.
TEST_F(CliTest, OneAttachmentMakesAMultipartMessage) {
  // 46 bytes make 16 base64 groups, or 64 characters. These are expected as one 60-character line
  // and one 4-character line.
  const std::string content = Bytes(46);
  const std::string path = TempFile("layout.bin", content);
  Attach({path});
  client->MailMessage().Add("Hello");
  client->OnGetData = [](TObject*, int lineNum, char* line, int, bool& more) {
    if (lineNum == 1)
      std::strcpy(line, "From the handler");
    else
      more = false;
  };
  SessionRecord r = Send();
  const std::string b = Boundary(r);
  ASSERT_NE(b, "");
  EXPECT_TRUE(r.HasClientLine("Content-Type: multipart/mixed;"));
  const std::string name = ExtractFileName(path);
  const std::string encoded = Base64Encode(content);
  EXPECT_EQ(WireBody(r), (std::vector<std::string>{"This is a multipart MIME message.",
                                                   "",
                                                   "--" + b,
                                                   "Content-Type: text/plain; charset=\"iso-8859-1\"",
                                                   "Content-Transfer-Encoding: 7bit",
                                                   "",
                                                   "Hello",
                                                   "From the handler",
                                                   "",
                                                   "--" + b,
                                                   "Content-Type: application/octet-stream;",
                                                   "\tname=\"" + name + "\"",
                                                   "Content-Transfer-Encoding: base64",
                                                   "Content-Disposition: attachment;",
                                                   "\tfilename=\"" + name + "\"",
                                                   "",
                                                   encoded.substr(0, 60),
                                                   encoded.substr(60),
                                                   "",
                                                   "--" + b + "--"}));
  // The server-side reader must find exactly one message, and it must report no defects.
  EXPECT_EQ(r.Of('X'), std::vector<std::string>{"1 defects=0"});
}

struct AttachmentCase {
  const char* name;
  size_t size;
  // These are the expected lengths of the base64 lines, in order.
  std::vector<size_t> lineLengths;
};
// gtest uses this to print the case name instead of raw bytes in failure output.
void PrintTo(const AttachmentCase& c, std::ostream* os) { *os << c.name; }

class Attachment : public CliTest, public ::testing::WithParamInterface<AttachmentCase> {};

TEST_P(Attachment, IsBase64In60CharacterLinesThatDecodeBack) {
  const AttachmentCase& c = GetParam();
  const std::string content = Bytes(c.size);
  const std::string path = TempFile(std::string(c.name) + ".bin", content);
  Attach({path});
  SessionRecord r = Send();
  std::vector<std::string> body = WireBody(r);
  const std::string header = "\tfilename=\"" + ExtractFileName(path) + "\"";
  auto at = std::find(body.begin(), body.end(), header);
  ASSERT_NE(at, body.end());
  // The part header ends with an empty line, so the encoded lines start two places after the
  // filename line.
  ASSERT_EQ(*(at + 1), "");
  // The base64 lines lie between the part header's empty line and the
  // closing empty line and boundary.
  ASSERT_GE(body.end() - at, 4);
  EXPECT_EQ(body.back().substr(0, 2), "--");
  std::vector<size_t> lengths;
  for (auto it = at + 2; it != body.end() - 2; ++it) lengths.push_back(it->size());
  EXPECT_EQ(lengths, c.lineLengths);
  EXPECT_EQ(r.Of('X'), std::vector<std::string>{"1 defects=0"});
  // The reader's record of part 1 must carry the type, the file name and the MD5 of the decoded
  // data, proving the encoding decodes back to the original bytes.
  const std::string part =
      "1 application/octet-stream " + ExtractFileName(path) + " " + GetMD5(content.data(), content.size());
  EXPECT_THAT(r.Of('P'), ::testing::Contains(part));
}

// The worked sizes are as follows. 45 bytes make 15 groups, which is one 60-character line. 46
// bytes make 64 characters, split 60 and 4. 100 bytes make 34 groups, or 136 characters, split 60,
// 60 and 16. An empty file still gives one empty line.
const AttachmentCase kAttachments[] = {
    {"Bytes45GiveOneFullLine", 45, {60}},
    {"Bytes46GiveAFullLineAndAPaddedOne", 46, {60, 4}},
    {"EmptyFileGivesOneEmptyLine", 0, {0}},
    {"Bytes100", 100, {60, 60, 16}},
};
// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Cli, Attachment, ::testing::ValuesIn(kAttachments),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, AttachmentEventsRenameRetypeAndAddHeaders) {
  const std::string first = TempFile("first.dat", "first file");
  const std::string second = TempFile("second.dat", "second file");
  Attach({first, second});
  // The handler is called per attachment, numbered from 0, and may change the name and the type.
  // Only the first attachment is changed here.
  client->OnAttachContentType = [](TObject*, int number, std::string& fileName, std::string& type) {
    if (number == 0) {
      fileName = "renamed.txt";
      type = "text/x-test";
    }
  };
  // Each part's header gets an extra line built from the part number and the name after the
  // content-type handler has run, which is why part 0 shows renamed.txt.
  client->OnAttachHeader = [](TObject*, int number, const std::string& fileName, TStrings* lines) {
    lines->Add("X-Part: " + std::to_string(number) + " " + fileName);
  };
  SessionRecord r = Send();
  EXPECT_TRUE(r.HasClientLine("Content-Type: text/x-test;"));
  EXPECT_TRUE(r.HasClientLine("\tname=\"renamed.txt\""));
  // The disposition keeps the file's own name, even though the type's name parameter was renamed.
  EXPECT_TRUE(r.HasClientLine("\tfilename=\"" + ExtractFileName(first) + "\""));
  EXPECT_TRUE(r.HasClientLine("X-Part: 0 renamed.txt"));
  EXPECT_TRUE(r.HasClientLine("X-Part: 1 " + ExtractFileName(second)));
  EXPECT_EQ(r.Of('X'), std::vector<std::string>{"1 defects=0"});
  // A reader takes the file name from the disposition, so the original one.
  EXPECT_THAT(r.Of('P'),
              ::testing::Contains("1 text/x-test " + ExtractFileName(first) + " " + StrMD5("first file")));
  EXPECT_THAT(r.Of('P'), ::testing::Contains("1 application/octet-stream " + ExtractFileName(second) + " " +
                                             StrMD5("second file")));
}

TEST_F(CliTest, MissingFileIsRefusedWhenAssigned) {
  const std::string first = TempFile("exists.dat", "x");
  const std::string missing = first + ".missing";
  TStringList files;
  // Surrounding spaces are trimmed and the empty entry is dropped. The missing file raises an
  // exception, and only the entries before it stay assigned.
  files.Add("  " + first + "  ");
  files.Add("");
  files.Add(missing);
  try {
    client->SetEMailFiles(&files);
    FAIL() << "nothing raised";
  } catch (const SmtpException& e) {
    EXPECT_EQ(e.Message, "File not found '" + missing + "'");
  }
  ASSERT_EQ(client->EmailFiles().Count(), 1);
  EXPECT_EQ(client->EmailFiles()[0], first);
}

TEST_F(CliTest, LongQueuedLineIsCutTo1023Characters) {
  // A 2000-character line is cut to 1023 characters on the wire, and the following line is sent
  // unchanged.
  client->MailMessage().Add(std::string(2000, 'q'));
  client->MailMessage().Add("after");
  SessionRecord r = Send();
  EXPECT_EQ(WireBody(r), (std::vector<std::string>{std::string(1023, 'q'), "after"}));
}

// Blocking client -----------------------------------------------------------------

TEST_F(CliTest, SyncRequestsRunAWholeSession) {
  // Configuring with no arguments gives the server's plain replies.
  server.Configure();
  client->MailMessage().Add("sent in one go");
  EXPECT_TRUE(client->OpenSync()) << client->ErrorMessage();
  EXPECT_TRUE(client->MailSync()) << client->ErrorMessage();
  EXPECT_TRUE(client->QuitSync()) << client->ErrorMessage();
  SessionRecord r = server.Wait();
  // The record of message 1 holds the envelope sender, the recipient and the size of the data the
  // server received.
  EXPECT_EQ(r.Of('M'),
            std::vector<std::string>{"1 alice@x.test bob@x.test " + std::to_string(r.Message(1).size())});
  EXPECT_NE(r.Message(1).find("sent in one go\r\n"), std::string::npos);
}

TEST_F(CliTest, SyncRequestThatFailsReturnsFalse) {
  // The server answers MAIL with a refusal. The sync call returns false and keeps the reply line
  // as its error message.
  server.Configure(R"("replies": {"MAIL": ["550 5.7.1 not you"]})");
  EXPECT_TRUE(client->OpenSync());
  EXPECT_FALSE(client->MailSync());
  EXPECT_EQ(client->ErrorMessage(), "550 5.7.1 not you");
  EXPECT_TRUE(client->RsetSync());  // the session is still usable
  EXPECT_TRUE(client->QuitSync());
  server.Wait();
}

TEST_F(CliTest, RefusedQuitSyncStillCloses) {
  // A refused QUIT still closes the connection. A second QuitSync has nothing to send, and the
  // server must see QUIT exactly once.
  server.Configure(R"("replies": {"QUIT": ["500 5.5.1 QUIT not accepted"]})");
  ASSERT_TRUE(client->OpenSync());
  EXPECT_FALSE(client->QuitSync());
  EXPECT_EQ(client->ErrorMessage(), "500 5.5.1 QUIT not accepted");
  EXPECT_FALSE(client->Connected());
  EXPECT_TRUE(client->QuitSync());  // nothing left to close
  const auto lines = server.Wait().Of('C');
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "QUIT"), 1);
}

TEST_F(CliTest, OpenSyncTimesOutAgainstASilentServer) {
  // The server sends no greeting, so OpenSync waits out the two-second Timeout. The bounds leave
  // room for tick resolution and a slow machine. Afterwards the client is back in the ready state
  // and disconnected.
  server.Configure(R"("greeting": "STALL")");
  client->Timeout = 2;
  DWORD start = GetTickCount();
  EXPECT_FALSE(client->OpenSync());
  DWORD elapsed = GetTickCount() - start;
  EXPECT_EQ(client->ErrorMessage(), "426 Timeout");
  EXPECT_GE(elapsed, 1900u);
  EXPECT_LT(elapsed, 6000u);
  EXPECT_EQ(client->State(), smtpReady);
  EXPECT_FALSE(client->Connected());
  server.Wait();
}

// Without a connection QuitSync succeeds at once and sends no command.
TEST_F(CliTest, QuitSyncWithoutConnectionReturnsAtOnce) {
  DWORD start = GetTickCount();
  EXPECT_TRUE(client->QuitSync());
  EXPECT_LT(GetTickCount() - start, 1000u);
  EXPECT_TRUE(client->commands.empty());
}

TEST_F(CliTest, SyncOperationThatRaisesReturnsFalse) {
  // Requests that raise an exception, here because there is no connection and later because the
  // recipient list is empty, come back as false rather than as an exception.
  EXPECT_FALSE(client->RsetSync());  // not connected
  client->RcptName().Clear();
  server.Configure();
  ASSERT_TRUE(client->OpenSync());
  EXPECT_FALSE(client->RcptToSync());  // empty list
  EXPECT_TRUE(client->QuitSync());
  server.Wait();
}

}  // namespace
