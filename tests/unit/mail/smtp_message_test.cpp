/*
 * Tests SMTPMessage, which builds the header lines of an outgoing mail and then streams its body
 * in chunks, using a Google Test fixture. The fixture fixes the clock, the time zone and the
 * status callback. It points every list the message reads at a TStringList it owns, and gives each
 * test its own temporary folder for attachment and image files. Each test first calls Header(),
 * which sets the charset, counts lines and runs SmtpProcessHeader to fill lstSendPlan. Only then
 * does it call Body(), which calls SmtpGetData until no more data is reported. Most tests are
 * tables of cases that set fields, rebuild the header and check the header lines, the plan or the
 * body lines; StatusPercent is tested on its own as a static function.
 */
#include "Smtp_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "Quorix_version.h"

namespace {

// Fixture that holds one SMTPMessage whose inputs are all fixture members; each test changes only
// the fields or lists it is about, then calls Header() before Body().
class MessageTest : public ::testing::Test {
 protected:
  // Gives every test the same message: a fixed clock and zone so the Message-ID stamp and Date
  // line are predictable, priority 3, column 80, one To address and one body line, and every other
  // list empty.
  void SetUp() override {
    // Files of this test only, in a folder of its own that TearDown removes.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The random number and the test name keep two runs, or two tests, from sharing a folder.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("quorix-message-" + std::to_string(std::random_device()()) + "-" + info->name());
    std::filesystem::create_directories(folder);
    m.Clock = [] { return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0); };
    // A bias of -60 minutes yields the "+0100" offset that PlainTextHeaderInOrder expects on its
    // Date line.
    m.ZoneBias = [] { return -60; };
    // Each status is kept as "text percent", e.g. "Sending Attachment... 100", for
    // FileBlocksAndStatus to look up.
    m.OnStatus = [this](const std::string& text, int percent) {
      statuses.push_back(text + " " + std::to_string(percent));
    };
    m.strHost = "mail.example.org";
    m.strFrom = "Ann <ann@example.org>";
    m.strSubject = "Hi";
    m.intPriority = 3;
    m.intLineBreak = 80;
    // The message reads every list through a pointer to a fixture member, so a test changes a part
    // either by filling that list or by pointing the field at another list.
    m.lstTo = &to;
    m.lstCC = &cc;
    m.lstBCC = &bcc;
    m.lstTextHeader = &none;
    m.lstTextBody = &body;
    m.lstTextFooter = &none;
    m.lstHTMLHeader = &none;
    m.lstHTMLBody = &none;
    m.lstHTMLFooter = &none;
    // All unused parts share the one empty list none, so adding to it would fill all of them at
    // once.
    m.lstAttachments = &none;
    m.lstHTMLImages = &none;
    m.lstDefaultAttachments = &none;
    m.lstDefaultHTMLImages = &none;
    to.Add("bob@example.org");
    body.Add("Hello");
  }
  // Runs the header and the body as the client would.
  std::vector<std::string> Header() {
    // Both steps run again on every call, so the header built next reflects whatever the test
    // changed since the last call.
    m.SetCharsetName();
    m.CountLines();
    TStringList lines;
    // The seeded line shows that the call replaces the list's contents: PlainTextHeaderInOrder
    // expects exactly nine lines and this one is not among them.
    lines.Add("client's own line");
    m.SmtpProcessHeader(nullptr, &lines);
    return {lines.begin(), lines.end()};
  }
  // Each SmtpGetData call writes one chunk of at most maxLen characters into buf as a C string and
  // sets more; once more comes back false the buffer is not read. A chunk can hold several lines
  // joined by CRLF, which LongFileNamesKeepPartHeaderLinesWithin78 splits apart.
  std::vector<std::string> Body(int maxLen = 1023) {
    std::vector<std::string> out;
    // Room for a 1023-character chunk plus its terminating zero, with space to spare.
    char buf[2048];
    for (;;) {
      bool more = false;
      m.SmtpGetData(nullptr, 0, buf, maxLen, more);
      if (!more) return out;
      out.push_back(buf);
      // Stops after 10000 chunks, so a call that keeps reporting more ends the test instead of
      // looping forever.
      if (out.size() > 10000) return out;
    }
  }
  void TearDown() override {
    // Emptying the plan first releases the files it holds open, so remove_all below finds them no
    // longer in use.
    m.lstSendPlan.clear();  // closes files still open
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string File(const std::string& name, size_t size) {
    // Joined as bytes: a filesystem path would recode an 8-bit name on Windows.
    std::string path = folder.string() + "/" + name;
    // The content is a run of 'q' bytes; only its size matters to the tests, e.g. for the Base64
    // line lengths.
    std::ofstream(path, std::ios::binary) << std::string(size, 'q');
    return path;
  }

  std::filesystem::path folder;
  SMTPMessage m;
  TStringList to, cc, bcc, body, none;
  // Filled by OnStatus in the order the message reports.
  std::vector<std::string> statuses;
};

TEST_F(MessageTest, PlainTextHeaderInOrder) {
  auto h = Header();
  // The rest of the Message-ID varies per run, so the loop below compares whole lines only from
  // index 1.
  std::vector<std::string> expected = {
      "Message-ID: <20240305140709",  // followed by the random number
      "X-Mailer: Quorix - FileMaker Pro Email Plugin (win ver. " QUORIX_VERSION ")",
      "MIME-Version: 1.0",
      "Content-Type: text/plain; charset=\"ISO-8859-1\"; format=flowed",
      "Content-Transfer-Encoding: quoted-printable",
      "Date: Tue, 05 Mar 2024 14:07:09 +0100",
      "To: bob@example.org",
      "From: Ann <ann@example.org>",
      "Subject: Hi",
  };
  // Exactly nine lines: the client's seeded line is gone, and with CC empty and priority 3 neither
  // a CC nor an X-Priority line appears.
  ASSERT_EQ(expected.size(), h.size());
  EXPECT_EQ(0u, h[0].find(expected[0]));
  EXPECT_NE(std::string::npos, h[0].find("@mail.example.org>"));
  for (size_t i = 1; i < h.size(); ++i) EXPECT_EQ(expected[i], h[i]);
  // A text-only message has a one-item plan: the body alone, with no preamble, separators or
  // boundary.
  ASSERT_EQ(1u, m.lstSendPlan.size());
  EXPECT_EQ(kTextBody, m.lstSendPlan[0]->intItemKind);
  EXPECT_EQ(std::vector<std::string>{"Hello"}, Body());
  // Once the body is drained, the transcript's last entry marks it as sent.
  EXPECT_EQ("< *** Sent Email Body", (*m.lstTranscript)[m.lstTranscript->Count() - 1]);
  EXPECT_FALSE(m.blnSuppressTranscript);
}

TEST_F(MessageTest, PriorityMailerAndExtraHeaders) {
  // Each case sets a priority and extra "Name=value" headers, then lists text that must and must
  // not appear. Worked: priority 1 gives "X-Priority: 1 (Highest)", 7 gives no X-Priority line at
  // all, an empty X-Mailer value drops the field, a given X-Mailer replaces the default one, and a
  // repeated name keeps both lines.
  struct Case {
    const char* name;
    int priority;
    std::vector<std::string> extra;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"highest", 1, {}, {"X-Priority: 1 (Highest)"}, {}},
      {"out of range is normal", 7, {}, {}, {"X-Priority"}},
      {"empty mailer suppresses", 3, {"X-Mailer="}, {}, {"X-Mailer"}},
      {"own mailer once", 3, {"X-Mailer=Mine", "X-Tag=a"}, {"X-Mailer: Mine", "X-Tag: a"}, {"Quorix"}},
      {"custom type alone", 3, {"Content-Type=text/x-own"}, {"Content-Type: text/x-own"}, {"charset"}},
      {"empty encoding leaves none", 3, {"Content-Transfer-Encoding="}, {}, {"Content-Transfer-Encoding"}},
      {"duplicate names keep their values", 3, {"X-A=1", "X-A=2"}, {"X-A: 1", "X-A: 2"}, {}},
      {"high bytes encoded", 3, {"X-N=caf\xe9"}, {"X-N: =?ISO-8859-1?B?Y2Fm6Q==?="}, {}},
      {"own MIME version in any case",
       3,
       {"mime-version=1.0 (own)"},
       {"MIME-Version: 1.0 (own)"},
       {"Mime-Version", "mime-version"}},
  };
  for (const auto& c : cases) {
    m.intPriority = c.priority;
    // lstEmailHeaders belongs to the message and keeps its lines across cases, so each case starts
    // from an empty list.
    m.lstEmailHeaders->Clear();
    for (const auto& e : c.extra) m.lstEmailHeaders->Add(e);
    auto h = Header();
    std::string all;
    // Each line is followed by a newline, so find(p + "\n") matches p only at the end of a line.
    for (const auto& l : h) all += l + "\n";
    for (const auto& p : c.present) EXPECT_NE(std::string::npos, all.find(p + "\n")) << c.name << "\n" << all;
    for (const auto& a : c.absent) EXPECT_EQ(std::string::npos, all.find(a)) << c.name << "\n" << all;
  }
  // Building the header leaves intPriority as the last case set it.
  EXPECT_EQ(3, m.intPriority);
}

TEST_F(MessageTest, AddressLines) {
  to.Clear();
  to.Add("a@x.org");
  to.Add("B <b@x.org>");
  to.Add("c@x.org");
  auto h = Header();
  // The first six lines never change here, so index 6 is To: each address after the first goes on
  // its own line indented by four blanks, and every line but the last ends in a comma.
  EXPECT_EQ("To: a@x.org,", h[6]);
  EXPECT_EQ("    B <b@x.org>,", h[7]);
  EXPECT_EQ("    c@x.org", h[8]);

  to.Clear();
  bcc.Add("hidden@x.org");
  h = Header();
  // With To empty and a BCC address, To names the empty group; From still sits at index 7 below
  // while BCC holds an address, so BCC adds no header line.
  EXPECT_EQ("To: undisclosed recipients:;", h[6]);

  m.strFrom = "J\xfcrg <j@x.org>";
  h = Header();
  // Only the 8-bit display name becomes a Base64 word in ISO-8859-1; the bracketed address stays
  // as typed.
  EXPECT_EQ("From: =?ISO-8859-1?B?SvxyZw==?= <j@x.org>", h[7]);
}

// Every address field gives a reader the name as typed: a name that needs
// encoding loses the quotes that protected its comma; ASCII stays as typed.
// The user's own lines are address lists when their name is an address
// field's, unstructured text otherwise.
TEST_F(MessageTest, NamesThatNeedEncodingLoseTheirQuotes) {
  const std::string muller = "=?ISO-8859-1?B?TfxsbGVyLCBK/HJnZW4=?=";  // Müller, Jürgen
  // Each case puts the same entry in To and in CC and may add one user header; present lists whole
  // unfolded lines that must appear.
  struct Case {
    const char* name;
    std::string from, to, extra;
    std::vector<std::string> present;
  } cases[] = {
      {"sender and recipient",
       "\"M\xfcller, J\xfcrgen\" <j@x.org>",
       "\"M\xfcller, J\xfcrgen\" <k@x.org> (B\xfcro)",
       "",
       {"From: " + muller + " <j@x.org>", "To: " + muller + " <k@x.org> (=?ISO-8859-1?B?Qvxybw==?=)"}},
      {"ASCII as typed",
       "\"Smith, Jo\" <j@x.org>",
       "\"Smith, Jo\" <k@x.org> (Sales)",
       "Reply-To=\"Smith, Jo\" <j@x.org>,b@x.org",
       {"From: \"Smith, Jo\" <j@x.org>", "To: \"Smith, Jo\" <k@x.org> (Sales)",
        "Reply-To: \"Smith, Jo\" <j@x.org>,b@x.org"}},
      {"a list of the user's own",
       "Ann <ann@example.org>",
       "bob@example.org",
       "reply-to=\"M\xfcller, J\xfcrgen\" <j@x.org>, \"Smith, Jo\" <s@x.org>,b@x.org (K\xf6ln)",
       {"reply-to: " + muller + " <j@x.org>, \"Smith, Jo\" <s@x.org>,<b@x.org> (=?ISO-8859-1?B?S/Zsbg==?=)"}},
      {"other fields stay text",
       "Ann <ann@example.org>",
       "bob@example.org",
       "X-Note=\"M\xfcller, J\xfcrgen\" <j@x.org>",
       {"X-Note: " + m.EncodeHeaderText("\"M\xfcller, J\xfcrgen\" <j@x.org>")}},
      // The address is the one in brackets outside the quotes, whatever they hold.
      {"angle brackets inside the quotes",
       "\"Vertrieb <Nord> M\xfcller\" <hans@example.de>",
       "\"Jo <jo@old.example> J\xfcrg\" <jo@new.example> (a>b \xfc)",
       "",
       {"From: " + EncodeHeaderText("Vertrieb <Nord> M\xfcller", 0) + " <hans@example.de>",
        "To: " + EncodeHeaderText("Jo <jo@old.example> J\xfcrg", 0) + " <jo@new.example> (" +
            EncodeHeaderText("a>b \xfc", 0) + ")"}},
      {"a group of the user's own",
       "Ann <ann@example.org>",
       "bob@example.org",
       "Reply-To=Vertrieb S\xfc"
       "d: \"M\xfc; Jo\" <m@x.org>; b@x.org",
       {"Reply-To: " +
        EncodeHeaderText("Vertrieb S\xfc"
                         "d",
                         0) +
        " : " + EncodeHeaderText("M\xfc; Jo", 0) + " <m@x.org>;, b@x.org"}},
  };
  for (const auto& c : cases) {
    m.strFrom = c.from;
    to.Clear();
    to.Add(c.to);
    cc.Clear();
    cc.Add(c.to);
    m.lstEmailHeaders->Clear();
    // Added as one "Name=value" line; an empty extra adds nothing.
    if (!c.extra.empty()) m.lstEmailHeaders->Add(c.extra);
    std::string all;  // unfolded
    // A line that begins with a blank continues the field before it, so it is appended without a
    // newline and a folded field reads as one line.
    for (const auto& l : Header()) all += (l[0] == ' ' ? "" : "\n") + l;
    all += "\n";
    // Framed by newlines on both sides, so only a whole line matches.
    for (const auto& p : c.present) EXPECT_NE(std::string::npos, all.find("\n" + p + "\n")) << c.name << all;
    // toAt and ccAt point at the newline, so +5 skips "\nTo: " or "\nCC: "; the two values must
    // match character for character.
    const size_t toAt = all.find("\nTo: "), ccAt = all.find("\nCC: ");
    ASSERT_NE(std::string::npos, ccAt);
    EXPECT_EQ(all.substr(toAt + 5, all.find('\n', toAt + 1) - toAt - 5),
              all.substr(ccAt + 5, all.find('\n', ccAt + 1) - ccAt - 5))
        << c.name;
  }
}

// An address line with encoded words keeps within 76 characters however
// long its name or comment and whatever blanks stand around it.
TEST_F(MessageTest, AddressLinesWithEncodedWordsKeepWithin76) {
  // Every 8-bit name and comment length from 1 to 90 characters, plus four cases with 70 blanks or
  // TABs around a name or inside a comment.
  std::vector<std::pair<std::string, std::string>> cases;  // name, To entry
  for (size_t n = 1; n <= 90; ++n) {
    const std::string text(n, '\xfc');
    cases.push_back({"a comment of " + std::to_string(n), "<a@x.org> (" + text + ")"});
    cases.push_back({"a name of " + std::to_string(n), "\"" + text + "\" <a@x.org>"});
  }
  cases.push_back({"blanks after a name", "\"M\xfcller" + std::string(70, ' ') + "\" <a@x.org>"});
  cases.push_back({"TABs after a name", "\"M\xfcller" + std::string(70, '\t') + "\" <a@x.org>"});
  cases.push_back({"TABs before a comment", "Jo" + std::string(70, '\t') + "(K\xf6ln) <a@x.org>"});
  cases.push_back({"blanks in a comment", "<a@x.org> (K\xf6ln" + std::string(70, ' ') + "West)"});
  for (const auto& c : cases) {
    to.Clear();
    to.Add(c.second);
    to.Add(c.second);  // the first line ends in ","
    cc.Clear();
    cc.Add(c.second);
    // The same entry as sender, so the From line is held to the limit too.
    m.strFrom = c.second;
    // Every header line, folded ones included, must stay within 76 characters.
    for (const auto& l : Header()) EXPECT_LE(l.size(), 76u) << c.first << ": " << l;
  }
}

// The identifiers' domain: the server's name when it is fully qualified,
// else the sender's domain, else the greeting's name.
TEST_F(MessageTest, IdentifiersNameAQualifiedDomain) {
  // An image among the parts gives the message a Content-ID suffix, whose domain is checked
  // alongside the Message-ID's.
  TStringList images;
  images.Add(File("logo.gif", 10));
  m.lstHTMLImages = &images;
  // Worked: a dotted host name is used as is. An IP address or a dotless host falls back to the
  // sender's domain, kept in its case, and a host ending in a dot or holding an underscore is
  // passed over too. With no usable sender domain (none, localhost, a bracketed literal or an
  // 8-bit name), the greeting name is used, even a dotless one such as "pc".
  struct Case {
    const char *host, *from, *helo, *domain;
  } cases[] = {
      {"mail.example.org", "Ann <ann@example.net>", "pc.example.com", "mail.example.org"},
      {"192.168.1.10", "Ann <ann@example.net> (Sales)", "pc.example.com", "example.net"},
      {"mailhost", "ann@example.net", "pc.example.com", "example.net"},
      {"mail.example.org.", "<ann@Sub.Example.NET>", "pc.example.com", "Sub.Example.NET"},
      {"192.168.1.10", "postmaster", "[127.0.0.1]", "[127.0.0.1]"},
      {"mailhost", "ann@localhost", "pc.example.com", "pc.example.com"},
      {"192.168.1.10", "ann@[10.0.0.1]", "pc", "pc"},
      {"mail_host", "ann@caf\xe9.example", "[127.0.0.1]", "[127.0.0.1]"},
  };
  for (const auto& c : cases) {
    m.strHost = c.host;
    m.strFrom = c.from;
    m.strHeloName = c.helo;
    const auto h = Header();
    const std::string tail = std::string("@") + c.domain;
    // The Message-ID ends in "@" + domain + ">"; the suffix ends in "@" + domain, without the
    // bracket.
    EXPECT_EQ(tail + ">", h[0].substr(h[0].size() - tail.size() - 1)) << c.host << " " << c.from;
    EXPECT_EQ(tail, m.strContentIdSuffix.substr(m.strContentIdSuffix.size() - tail.size()))
        << c.host << " " << c.from;
  }
}

// A header line stays as it is within the limits; past them it folds into
// continuation lines right after it, nothing in between.
TEST_F(MessageTest, LongHeaderLinesFold) {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  // A zero line count means more than one line, and widest bounds every header line. Worked: a
  // 300-character subject stays on one line within 998; 180 words fold at blanks within 78; a
  // blankless run of 1209 characters and 8-bit text fold within 76.
  struct Case {
    const char* name;
    std::string subject, from;
    size_t subjectLines, fromLines, widest;  // widest at most
  } cases[] = {
      {"300 characters stay one line", std::string(300, 'a'), "Ann <ann@example.org>", 1, 1, 998},
      {"a long subject folds at its blanks", words + words + words, "Ann <ann@example.org>", 0, 1, 78},
      {"a run of 1209 characters", std::string(1209, 's'), "Ann <ann@example.org>", 0, 1, 76},
      {"an 8-bit subject and sender name", std::string(100, '\xe9'),
       std::string(60, '\xfc') + " <j@example.org>", 0, 0, 76},
  };
  for (const auto& c : cases) {
    m.strSubject = c.subject;
    m.strFrom = c.from;
    const auto h = Header();
    size_t subject = 0, from = 0;
    for (size_t i = 0; i < h.size(); ++i) {
      EXPECT_LE(h[i].size(), c.widest) << c.name << ": " << h[i];
      // Finds which of the two fields this line starts, if either, and counts it plus the
      // continuation lines after it, each beginning with a blank.
      size_t* count = h[i].find("Subject: ") == 0 ? &subject : h[i].find("From: ") == 0 ? &from : nullptr;
      if (!count) continue;
      for (*count = 1; i + *count < h.size() && h[i + *count][0] == ' ';) ++*count;
    }
    if (c.subjectLines) {
      EXPECT_EQ(c.subjectLines, subject) << c.name;
    } else {
      EXPECT_GT(subject, 1u) << c.name;
    }
    if (c.fromLines) {
      EXPECT_EQ(c.fromLines, from) << c.name;
    } else {
      EXPECT_GT(from, 1u) << c.name;
    }
  }
}

TEST_F(MessageTest, LineCuttingAtColumn80) {
  body.Clear();
  std::string words;
  // Each word is followed by an 8-bit letter, so the part goes quoted-printable and cut lines end
  // in the "=" soft break.
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " \xe9 ";
  // Trailing blanks, then a second line made only of blanks.
  body.Add(words + "   ");
  body.Add("   ");
  Header();
  auto lines = Body();
  ASSERT_GE(lines.size(), 3u);
  // All lines but the last two are cut pieces, at most 78 characters and ending in "="; the
  // next-to-last line ends the first paragraph without a soft break.
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 78u) << lines[i];
    EXPECT_EQ('=', lines[i].back()) << lines[i];
  }
  EXPECT_NE('=', lines[lines.size() - 2].back());
  EXPECT_EQ("", lines.back());  // blanks only: one empty line

  // Plain ASCII without the flag goes 7bit, cut after blanks (flowed).
  m.blnQuotedPrintable = false;
  body.Clear();
  words.clear();
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + " e ";
  body.Add(words);
  Header();
  lines = Body();
  // In 7bit each cut line ends in the blank after which it was cut, so a flowed reader joins it to
  // the next line.
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(' ', lines[i].back());
  for (const auto& l : lines) EXPECT_LE(l.size(), 78u);
  // Header() is called again only to read index 4; it rebuilds the header from the same fields.
  EXPECT_EQ("Content-Transfer-Encoding: 7bit", Header()[4]);
}

// Flowed readers take one blank off a line that begins with one, read ">"
// as a quote and may see "From " munged: such lines get a blank in front.
// They take a line "-- " for a signature separator and break the paragraph
// there, so no cut may leave one.
TEST_F(MessageTest, FlowedLinesAreSpaceStuffed) {
  // Each case sets the encoding, the conversion type and the column, and lists the lines the body
  // must send. Worked: 76 x's and three blanks before "next" give a 78-character line ending in
  // two of the blanks, then the third blank plus "next", stuffed to two blanks. "-- " followed by
  // a 100-character word stays one line, so no line reads "-- " alone, and at column 7 "--____" is
  // cut between the dashes.
  struct Case {
    const char* name;
    bool quotedPrintable;
    int charConvType;
    std::string line;
    std::vector<std::string> sent;
    int lineBreak = 80;
  } cases[] = {
      {"a leading blank, 7bit", false, 0, " indented", {"  indented"}},
      {"a leading blank, quoted-printable", true, 0, " caf\xe9", {"  caf=E9"}},
      {"a quote sign", false, 0, ">not a quote", {" >not a quote"}},
      {"From and a blank", true, 0, "From here on", {" From here on"}},
      {"From inside a word stays", false, 0, "Fromage", {"Fromage"}},
      {"a cut line that begins with a blank",
       false,
       0,
       std::string(76, 'x') + "   next",
       {std::string(76, 'x') + "  ", "  next"}},
      {"a stuffed long word keeps its blank",
       false,
       0,
       " " + std::string(100, 'w'),
       {"  ", std::string(100, 'w')}},
      {"ISO-2022-JP", false, 2, " \x82\xa0", {"  \x1b$B\x24\x22\x1b(B"}},
      {"a long word after the dashes",
       false,
       0,
       "-- " + std::string(100, 'w'),
       {"-- " + std::string(100, 'w')}},
      {"a long word after the dashes and more",
       false,
       0,
       "-- " + std::string(100, 'w') + " more",
       {"-- " + std::string(100, 'w') + " ", "more"}},
      {"dashes cut in ISO-2022-JP at a narrow column", false, 2, "--____", {"- ", "-_ ", "__ ", "_"}, 7},
  };
  for (const auto& c : cases) {
    const int type = c.charConvType;
    // Type 2 is the one these cases and the Japanese tests pair with ISO-2022-JP; 0 is the default
    // used here.
    m.CharConvType = [type] { return type; };
    m.blnQuotedPrintable = c.quotedPrintable;
    m.intLineBreak = c.lineBreak;
    body.Clear();
    body.Add(c.line);
    Header();
    EXPECT_EQ(c.sent, Body()) << c.name;
  }
  // Restores the fixture's column after the narrow last case.
  m.intLineBreak = 80;
  // Not flowed: the HTML part, and a text part of the user's own type.
  body.Clear();
  body.Add(" x");
  // A user Content-Type of text/plain carries no format=flowed, so the leading blank goes out
  // unstuffed; the header stays in place for the HTML check below.
  m.lstEmailHeaders->Add("Content-Type=text/plain");
  Header();
  EXPECT_EQ(std::vector<std::string>{" x"}, Body());
  TStringList html;
  html.Add(" <p>");
  // HTML alone: its line also goes out with the leading blank unchanged.
  m.lstTextBody = &none;
  m.lstHTMLBody = &html;
  Header();
  EXPECT_EQ(std::vector<std::string>{" <p>"}, Body());
}

// The transfer encoding follows the text that goes out, not only the flag.
TEST_F(MessageTest, EncodingFollowsTheText) {
  // Each case clears the flag, so the encoding follows the text alone. Worked: plain ASCII stays
  // 7bit, any 8-bit letter forces quoted-printable, and a single word of 997 characters goes
  // quoted-printable while one of 996 still fits 7bit.
  struct Case {
    const char* name;
    std::string line;
    const char* encoding;
  } cases[] = {
      {"ascii stays 7bit", "plain words", "7bit"},
      {"8-bit text without the flag", "Gr\xfc\xdf", "quoted-printable"},
      {"a word no cut brings under 998", std::string(997, 'w'), "quoted-printable"},
      {"a long word that still fits", std::string(996, 'w'), "7bit"},
  };
  for (const auto& c : cases) {
    m.blnQuotedPrintable = false;
    body.Clear();
    body.Add(c.line);
    EXPECT_EQ(std::string("Content-Transfer-Encoding: ") + c.encoding, Header()[4]) << c.name;
    // Whatever the encoding, no body line passes 998 characters.
    for (const auto& l : Body()) EXPECT_LE(l.size(), 998u) << c.name;
  }
}

// A word after a flowed "-- " goes on its line, so that no reader takes the
// line for a signature separator: where that line would pass 998 characters,
// the part goes out quoted-printable instead of 7bit.
TEST_F(MessageTest, SignatureDashesKeepLinesWithinTheLimit) {
  const std::string dashes = "-- ";
  auto word = [](size_t n) { return std::string(n, 'w'); };
  // Case names give the length of the line that would carry the dashes, the word and one blank.
  // Worked: 3 + 994 + 1 = 998 fits, so 7bit; 3 + 995 + 1 = 999 does not, so quoted-printable. With
  // the word at the end there is no blank: 3 + 995 = 998 fits, 3 + 996 = 999 does not.
  struct Case {
    const char* name;
    std::string line;
    const char* encoding;
    int lineBreak = 80;
  } cases[] = {
      {"993 and more: 997 characters", dashes + word(993) + " more", "7bit"},
      {"994 and more: 998 characters", dashes + word(994) + " more", "7bit"},
      {"995 and more: 999 characters", dashes + word(995) + " more", "quoted-printable"},
      {"996 and more: 1000 characters", dashes + word(996) + " more", "quoted-printable"},
      {"995 at the end: 998 characters", dashes + word(995), "7bit"},
      {"996 at the end: 999 characters", dashes + word(996), "quoted-printable"},
      {"997 at the end", dashes + word(997), "quoted-printable"},
      {"the dashes begin a cut line", std::string(77, 'a') + " " + dashes + word(995) + " more",
       "quoted-printable"},
      {"the dashes end a cut line", "aaa " + dashes + word(995) + " more", "7bit"},
      {"995 and more at column 997", dashes + word(995) + " more", "quoted-printable", 997},
      {"994 and more at column 997", dashes + word(994) + " more", "7bit", 997},
  };
  for (const auto& c : cases) {
    m.blnQuotedPrintable = false;
    m.intLineBreak = c.lineBreak;
    body.Clear();
    body.Add(c.line);
    const std::string encoding = Header()[4];
    EXPECT_EQ(std::string("Content-Transfer-Encoding: ") + c.encoding, encoding) << c.name;
    const bool quoted = encoding == "Content-Transfer-Encoding: quoted-printable";
    const auto lines = Body();
    std::string read;  // soft breaks taken off, cut lines joined
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), 998u) << c.name;
      // In 7bit every cut line keeps its trailing blank, so plain concatenation restores the
      // input; in quoted-printable every line but the last loses its soft-break "=".
      const bool soft = quoted && i + 1 < lines.size();
      read += soft ? lines[i].substr(0, lines[i].size() - 1) : lines[i];
    }
    // Either way the sent text reads back as the exact input line.
    EXPECT_EQ(c.line, read) << c.name;
  }
}

// The label is decided over all lines of a part: one letter that only the
// Windows code page has keeps the whole part in it, wherever it stands.
TEST_F(MessageTest, CharsetLabelCoversEveryLine) {
  // Worked: with type 0, the byte the cases name a euro sign gives windows-1252 whether it comes
  // before or after an ISO-8859-1 letter; with type 1 the same holds between windows-1250 and
  // ISO-8859-2.
  struct Case {
    const char* name;
    int charConvType;
    std::vector<std::string> lines;
    const char* label;
  } cases[] = {
      {"euro sign first, e acute after", 0, {"5 \x80", "caf\xe9"}, "windows-1252"},
      {"e acute first, euro sign after", 0, {"caf\xe9", "5 \x80"}, "windows-1252"},
      {"Latin-1 letters on every line", 0, {"caf\xe9", "na\xefve"}, "ISO-8859-1"},
      {"euro sign after a Czech letter", 1, {"\x8akoda", "5 \x80"}, "windows-1250"},
      {"Czech letters on every line", 1, {"\x8akoda", "\x9e\xe1k"}, "ISO-8859-2"},
  };
  for (const auto& c : cases) {
    // Captures the case by reference; it is used only within this iteration's Header().
    m.CharConvType = [&c] { return c.charConvType; };
    body.Clear();
    for (const auto& line : c.lines) body.Add(line);
    EXPECT_EQ(std::string("Content-Type: text/plain; charset=\"") + c.label + "\"; format=flowed",
              Header()[3])
        << c.name;
  }
}

TEST_F(MessageTest, HtmlCutNeverSplitsAnEscape) {
  body.Clear();
  TStringList html;
  // The 76 a's put the first escape at the edge: 76 + 3 already passes 78, so the cut must fall
  // before "=E9", not inside it.
  html.Add(std::string(76, 'a') + "\xe9\xe9\xe9" + std::string(100, 'b'));
  m.lstHTMLBody = &html;
  Header();
  EXPECT_EQ("Content-Type: text/html; charset=\"ISO-8859-1\"", "Content-Type: " + Header()[3].substr(14));
  auto lines = Body();
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LE(l.size(), 78u);
    // A line ending in "=" is a soft break, so the "=" is dropped before joining; rejoined, every
    // escape must be whole.
    joined += l.back() == '=' ? l.substr(0, l.size() - 1) : l;
  }
  EXPECT_EQ(std::string(76, 'a') + "=E9=E9=E9" + std::string(100, 'b'), joined);
}

// The suffix goes right after the image's number, whatever ends the
// reference: either quote, a blank, the tag's end or the line's end.
TEST_F(MessageTest, ImageReferencesGetTheSuffix) {
  struct Case {
    const char* name;
    // Double or single quotes, a blank, the tag's end, the line's end and a mixed-case "CID:" all
    // get the suffix right after the number, while "cid" outside a reference gets none. In
    // quoted-printable each "=" of the HTML goes out as "=3D".
    std::string html, sent;  // "#" in `sent` stands for the suffix
  } cases[] = {
      {"double quote, blank, line end, mixed case", "<img src=\"cid:part1\"> <img src=CID:Part2 x> cid:part3",
       "<img src=3D\"cid:part1#\"> <img src=3DCID:Part2# x> cid:part3#"},
      {"single quote", "<img src='cid:part1'>", "<img src=3D'cid:part1#'>"},
      {"unquoted, at the tag end", "<img src=cid:part1>", "<img src=3Dcid:part1#>"},
      {"two in single quotes", "<img src='cid:part1'><img src='CID:Part2'>",
       "<img src=3D'cid:part1#'><img src=3D'CID:Part2#'>"},
      {"no reference", "<p class='x'>cid</p>", "<p class=3D'x'>cid</p>"},
  };
  TStringList html, images;
  for (const auto& c : cases) html.Add(c.html);
  images.Add(File("pic.GIF", 10));
  m.lstHTMLBody = &html;
  m.lstHTMLImages = &images;
  body.Clear();
  Header();
  // Set by the header step because an image is attached; an empty suffix would make the checks
  // below meaningless.
  const std::string s = m.strContentIdSuffix;
  ASSERT_FALSE(s.empty());
  // The lines joined at their soft breaks: each HTML line comes back whole,
  // nothing before or after a reference.
  std::string all = "\n";
  // Lines ending in "=" are soft breaks and are joined with the next one; any other line ends an
  // HTML line and gets a newline.
  for (const auto& l : Body()) all += !l.empty() && l.back() == '=' ? l.substr(0, l.size() - 1) : l + "\n";
  for (const auto& c : cases) {
    std::string sent = c.sent;
    // Puts the real suffix wherever the expected line has "#".
    for (size_t at; (at = sent.find('#')) != std::string::npos;) sent.replace(at, 1, s);
    EXPECT_NE(std::string::npos, all.find("\n" + sent + "\n")) << c.name << "\n" << all;
  }
  // The image part is typed from its upper-case ".GIF" extension, and its Content-ID is the first
  // reference's name plus the suffix.
  EXPECT_NE(std::string::npos, all.find("\nContent-Type: image/gif\n")) << all;
  EXPECT_NE(std::string::npos, all.find("\nContent-ID: <part1" + s + ">\n")) << all;
}

TEST_F(MessageTest, FileBlocksAndStatus) {
  // Base64 lines of 60 characters carry 45 bytes each. Worked: 100 bytes give 45, 45 and 10, the
  // last as 16 characters (four per three bytes, padded); 90 bytes fill two lines and leave an
  // empty one; an empty file gives only the empty line.
  struct Case {
    size_t size;
    std::vector<size_t> lengths;
  } cases[] = {{100, {60, 60, 16}}, {90, {60, 60, 0}}, {0, {0}}};
  for (const auto& c : cases) {
    TStringList files;
    files.Add(File("f" + std::to_string(c.size) + ".bin", c.size));
    m.lstAttachments = &files;
    Header();
    auto lines = Body();
    // Base64 lines follow the disposition line, which ends the part header.
    size_t start = 0;
    while (start < lines.size() && lines[start].find("Content-Disposition: attachment;") != 0) ++start;
    ASSERT_LT(start + c.lengths.size(), lines.size());
    for (size_t i = 0; i < c.lengths.size(); ++i)
      EXPECT_EQ(c.lengths[i], lines[start + 1 + i].size()) << c.size;
    // The boundary follows right after the listed lines.
    EXPECT_EQ(0u, lines[start + 1 + c.lengths.size()].find("--= Multipart Boundary ")) << c.size;
  }
  // Sending an attachment reports 100 percent at least once across the cases.
  EXPECT_NE(statuses.end(), std::find(statuses.begin(), statuses.end(), "Sending Attachment... 100"));
}

TEST_F(MessageTest, MissingAttachmentRaisesAndKeepsItem) {
  TStringList files;
  // The path lies in the test's folder, but no file is ever made for it.
  files.Add((folder / "no such file.bin").string());
  m.lstAttachments = &files;
  Header();
  char buf[1100];
  bool more = true;
  // Up to 100 calls drain toward the attachment; reading the nonexistent file throws Exception.
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) m.SmtpGetData(nullptr, 0, buf, 1023, more);
      },
      Exception);
  // After the throw the send plan still holds its items.
  EXPECT_FALSE(m.lstSendPlan.empty());
}

TEST_F(MessageTest, ImagePartsAreTypedByTheirExtension) {
  // Extensions match in any case; anything else, e.g. ".svg", a bare "png" with no dot, ".png.txt"
  // or ".pngx", is typed image/jpeg.
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {
      {"a.gif", "image/gif"},   {"b.GIF", "image/gif"},      {"c.jpg", "image/jpeg"},
      {"d.JPEG", "image/jpeg"}, {"e.jpe", "image/jpeg"},     {"f.png", "image/png"},
      {"g.Png", "image/png"},   {"h.bmp", "image/bmp"},      {"i.tif", "image/tiff"},
      {"j.TIFF", "image/tiff"}, {"k.webp", "image/webp"},    {"l.svg", "image/jpeg"},
      {"png", "image/jpeg"},    {"m.png.txt", "image/jpeg"}, {"n.pngx", "image/jpeg"},
  };
  TStringList html, images;
  html.Add("<p>x</p>");
  std::vector<std::string> want;
  for (const auto& c : cases) {
    images.Add(File(c.file, 3));
    want.push_back(std::string("Content-Type: ") + c.type);
  }
  m.lstHTMLBody = &html;
  m.lstHTMLImages = &images;
  Header();
  std::vector<std::string> types;
  for (const auto& l : Body())
    if (l.compare(0, 20, "Content-Type: image/") == 0) types.push_back(l);
  // Image parts come out in the order the files were listed.
  EXPECT_EQ(want, types);
}

TEST_F(MessageTest, LongFileNamesKeepPartHeaderLinesWithin78) {
  // type and disposition give the exact lines when they are not empty; typeWidest loosens the
  // limit for the Content-Type field alone, as for a long blankless ASCII name kept whole.
  struct Case {
    const char* name;
    std::string file;
    int charConvType;
    std::vector<std::string> type, disposition;  // exactly, when given
    size_t typeWidest = 78;
  } cases[] = {
      {"a short ASCII name as it always went",
       "Report 2024.pdf",
       0,
       {"Content-Type: application/octet-stream;", "    name=\"Report 2024.pdf\""},
       {"Content-Disposition: attachment;", "    filename=\"Report 2024.pdf\""}},
      {"a short 8-bit name on one line",
       "R\xe9sum\xe9.txt",
       0,
       {"Content-Type: application/octet-stream;", "    name=\"=?ISO-8859-1?B?UulzdW3pLnR4dA==?=\""},
       {"Content-Disposition: attachment;", "    filename*=ISO-8859-1''R%E9sum%E9.txt"}},
      {"a long 8-bit name",
       "Angebot f\xfcr die Gartenm\xf6"
       "bel der Familie M\xfcller \x96 St\xfchle, Tische und Sonnenschirme 2024.txt",
       0,
       {},
       {}},
      {"a long ASCII name with blanks",
       "Quarterly report of the northern region sales department, final version 2024.pdf",
       0,
       {},
       {}},
      // 79 characters on one line: one too many.
      {"an ASCII name of 68 characters with blanks",
       "Minutes of the board meeting for the northern region, March 2024.pdf",
       0,
       {},
       {}},
      // Readers that know no RFC 2231 find the name here alone: it stays whole.
      {"a long ASCII name without blanks",
       "Minutes_of_the_board_meeting_for_the_northern_sales_region_March_2024_final.pdf",
       0,
       {"Content-Type: application/octet-stream;",
        "    name=\"Minutes_of_the_board_meeting_for_the_northern_sales_region_March_2024_final.pdf\""},
       {},
       90},
      {"a long Japanese name",
       "\x93\xfa\x96{\x8c\xea\x82\xcc\x83t\x83@\x83"
       "C\x83\x8b\x96\xbc\x82\xcd\x8b\xf3\x94\x92\x82\xf0\x8eg\x82\xed\x82\xb8\x82\xc9\x8f\x91\x82\xa9\x82"
       "\xea\x82"
       "\xe9\x82\xcc\x82\xc5\x92\xb7\x82\xad\x82\xc8\x82\xe8\x82\xdc\x82\xb7.txt",
       2,
       {},
       {}},
  };
  TStringList html, images, files;
  html.Add("<p>x</p>");
  m.lstHTMLBody = &html;
  m.lstHTMLImages = &images;
  m.lstAttachments = &files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Type 2 makes the last case's name, given as Shift_JIS bytes, go out as ISO-2022-JP; the
    // other cases use 0.
    m.CharConvType = [&c] { return c.charConvType; };
    images.Clear();
    // The same file goes in both as an inline image and as an attachment, so each case yields two
    // dispositions.
    images.Add(File(c.file, 3));
    files.Clear();
    files.Add(File(c.file, 3));
    Header();
    // A part header field runs from its name to the next field or the empty line.
    std::vector<std::vector<std::string>> fields;
    // A chunk may carry several lines joined by CRLF; each is split out, and a line beginning with
    // a blank is added to the field before it.
    for (const auto& handedOut : Body()) {
      std::vector<std::string> lines;
      for (size_t start = 0, end;; start = end + 2) {
        end = handedOut.find("\r\n", start);
        lines.push_back(handedOut.substr(start, end - start));
        if (end == std::string::npos) break;
      }
      for (const auto& l : lines) {
        if (l.empty()) continue;
        if (l[0] == ' ' && !fields.empty())
          fields.back().push_back(l);
        else
          fields.push_back({l});
      }
    }
    std::vector<std::string> type;
    std::vector<std::vector<std::string>> dispositions;
    for (const auto& f : fields) {
      if (f[0].compare(0, 21, "Content-Disposition: ") == 0) dispositions.push_back(f);
      if (f[0] == "Content-Type: application/octet-stream;") type = f;
      // Only part header fields are held to 78 (or to typeWidest for the Content-Type field); body
      // lines are skipped.
      if (f[0].compare(0, 8, "Content-") != 0) continue;
      for (const auto& l : f) {
        EXPECT_LE(l.size(), f == type ? c.typeWidest : 78u) << l;
      }
    }
    // The image part comes first as inline, then the attachment.
    ASSERT_EQ(2u, dispositions.size());
    if (!c.type.empty()) {
      EXPECT_EQ(c.type, type);
    }
    if (!c.disposition.empty()) {
      EXPECT_EQ(c.disposition, dispositions[1]);
    }
    // The image's disposition carries the same name lines.
    std::vector<std::string> inlineLines = dispositions[1];
    inlineLines[0] = "Content-Disposition: inline;";
    EXPECT_EQ(inlineLines, dispositions[0]);
    if (c.type.empty()) {
      EXPECT_GT(type.size(), 2u) << "a long name is folded";
    }
    if (c.disposition.empty()) {
      EXPECT_GT(dispositions[1].size(), 2u) << "a long name is continued";
    }
    // Unfolded, the name parameter holds encoded words of the whole name,
    // one blank between two.
    std::string unfolded;
    for (const auto& l : type) unfolded += l;
    // Continuation lines keep their four leading blanks, so the unfolded field has them between
    // ";" and "name=\"".
    const std::string lead = "Content-Type: application/octet-stream;    name=\"";
    ASSERT_EQ(0u, unfolded.find(lead)) << unfolded;
    ASSERT_EQ('"', unfolded.back()) << unfolded;
    const std::string value = unfolded.substr(lead.size(), unfolded.size() - lead.size() - 1);
    // A value that is not an encoded word must be the file name as given.
    if (value.compare(0, 2, "=?") != 0) {
      EXPECT_EQ(c.file, value);
      continue;
    }
    std::string bytes;
    for (size_t pos = 0; pos < value.size();) {
      // Each word reads "=?charset?B?payload?=" and words are separated by exactly one blank; each
      // payload is decoded with Base64Decode and the bytes are appended.
      const size_t b = value.find("?B?", pos), end = value.find("?=", b);
      ASSERT_NE(std::string::npos, end) << value;
      bytes += Base64Decode(value.substr(b + 3, end - b - 3));
      pos = end + 2;
      if (pos < value.size()) {
        ASSERT_EQ(' ', value[pos]) << value;
        ++pos;
      }
    }
    // Each ISO-2022-JP word closes its two-byte run: joined, the runs meet.
    for (size_t at; (at = bytes.find("\x1b(B\x1b$B")) != std::string::npos;) bytes.erase(at, 6);
    // The decoded bytes must be the name itself or, for type 2, its conversion by SJIStoJIS.
    EXPECT_EQ(c.charConvType == 2 ? SMTPLineClass().SJIStoJIS(c.file) : c.file, bytes);
  }
}

TEST_F(MessageTest, OverlongLineNeverPassesTheBuffer) {
  // A long word goes out quoted-printable, cut at the column.
  body.Clear();
  body.Add(std::string(3000, 'x'));
  m.blnQuotedPrintable = false;
  Header();
  std::string joined;
  // With 3000 characters and no blanks the only cuts are soft breaks within 78, and rejoined they
  // give the run back.
  for (const auto& l : Body(1023)) {
    EXPECT_LE(l.size(), 78u);
    joined += l.back() == '=' ? l.substr(0, l.size() - 1) : l;
  }
  EXPECT_EQ(std::string(3000, 'x'), joined);

  // A column past the SMTP line limit (a setting edited by hand) still keeps
  // every line of a long word, of text and of HTML within 998 characters.
  m.intLineBreak = 1200;
  std::string words;
  for (int i = 0; i < 400; ++i) words += "word" + std::to_string(i) + " ";
  TStringList html;
  html.Add("<p>" + words + "</p>");
  // Each of a blankless run and a 400-word line, sent as text alone and with an HTML part as well.
  for (const auto& text : {std::string(3000, 'x'), words}) {
    for (TStringList* htmlBody : {&none, &html}) {
      body.Clear();
      body.Add(text);
      m.lstHTMLBody = htmlBody;
      Header();
      for (const auto& l : Body(1023)) EXPECT_LE(l.size(), 998u) << text.substr(0, 10);
    }
  }
  // Such a column counts as 997: the widest that keeps a line after "-- "
  // within the limit. Text and HTML each alone, without random boundaries.
  for (const auto& text : {words, "-- " + std::string(994, 'x') + " " + words}) {
    body.Clear();
    body.Add(text);
    for (bool asHtml : {false, true}) {
      m.lstTextBody = asHtml ? &none : &body;
      m.lstHTMLBody = asHtml ? &body : &none;
      m.intLineBreak = 997;
      Header();
      const auto at997 = Body(1023);
      m.intLineBreak = 1200;
      Header();
      EXPECT_EQ(at997, Body(1023)) << asHtml << text.substr(0, 10);
    }
  }
  // Back to the fixture's text-only message at column 80.
  m.lstTextBody = &body;
  m.lstHTMLBody = &none;
  m.intLineBreak = 80;

  // A part header line of the user's own is carried over into the next call.
  const std::string type = "text/x-own; p=" + std::string(1500, 't');
  // A user Content-Type value of 14 + 1500 = 1514 characters, so its header line cannot fit in one
  // 1023-character chunk.
  m.lstEmailHeaders->Add("Content-Type=" + type);
  TStringList files;
  files.Add(File("any.bin", 3));
  m.lstAttachments = &files;
  Header();
  auto lines = Body(1023);
  joined.clear();
  for (const auto& l : lines) {
    // Every chunk keeps within the buffer length handed to SmtpGetData.
    EXPECT_LE(l.size(), 1023u);
    joined += l + "\n";
  }
  // "Content-Type: " is 14 characters, so 1009 characters of the value fill the first chunk to
  // exactly 1023; the rest arrives in the next call.
  EXPECT_NE(std::string::npos,
            joined.find("Content-Type: " + type.substr(0, 1009) + "\n" + type.substr(1009)));
}

// The bar never shows more than was sent: the fraction is cut, not rounded,
// and toward zero for a count below zero; past the total it stays at 100,
// an unknown total shows half and none nothing.
TEST(StatusPercent, Cases) {
  // Worked: 7 of 12 is 58.3, cut to 58; 2 of 3 is 66.7, cut to 66; 199 of 200 gives 99, never 100
  // before the end; -2 of 3 gives -66, toward zero; 13 of 12 stays at 100. A total of -1 gives 50
  // and a total of 0 gives 0. The last two rows pass 32-bit range once multiplied by 100, yet
  // still give 100 and 49.
  const struct {
    int done, total, percent;
  } rows[] = {
      {7, 12, 58},
      {13, 12, 100},
      {3, -1, 50},
      {3, 0, 0},
      {2, 3, 66},
      {1, 3, 33},
      {199, 200, 99},
      {1, 200, 0},
      {1, 201, 0},
      {12, 12, 100},
      {-1, 3, -33},
      {-2, 3, -66},
      {-199, 200, -99},
      {2147483647, 2147483647, 100},
      {1073741823, 2147483647, 49},
  };
  // StatusPercent is static and is called without a message.
  for (const auto& r : rows)
    EXPECT_EQ(r.percent, SMTPMessage::StatusPercent(r.done, r.total)) << r.done << " of " << r.total;
}

}  // namespace

namespace {

// Kinds of the plan in send order, with the top-level type's first word.
TEST_F(MessageTest, StructureByContent) {
  // Only the plan is built here, so these names need no files on disk:
  // MissingAttachmentRaisesAndKeepsItem shows files are first read while the body is sent.
  TStringList html, images, files, setFiles;
  html.Add("<p>x</p>");
  images.Add("a.gif");
  files.Add("a.bin");
  setFiles.Add("b.bin");
  // Worked: text and HTML together give alternative; an image with either body gives related; any
  // attachment list gives mixed. Text, HTML, image and attachment together nest alternative in
  // related in mixed, each level closed by its own boundary.
  struct Case {
    const char* name;
    bool text, htmlBody, image, attach, settingAttach;
    const char* top;
    std::vector<int> kinds;
  } cases[] = {
      {"text only", true, false, false, false, false, "text/plain;", {kTextBody}},
      {"html only", false, true, false, false, false, "text/html;", {kHTMLBody}},
      {"alternative",
       true,
       true,
       false,
       false,
       false,
       "multipart/alternative;",
       {kPreamble, kSeparator, kContentType, kTransferEncoding, kTextBody, kSeparator, kContentType,
        kTransferEncoding, kHTMLBody, kClosingBoundary}},
      {"related html",
       false,
       true,
       true,
       false,
       false,
       "multipart/related;",
       {kPreamble, kSeparator, kContentType, kTransferEncoding, kHTMLBody, kSeparator, kMessageImages,
        kClosingBoundary}},
      {"related keeps a text-only body",
       true,
       false,
       true,
       false,
       false,
       "multipart/related;",
       {kPreamble, kSeparator, kContentType, kTransferEncoding, kTextBody, kSeparator, kMessageImages,
        kClosingBoundary}},
      {"mixed, both attachment lists",
       true,
       false,
       false,
       true,
       true,
       "multipart/mixed;",
       {kPreamble, kSeparator, kContentType, kTransferEncoding, kTextBody, kSeparator, kSettingAttachments,
        kSeparator, kMessageAttachments, kClosingBoundary}},
      {"mixed over related over alternative",
       true,
       true,
       true,
       true,
       false,
       "multipart/mixed;",
       {kPreamble,      kSeparator,        kContentType,      kSeparator,          kContentType,
        kSeparator,     kContentType,      kTransferEncoding, kTextBody,           kSeparator,
        kContentType,   kTransferEncoding, kHTMLBody,         kClosingBoundary,    kSeparator,
        kMessageImages, kClosingBoundary,  kSeparator,        kMessageAttachments, kClosingBoundary}},
  };
  for (const auto& c : cases) {
    m.lstTextBody = c.text ? &body : &none;
    m.lstHTMLBody = c.htmlBody ? &html : &none;
    m.lstHTMLImages = c.image ? &images : &none;
    m.lstAttachments = c.attach ? &files : &none;
    m.lstDefaultAttachments = c.settingAttach ? &setFiles : &none;
    auto h = Header();
    std::vector<int> kinds;
    // The plan holds the last item to send first, so walking it backwards gives send order.
    for (auto it = m.lstSendPlan.rbegin(); it != m.lstSendPlan.rend(); ++it)
      kinds.push_back((*it)->intItemKind);
    EXPECT_EQ(c.kinds, kinds) << c.name;
    EXPECT_EQ(0u, h[3].find(std::string("Content-Type: ") + c.top)) << c.name << ": " << h[3];
    const bool single = c.kinds.size() == 1;
    // A single-part message has its transfer encoding at top-level index 4; a multipart one
    // carries it inside each part instead.
    EXPECT_EQ(single, h[4].find("Content-Transfer-Encoding: ") == 0) << c.name;
    // The Content-ID suffix is set only when an image is part of the message.
    EXPECT_EQ(c.image, !m.strContentIdSuffix.empty()) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(MessageTest, JapaneseTextGoesOutAsIso2022Jp) {
  // Type 2 sends the Shift_JIS input as ISO-2022-JP.
  m.CharConvType = [] { return 2; };
  body.Clear();
  body.Add("\x82\xa0\x81\x40\x82\xa0");
  m.strSubject = "\x82\xa0";
  auto h = Header();
  // 7bit with delsp=yes: the flowed soft-break blank is to be deleted when lines are joined.
  EXPECT_EQ("Content-Type: text/plain; charset=\"ISO-2022-JP\"; format=flowed; delsp=yes", h[3]);
  EXPECT_EQ("Content-Transfer-Encoding: 7bit", h[4]);
  // The subject becomes one Base64 encoded word in ISO-2022-JP.
  EXPECT_EQ("Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?=", h.back());
  // The body line goes out in its escaped form, closed back to ASCII at its end.
  EXPECT_EQ(std::vector<std::string>{"\x1b$B\x24\x22\x21\x21\x24\x22\x1b(B"}, Body());
}

// Long Japanese lines go out flowed within the column: a cut between two
// characters closes two-byte mode (ESC ( B) and ends in the soft-break blank,
// one at a blank keeps that blank before it, and a flowed reader (DelSp)
// joins the lines into the line as encoded, the escapes at the cuts aside.
TEST_F(MessageTest, JapaneseLinesFlowWithinTheColumn) {
  const std::string kIn = "\x1b$B", kOut = "\x1b(B";
  const std::string kanji = "\x93\xfa\x96\x7b\x8c\xea", space = "\x81\x40";  // 日本語, ideographic space
  auto times = [](const std::string& s, int n) {
    std::string out;
    while (n-- > 0) out += s;
    return out;
  };
  // betweenCharacters marks cases whose cuts all fall between two double-byte characters; the
  // other cases may also cut at a blank, leaving two blanks at the end of the line.
  struct Case {
    const char* name;
    std::string line;  // Shift_JIS, as the host passes it
    int lineBreak;
    bool betweenCharacters;  // every cut ends in ESC ( B and the soft-break blank
  } cases[] = {
      {"a run without any break", times(kanji, 100), 80, true},
      {"the same at an odd column", times(kanji, 100), 81, true},
      {"the widest column", times(kanji, 200), 256, true},
      {"cut at ideographic spaces", times(times(kanji, 4) + space, 20), 80, true},
      {"half-width katakana become full-width", std::string(300, '\xb1'), 80, true},
      {"cut at blanks between words", times(kanji + " ", 60), 80, false},
      {"a run after an ASCII start", "Re: " + times(kanji, 100), 80, false},
  };
  m.CharConvType = [] { return 2; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    body.Clear();
    body.Add(c.line);
    m.intLineBreak = c.lineBreak;
    Header();
    const auto lines = Body();
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      // Each line fits within the column itself, escapes included.
      EXPECT_LE(l.size(), static_cast<size_t>(c.lineBreak)) << l;
      const size_t lastEscape = l.rfind('\x1b');
      if (lastEscape != std::string::npos) {
        // If a line holds an escape, the last one must close two-byte mode.
        EXPECT_EQ(l.rfind(kOut), lastEscape) << "two-byte mode left open: " << l;
      }
      if (i + 1 == lines.size()) {
        // The last line carries no soft-break blank.
        EXPECT_NE(' ', l.back()) << l;
        joined += l;
        continue;
      }
      ASSERT_GT(l.size(), 4u);
      const std::string end = l.substr(l.size() - 4);
      if (c.betweenCharacters) {
        EXPECT_EQ(kOut + " ", end) << l;
      } else {
        EXPECT_TRUE(end == kOut + " " || end.substr(2) == "  ") << l;
      }
      joined += l.substr(0, l.size() - 1);  // DelSp: the soft-break blank goes
    }
    // Drops each close-and-reopen pair left at a cut, six bytes each.
    for (size_t at; (at = joined.find(kOut + kIn)) != std::string::npos;) joined.erase(at, 6);
    std::string source = c.line;
    while (source.back() == ' ') source.pop_back();
    // Joined, the lines must equal the whole source converted by SJIStoJIS.
    EXPECT_EQ(SMTPLineClass().SJIStoJIS(source), joined);
  }
}

}  // namespace
