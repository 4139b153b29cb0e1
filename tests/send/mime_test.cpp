// Messages whose texts leave the usual ASCII path (other code pages,
// Japanese, long words, 8-bit file names), sent through the host stand-in
// to the test SMTP server and read back by Python's email package: the
// reader must see what was typed, with no defects and no overlong line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "CodePage.h"
#include "LinkedPluginTest.h"
#include "Plugin_common.h"
#include "Plugin_prefs.h"
#include "Smtp_wrapper.h"
#include "SysUtils.h"
#include "TestPaths.h"
#include "TimeScale.h"
#include "address_entries.h"
#include "smtp_test_support.h"

namespace {

std::string Unhex(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// One leaf part as the reader decoded it.
struct ReadPart {
  std::string type, charset, encoding, name, content;
  bool raw8bit = false;  // its transfer form holds bytes above 127
  std::string id;        // Content-ID without its angle brackets
  // The Content-Type's name and the disposition's filename, read by the
  // parser that decodes each RFC 2231 segment on its own.
  std::string typeName, dispositionName;
};

// One address of From, To or CC as the reader found it.
struct ReadAddress {
  std::string field, name, mailbox;
  bool operator==(const ReadAddress& o) const {
    return field == o.field && name == o.name && mailbox == o.mailbox;
  }
};
void PrintTo(const ReadAddress& a, std::ostream* os) {
  *os << a.field << ": [" << a.name << "] <" << a.mailbox << ">";
}

struct ReadBack {
  int defects = -1;
  int maxLine = -1;
  int headerDefects = -1;
  std::string subject;
  std::vector<ReadAddress> addresses;
  std::vector<ReadAddress> comments;  // each in `name`, decoded
  std::string messageIdDomain;
  int messageIdDefects = -1;
  std::string mimeVersionField, mimeVersion;  // the name as spelled, the version
  std::vector<ReadPart> parts;
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& p : parts)
      if (p.type.compare(0, 5, "text/") == 0) texts.push_back(p.content);
    return texts;
  }
};

class MimeTest : public LinkedPluginTest {
 public:
  void SetUp() override {
    LinkedPluginTest::SetUp();
    if (!server.Available()) GTEST_SKIP() << "no test SMTP server";
    PluginPrefs->Timeout = 10;
    PluginPrefs->LineBreak = 80;
    PluginPrefs->DisableCharConv = false;
    NextMessage();
  }
  std::string Fn(uint32_t n, const std::string& p = std::string()) { return host->Call(n, p); }
  // SMTP-ClearAll, then the server and both addresses again, for the next
  // case of a table.
  void NextMessage() {
    Fn(4);
    Fn(6, "127.0.0.1");
    Fn(7, server.Port());
    Fn(13, "ann@example.org");
    Fn(11, "bob@example.org");
    server.Configure();
  }
  // Sends the message and reads it back, expecting no defects; false (a
  // failure) when it was not sent.
  bool SendAndRead(std::string& eml, ReadBack& rb) {
    SessionRecord r;
    if (!SendAndWait(r)) return false;
    eml = r.Message(1);
    rb = Read(r);
    EXPECT_EQ(0, rb.defects) << eml;
    return true;
  }
  // Text as the host passes it: the host byte that reads as each Windows
  // byte (the euro sign is typed as 0xDB on the host, for one).
  static std::string Typed(const std::string& windowsBytes) {
    std::string host;
    for (char c : windowsBytes) {
      int h = 0;
      while (h < 256 &&
             CharFromHost(static_cast<uint8_t>(h), PluginPrefs->CharConvType) != static_cast<uint8_t>(c))
        ++h;
      host += static_cast<char>(h);
    }
    return host;
  }
  // In the code page that the current conversion type stands for.
  static std::string Windows(const std::string& utf8) {
    static const UINT kPages[] = {1252, 1250, 932};
    return ToCodePage(utf8, kPages[PluginPrefs->CharConvType]);
  }
  std::string Type(uint32_t n, const std::string& utf8) { return Fn(n, Typed(Windows(utf8))); }
  std::string MakeFile(const std::string& utf8Name, const std::string& bytes) {
    return File(Windows(utf8Name), bytes);
  }

  // The test server's folder is under /tmp, reached through drive Z:.
  static std::string UnixPath(std::string path) {
    if (path.compare(0, 2, "Z:") == 0) path.erase(0, 2);
    for (char& c : path)
      if (c == '\\') c = '/';
    return path;
  }
  // Runs the reader on message k of the record (Wine starts Linux programs).
  ReadBack Read(const SessionRecord& r, int k = 1) {
    const std::string base = r.base + "-" + std::to_string(k), out = base + ".read";
    std::string cmd = "/usr/bin/python3 " + SourceDir() + "/tests/send/mime_check.py " +
                      UnixPath(base + ".eml") + " " + UnixPath(out);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ReadBack rb;
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      ADD_FAILURE() << "cannot start python3: " << GetLastError();
      return rb;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Wine does not wait for a Linux process: wait for its answer instead.
    std::string text;
    for (DWORD start = GetTickCount();
         !ReadFileBytes(out, text) && GetTickCount() - start < ScaledLimit(30000);)
      Sleep(20);
    std::istringstream in(text);
    for (std::string word; in >> word;) {
      if (word == "defects") {
        in >> rb.defects;
      } else if (word == "maxline") {
        in >> rb.maxLine;
      } else if (word == "subject") {
        in >> word;
        rb.subject = Unhex(word);
      } else if (word == "headerdefects") {
        in >> rb.headerDefects;
      } else if (word == "address") {
        ReadAddress a;
        std::string name, mailbox;
        in >> a.field >> name >> mailbox;
        a.name = Unhex(name);
        a.mailbox = Unhex(mailbox);
        rb.addresses.push_back(a);
      } else if (word == "comment") {
        ReadAddress a;
        std::string text;
        in >> a.field >> text;
        a.name = Unhex(text);
        rb.comments.push_back(a);
      } else if (word == "msgid") {
        in >> word >> rb.messageIdDefects;
        rb.messageIdDomain = Unhex(word);
      } else if (word == "mimeversion") {
        in >> rb.mimeVersionField >> word;
        rb.mimeVersion = Unhex(word);
      } else if (word == "part") {
        ReadPart p;
        std::string name, content, id, typeName, dispositionName;
        int raw = 0;
        in >> p.type >> p.charset >> p.encoding >> name >> content >> raw >> id >> typeName >>
            dispositionName;
        p.name = Unhex(name);
        p.content = Unhex(content);
        p.raw8bit = raw != 0;
        p.id = Unhex(id);
        p.typeName = Unhex(typeName);
        p.dispositionName = Unhex(dispositionName);
        rb.parts.push_back(p);
      }
    }
    EXPECT_GE(rb.defects, 0) << "the reader failed on " << base << ": " << text;
    return rb;
  }

  // "SMTP-Send", and the server's record of the session it made.
  bool SendAndWait(SessionRecord& r) {
    if (Fn(28) != "Email Sent Successfully.") {
      ADD_FAILURE() << "not sent";
      return false;
    }
    r = server.Wait();
    return true;
  }

  TestServer server;
};

// The eml's lines between the header's end and the end.
std::vector<std::string> BodyLines(const std::string& eml) {
  std::vector<std::string> lines;
  size_t start = eml.find("\r\n\r\n");
  if (start == std::string::npos) return lines;
  start += 4;
  for (size_t end; (end = eml.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(eml.substr(start, end - start));
  return lines;
}

std::string Header(const std::string& eml, const std::string& name) {
  const std::string text = "\r\n" + eml.substr(0, eml.find("\r\n\r\n") + 2);
  size_t at = text.find("\r\n" + name + ": ");
  if (at == std::string::npos) return std::string();
  at += name.size() + 4;
  return text.substr(at, text.find("\r\n", at) - at);
}

const std::string kJapanese =
    "日本語の文章は空白を使わずに書かれるので、長い段落は一行になります。"
    "日本語の文章は空白を使わずに書かれるので、長い段落は一行になります。"
    "日本語の文章は空白を使わずに書かれるので、長い段落は一行になります。";

// The first `count` characters of `utf8` written over and over.
std::string Repeated(const std::string& utf8, size_t count) {
  std::string out;
  for (size_t pos = 0; count > 0; --count) {
    size_t next = pos + 1;
    while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
    out.append(utf8, pos, next - pos);
    pos = next < utf8.size() ? next : 0;
  }
  return out;
}

// A paragraph of ordinary prose, without a blank in its 575 characters.
const std::string kParagraph =
    Repeated("日本語の文章は空白を使わずに書かれるので、段落は一行になり、行の長さを超えます。", 575);
// Blanks, runs of blanks and ideographic spaces where the lines are cut.
const std::string kMixed =
    Repeated("メールの本文は  ASCII の語と日本語の語が 交じります。\u3000次の文です。", 200);

// Lines of the message's part whose Content-Type begins with `type`.
std::vector<std::string> PartLines(const std::string& eml, const std::string& type) {
  std::vector<std::string> lines;
  bool in = false;
  for (const auto& line : BodyLines(eml)) {
    if (line.compare(0, 2, "--") == 0) in = false;
    if (line.compare(0, 14 + type.size(), "Content-Type: " + type) == 0) in = true;
    if (in) lines.push_back(line);
  }
  return lines;
}

struct Case {
  const char* name;
  int charConvType;
  std::function<void(MimeTest&)> compose;
  std::vector<std::string> texts;     // decoded text parts in order (UTF-8)
  std::vector<std::string> charsets;  // their labels, as the reader reports them
  std::string subject;                // decoded, when not empty
  std::vector<std::string> names;     // file names of the other parts
  size_t widest;                      // longest line on the wire
  std::function<void(const std::string& eml)> more;
};

TEST_F(MimeTest, ReaderSeesWhatWasTyped) {
  const std::string token(2000, 'k');
  const std::string url = "https://example.org/" + std::string(300, 'p') + "=x";
  std::string longWords, longGerman;
  for (int i = 0; i < 200; ++i) longWords += "word" + std::to_string(i) + " ";
  longWords += "end";
  for (int i = 0; i < 40; ++i) longGerman += "Grüße aus Köln ";
  longGerman += "Ende";
  const std::string run(1209, 's');
  const Case cases[] = {
      {"central European letters are sent in the set the label names",
       1,
       [](MimeTest& t) {
         t.Type(14, "Žluťoučký kůň");
         t.Type(20, "Šťastný Žluťoučký kůň, Śląsk, źdźbło: ąšžź");
       },
       {"Šťastný Žluťoučký kůň, Śląsk, źdźbło: ąšžź"},
       {"iso-8859-2"},
       "Žluťoučký kůň",
       {},
       998,
       [](const std::string& eml) { EXPECT_EQ(0u, Header(eml, "Subject").find("=?ISO-8859-2?B?")) << eml; }},
      {"the euro sign and curly quotes are labelled windows-1252",
       0,
       [](MimeTest& t) {
         t.Type(14, "café");
         t.Type(20, "5 € – “quoted” café");
       },
       {"5 € – “quoted” café"},
       {"windows-1252"},
       "café",
       {},
       998,
       [](const std::string& eml) { EXPECT_EQ(0u, Header(eml, "Subject").find("=?ISO-8859-1?B?")) << eml; }},
      {"a euro sign on one line keeps an e acute on another in windows-1252",
       0,
       [](MimeTest& t) { t.Type(20, "5 €\rcafé"); },
       {"5 €\ncafé"},
       {"windows-1252"},
       "",
       {},
       998,
       nullptr},
      {"flowed lines that begin with a blank, a quote sign or From keep them",
       0,
       [](MimeTest& t) {
         t.Type(20, " indented\r>not a quote\rFrom here on\r" + std::string(76, 'x') + "   next");
       },
       {" indented\n>not a quote\nFrom here on\n" + std::string(76, 'x') + "   next"},
       {"iso-8859-1"},
       "",
       {},
       80,
       nullptr},
      {"a subject over 998 characters is folded at its blanks",
       0,
       [&](MimeTest& t) {
         t.Type(14, longWords);
         t.Type(20, "x");
       },
       {"x"},
       {"iso-8859-1"},
       longWords,
       {},
       78,
       nullptr},
      {"a subject run without blanks goes out as encoded words",
       0,
       [&](MimeTest& t) {
         t.Type(14, run);
         t.Type(20, "x");
       },
       {"x"},
       {"iso-8859-1"},
       run,
       {},
       78,
       nullptr},
      {"a long 8-bit subject goes out as several encoded words",
       0,
       [&](MimeTest& t) {
         t.Type(14, longGerman);
         t.Type(20, "x");
       },
       {"x"},
       {"iso-8859-1"},
       longGerman,
       {},
       76,
       nullptr},
      {"a long Japanese subject goes out as words that stand alone",
       2,
       [](MimeTest& t) {
         t.Type(14, kJapanese);
         t.Type(20, "x");
       },
       {"x"},
       {"iso-2022-jp"},
       kJapanese,
       {},
       76,
       nullptr},
      {"a 2000-character word goes out quoted-printable within the column",
       0,
       [&](MimeTest& t) { t.Type(20, "see " + token + " end"); },
       {"see " + token + " end"},
       {"iso-8859-1"},
       "",
       {},
       80,
       nullptr},
      {"a long word in quoted-printable text gets soft breaks",
       0,
       [&](MimeTest& t) {
         t.Type(20, "café " + url);
         t.Type(24, "<p>" + url + "</p>");
       },
       {"café " + url, "<p>" + url + "</p>"},
       {"iso-8859-1", "iso-8859-1"},
       "",
       {},
       78,
       nullptr},
      // Each text line stands alone for a plain reader; a flowed reader
      // (DelSp) joins them as typed, and the HTML has soft breaks only.
      {"a Japanese paragraph comes back as typed, in text and HTML",
       2,
       [](MimeTest& t) {
         t.Type(20, kParagraph + "\r" + kMixed);
         t.Type(24, kParagraph + "\r" + kMixed);
       },
       {kParagraph + "\n" + kMixed, kParagraph + "\n" + kMixed},
       {"iso-2022-jp", "iso-2022-jp"},
       "",
       {},
       80,
       [](const std::string& eml) {
         const auto text = PartLines(eml, "text/plain");
         ASSERT_FALSE(text.empty()) << eml;
         EXPECT_EQ("Content-Type: text/plain; charset=\"ISO-2022-JP\"; format=flowed; delsp=yes", text[0]);
         int betweenCharacters = 0, atBlank = 0;
         for (const auto& line : text) {
           const size_t out = line.rfind("\x1b(B");
           if (out != std::string::npos && out + 4 == line.size() && line.back() == ' ') ++betweenCharacters;
           if (line.size() > 2 && line.compare(line.size() - 2, 2, "  ") == 0) ++atBlank;
           // Each line is ISO-2022-JP on its own: it ends in ASCII.
           const size_t last = line.rfind('\x1b');
           if (last != std::string::npos) {
             EXPECT_EQ(out, last) << line;
           }
         }
         EXPECT_GT(betweenCharacters, 10) << eml;
         EXPECT_GT(atBlank, 0) << eml;
         const auto html = PartLines(eml, "text/html");
         ASSERT_GT(html.size(), 2u) << eml;
         EXPECT_EQ("Content-Transfer-Encoding: quoted-printable", html[1]);
         for (const auto& line : html) EXPECT_EQ(std::string::npos, line.find('\x1b')) << line;
       }},
      {"a cut-off character at the end becomes the geta mark",
       2,
       [](MimeTest& t) {
         t.Fn(14, Typed(Windows("日本") + "\x82"));
         t.Fn(20, Typed(Windows("日本語") + "\x82"));
       },
       {"日本語\u3013"},
       {"iso-2022-jp"},
       "日本\u3013",
       {},
       998,
       nullptr},
      {"half-width katakana become full-width with their marks joined",
       2,
       [](MimeTest& t) {
         t.Type(14, "ﾃﾞｰﾀ");
         t.Type(20, "ｶﾞｷﾞｸﾞ ﾊﾟﾝ ｱｲｳｴｵ ｳﾞ");
       },
       {"ガギグ パン アイウエオ ヴ"},
       {"iso-2022-jp"},
       "データ",
       {},
       998,
       nullptr},
      {"8-bit header and footer from SMTP-AssignAll are quoted-printable",
       0,
       [](MimeTest& t) {
         t.Type(5, "TO=bob@example.org|FROM=ann@example.org|HOST=127.0.0.1|PORT=" + t.server.Port() +
                       "|HEADER=Grüße aus Köln|FOOTER=Tschüß");
         t.Type(20, "plain body");
       },
       {"Grüße aus Köln\nplain body\nTschüß"},
       {"iso-8859-1"},
       "",
       {},
       998,
       nullptr},
      {"8-bit file names go out as RFC 2231 and RFC 2047 parameters",
       0,
       [](MimeTest& t) {
         const std::string doc = t.MakeFile("Résumé.txt", "cv"), gif = t.MakeFile("café.gif", "GIF89a");
         EXPECT_EQ("Attachments set to:\r" + Typed(doc), t.Fn(38, Typed(doc)));
         EXPECT_EQ("HTML Images set to:\r" + Typed(gif), t.Fn(42, Typed(gif)));
         t.Type(20, "see attached");
       },
       {"see attached"},
       {"iso-8859-1"},
       "",
       {"café.gif", "Résumé.txt"},
       998,
       [](const std::string& eml) {
         EXPECT_NE(std::string::npos, eml.find("filename*=ISO-8859-1''R%E9sum%E9.txt")) << eml;
         EXPECT_NE(std::string::npos, eml.find("name=\"=?ISO-8859-1?B?")) << eml;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginPrefs->CharConvType = c.charConvType;
    NextMessage();
    c.compose(*this);
    std::string eml;
    ReadBack rb;
    if (!SendAndRead(eml, rb)) continue;
    EXPECT_LE(rb.maxLine, static_cast<int>(c.widest)) << eml;
    EXPECT_LE(rb.maxLine, 998);
    std::vector<std::string> texts, charsets, names;
    for (const auto& p : rb.parts) {
      if (p.encoding == "7bit") {
        EXPECT_FALSE(p.raw8bit) << "8-bit bytes in a 7bit part\n" << eml;
      }
      if (p.type.compare(0, 5, "text/") == 0) {
        texts.push_back(p.content);
        charsets.push_back(p.charset);
      } else {
        names.push_back(p.name);
      }
    }
    EXPECT_EQ(c.texts, texts) << eml;
    EXPECT_EQ(c.charsets, charsets);
    if (!c.subject.empty()) {
      EXPECT_EQ(c.subject, rb.subject) << eml;
    }
    EXPECT_EQ(c.names, names) << eml;
    if (c.more) c.more(eml);
  }
}

}  // namespace

namespace {

// Within one second and one connection every message has its own identifier.
TEST_F(MimeTest, MessageIdsDifferWithinOneSecond) {
  SMTPWrapper& w = *f().Wrapper;
  w.Clock = [] { return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0); };
  Fn(20, "Hello");
  ASSERT_EQ("Connected to 127.0.0.1", Fn(49));
  for (int i = 0; i < 3; ++i) ASSERT_EQ("Email Sent Successfully.", Fn(28));
  Fn(50);
  const auto r = server.Wait();
  std::set<std::string> ids;
  for (int k = 1; k <= 3; ++k) {
    const std::string id = Header(r.Message(k), "Message-ID");
    EXPECT_EQ(0u, id.find("<20240305140709")) << id;
    EXPECT_EQ(id.size() - 1, id.find(">")) << id;
    ids.insert(id);
    EXPECT_EQ(0, Read(r, k).defects);
  }
  EXPECT_EQ(3u, ids.size());
}

// A name with a comment or quotes goes out as typed, only a missing partner
// added, and the reader finds the name and the address in From and To.
TEST_F(MimeTest, NamesWithCommentsOrQuotesReachTheReader) {
  struct Case {
    std::string typed;  // the name before the address
    std::string sent;   // the name on the wire
    std::string read;   // the display name the reader finds: comments are no part of it
  } cases[] = {
      {"Jo (Sales)", "Jo (Sales)", "Jo"},
      {"(Sales) Jo", "(Sales) Jo", "Jo"},
      {"Jo \"Junior\"", "Jo \"Junior\"", "Jo Junior"},
      {"\"Jo Smith\"", "\"Jo Smith\"", "Jo Smith"},
      {"\"Smith, Jo (Sales)\"", "\"Smith, Jo (Sales)\"", "Smith, Jo (Sales)"},
      {"Jo (Sales", "Jo (Sales)", "Jo"},
      {"\"Jo", "\"Jo\"", "Jo"},
      {"Sales) Jo", "(Sales) Jo", "Jo"},
      {"(Sales Jo", "(Sales Jo)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    server.Configure();
    Fn(13, c.typed + " <ann@example.org>");
    Fn(11, c.typed + " <bob@example.org>");
    Fn(20, "Hello");
    if (Fn(28) != "Email Sent Successfully.") {
      ADD_FAILURE() << "not sent";
      continue;
    }
    const auto r = server.Wait();
    const std::string eml = r.Message(1);
    EXPECT_EQ(c.sent + " <ann@example.org>", Header(eml, "From"));
    EXPECT_EQ(c.sent + " <bob@example.org>", Header(eml, "To"));
    const ReadBack rb = Read(r);
    EXPECT_EQ(0, rb.headerDefects) << eml;
    EXPECT_EQ(
        (std::vector<ReadAddress>{{"From", c.read, "ann@example.org"}, {"To", c.read, "bob@example.org"}}),
        rb.addresses)
        << eml;
  }
}

// However the HTML quotes an image's source, the reference names the image
// part: the reader finds the part by the identifier the HTML holds.
TEST_F(MimeTest, ImageReferenceNamesTheImagePartHoweverItIsQuoted) {
  const std::string gif = Typed(File("logo.gif", "GIF89a"));
  ASSERT_EQ("HTML Images set to:\r" + gif, Fn(42, gif));
  Fn(24, "<img src=\"cid:part1\">\r<img src='cid:part1'>\r<img src=cid:part1>");
  Fn(20, "see the logo");
  ASSERT_EQ("Email Sent Successfully.", Fn(28));
  const auto r = server.Wait();
  const ReadBack rb = Read(r);
  EXPECT_EQ(0, rb.defects) << r.Message(1);
  std::string id, html;
  for (const auto& p : rb.parts) {
    if (p.type == "image/gif") id = p.id;
    if (p.type == "text/html") html = p.content;
  }
  ASSERT_EQ(0u, id.find("part1")) << r.Message(1);
  ASSERT_NE(std::string::npos, id.find('@')) << id;
  EXPECT_EQ("<img src=\"cid:" + id + "\">\n<img src='cid:" + id + "'>\n<img src=cid:" + id + ">", html)
      << r.Message(1);
}

// A display name that needs encoding loses the quotes that protected its
// comma, in every address field, the user's own Reply-To line among them;
// the reader finds each name and comment as typed.
TEST_F(MimeTest, NamesThatNeedEncodingReadBackAsTyped) {
  struct Case {
    int charConvType;
    std::string typed;    // the name before the address (UTF-8)
    std::string read;     // the display name the reader finds
    std::string comment;  // after the recipients' addresses, without its parentheses
    std::string label;    // of the name's encoded word
  } cases[] = {
      {0, "\"Müller, Jürgen\"", "Müller, Jürgen", "Büro Köln", "=?ISO-8859-1?B?"},
      {0, "\"Jürgen \\\"Jo\\\" Müller\"", "Jürgen \"Jo\" Müller", "Köln", "=?ISO-8859-1?B?"},
      // The dash has no place in ISO-8859-2.
      {1, "\"Nowak, Łucja – Biuro\"", "Nowak, Łucja – Biuro", "Łódź", "=?windows-1250?B?"},
      // The second byte of 表 and 予 is a backslash in ASCII.
      {2, "\"山田, 予定表\"", "山田, 予定表", "営業部", "=?ISO-2022-JP?B?"},
      // Angle brackets in the quotes are the name's.
      {0, "\"Vertrieb <Nord> Müller\"", "Vertrieb <Nord> Müller", "Büro <Köln>", "=?ISO-8859-1?B?"},
      {1, "\"Nowak <Biuro> – Łucja\"", "Nowak <Biuro> – Łucja", "Łódź <2>", "=?windows-1250?B?"},
      {2, "\"山田 <予定表>\"", "山田 <予定表>", "営業部 <東>", "=?ISO-2022-JP?B?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    PluginPrefs->CharConvType = c.charConvType;
    server.Configure();
    ASSERT_EQ(0u, Type(13, c.typed + " <ann@example.org>").find("From Assigned to "));
    ASSERT_EQ(0u, Type(11, c.typed + " <bob@example.org> (" + c.comment + ")").find("To Assigned:"));
    ASSERT_EQ(0u, Type(16, c.typed + " <carl@example.org> (" + c.comment + ")").find("CC Assigned:"));
    ASSERT_EQ(0u, Type(46, "Reply-To=" + c.typed + " <ann@example.org>, desk@example.org (" + c.comment +
                               ", " + c.comment + ")")
                      .find("Email Headers Added:"));
    Fn(20, "Hello");
    SessionRecord r;
    if (!SendAndWait(r)) continue;
    const std::string eml = r.Message(1);
    EXPECT_EQ(0u, Header(eml, "From").find(c.label)) << eml;
    const ReadBack rb = Read(r);
    EXPECT_EQ(0, rb.defects) << eml;
    EXPECT_EQ(0, rb.headerDefects) << eml;
    EXPECT_EQ((std::vector<ReadAddress>{{"From", c.read, "ann@example.org"},
                                        {"To", c.read, "bob@example.org"},
                                        {"CC", c.read, "carl@example.org"},
                                        {"Reply-To", c.read, "ann@example.org"},
                                        {"Reply-To", "", "desk@example.org"}}),
              rb.addresses)
        << eml;
    EXPECT_EQ(
        (std::vector<ReadAddress>{
            {"To", c.comment, ""}, {"CC", c.comment, ""}, {"Reply-To", c.comment + ", " + c.comment, ""}}),
        rb.comments)
        << eml;
  }
}

// Entries as users paste them from an address book or an old message: the
// envelope carries the addresses they name, not one that stands inside a
// name or a comment, and the reader finds the names as typed.
TEST_F(MimeTest, EntriesGoToTheAddressesTheyName) {
  ASSERT_EQ("From Assigned to \"Sales <EU>\" <sales@example.com>",
            Fn(13, "\"Sales <EU>\" <sales@example.com>"));
  ASSERT_EQ(0u, Fn(11,
                   "\"Jo Smith <jo@old.example>\" <jo@new.example>, Ann (Team <B>) <ann@example.org>\r"
                   "\"a>b\" <c@example.net>; Steve < steve@example.com >")
                    .find("To Assigned:"));
  ASSERT_EQ(0u, Type(16,
                     "\"Vertrieb <Nord> Müller\" <hans@example.de>, Partners: ben@example.com, "
                     "carol@example.com;")
                    .find("CC Assigned:"));
  ASSERT_EQ(0u, Fn(18, "smith@example.com (Smith, Jo); hidden@example.org").find("BCC Assigned:"));
  Fn(20, "Hello");
  SessionRecord r;
  ASSERT_TRUE(SendAndWait(r));
  std::vector<std::string> envelope;
  for (const auto& line : r.Of('C'))
    if (line.compare(0, 5, "MAIL ") == 0 || line.compare(0, 5, "RCPT ") == 0) envelope.push_back(line);
  EXPECT_EQ((std::vector<std::string>{"MAIL FROM:<sales@example.com>", "RCPT TO:<jo@new.example>",
                                      "RCPT TO:<ann@example.org>", "RCPT TO:<c@example.net>",
                                      "RCPT TO:<steve@example.com>", "RCPT TO:<hans@example.de>",
                                      "RCPT TO:<ben@example.com>", "RCPT TO:<carol@example.com>",
                                      "RCPT TO:<smith@example.com>", "RCPT TO:<hidden@example.org>"}),
            envelope);
  const std::string eml = r.Message(1);
  const ReadBack rb = Read(r);
  EXPECT_EQ(0, rb.defects) << eml;
  EXPECT_EQ(0, rb.headerDefects) << eml;
  EXPECT_EQ((std::vector<ReadAddress>{{"From", "Sales <EU>", "sales@example.com"},
                                      {"To", "Jo Smith <jo@old.example>", "jo@new.example"},
                                      {"To", "Ann", "ann@example.org"},
                                      {"To", "a>b", "c@example.net"},
                                      {"To", "Steve", "steve@example.com"},
                                      {"CC", "Vertrieb <Nord> Müller", "hans@example.de"},
                                      {"CC", "", "ben@example.com"},
                                      {"CC", "", "carol@example.com"}}),
            rb.addresses)
      << eml;
  EXPECT_EQ((std::vector<ReadAddress>{{"To", "Team <B>", ""}}), rb.comments) << eml;
  EXPECT_EQ(std::string::npos, eml.find("hidden@example.org")) << eml;

  // Every entry of the address table in one message, one a line: the
  // envelope carries the addresses the table names, and the reader finds in
  // To each mailbox, name and address, as it reads the kept texts.
  NextMessage();
  std::string entries;
  std::vector<std::string> rcpt;
  std::vector<ReadAddress> read;
  for (const auto& row : kAddressEntries) {
    if (row.addresses.empty()) continue;
    entries += (entries.empty() ? "" : "\r") + Typed(row.entry);
    for (const auto& a : row.addresses) rcpt.push_back("RCPT TO:<" + a + ">");
    for (const auto& m : row.read) read.push_back({"To", m.first, m.second});
  }
  ASSERT_EQ(0u, Fn(11, entries).find("To Assigned:"));
  Fn(20, "Hello");
  ASSERT_TRUE(SendAndWait(r));
  std::vector<std::string> sent;
  for (const auto& line : r.Of('C'))
    if (line.compare(0, 5, "RCPT ") == 0) sent.push_back(line);
  EXPECT_EQ(rcpt, sent);
  const ReadBack table = Read(r);
  EXPECT_EQ(0, table.headerDefects) << r.Message(1);
  read.insert(read.begin(), ReadAddress{"From", "", "ann@example.org"});
  EXPECT_EQ(read, table.addresses) << r.Message(1);

  // BCC only: To is the empty group. A group in an extra address line
  // keeps its members, its 8-bit name in encoded words.
  NextMessage();
  Fn(11, "");
  Fn(18, "hidden@example.org");
  ASSERT_EQ(
      0u,
      Type(46, "Reply-To=Müller: Jo <jo@example.com>, desk@example.org").find("Email Headers Added:\rReply"));
  Fn(20, "Hello");
  ASSERT_TRUE(SendAndWait(r));
  const std::string bcc = r.Message(1);
  EXPECT_EQ("undisclosed recipients:;", Header(bcc, "To"));
  const std::string head = bcc.substr(0, bcc.find("\r\n\r\n"));
  EXPECT_TRUE(std::none_of(head.begin(), head.end(), [](char c) {
    return static_cast<unsigned char>(c) > 127;
  })) << head;
  const ReadBack group = Read(r);
  EXPECT_EQ(0, group.headerDefects) << bcc;
  EXPECT_EQ((std::vector<ReadAddress>{{"From", "", "ann@example.org"},
                                      {"Reply-To", "Jo", "jo@example.com"},
                                      {"Reply-To", "", "desk@example.org"}}),
            group.addresses)
      << bcc;
}

// The identifiers name the sender's domain when the server is named by its
// address or by a single label, and what the greeting carried when the
// sender has no domain of that kind; MIME-Version is spelled as RFC 2045
// does.
TEST_F(MimeTest, IdentifiersNameAFullDomain) {
  const std::string gif = Typed(File("logo.gif", "GIF89a"));
  struct Case {
    const char* host;
    const char* from;  // the sender, typed or else from the settings
    bool typed;
    const char* domain;  // nullptr: the greeting's name
  } cases[] = {
      {"127.0.0.1", "Ann <ann@example.org>", true, "example.org"},
      {"localhost", "<ann@example.org>", true, "example.org"},
      {"127.0.0.1", "ann@[192.0.2.1]", false, nullptr},
      {"localhost", "ann@10.0.0.1", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.from);
    server.Configure();
    Fn(6, c.host);
    PluginPrefs->From = c.typed ? "" : c.from;
    Fn(13, c.typed ? c.from : "");
    ASSERT_EQ("HTML Images set to:\r" + gif, Fn(42, gif));
    Fn(24, "<img src=\"cid:part1\">");
    Fn(20, "see the logo");
    SessionRecord r;
    if (!SendAndWait(r)) continue;
    const std::string eml = r.Message(1);
    std::string greeting;
    for (const auto& line : r.Of('C'))
      if (line.compare(0, 5, "EHLO ") == 0 || line.compare(0, 5, "HELO ") == 0) greeting = line.substr(5);
    ASSERT_FALSE(greeting.empty());
    const std::string domain = c.domain ? c.domain : greeting;
    const ReadBack rb = Read(r);
    EXPECT_EQ(0, rb.defects) << eml;
    EXPECT_EQ(0, rb.headerDefects) << eml;
    EXPECT_EQ(0, rb.messageIdDefects) << eml;
    EXPECT_EQ(domain, rb.messageIdDomain) << eml;
    std::string id;
    for (const auto& p : rb.parts)
      if (p.type == "image/gif") id = p.id;
    EXPECT_EQ(domain, id.substr(id.rfind('@') + 1)) << eml;
    EXPECT_EQ("MIME-Version", rb.mimeVersionField) << eml;
    EXPECT_EQ("1.0", rb.mimeVersion);
  }
}

// Long file names go out in lines within 78 characters: the disposition's
// name in continuations, the type's name folded between its words. Both of
// the reader's parsers find each name whole.
TEST_F(MimeTest, LongFileNamesKeepTheLinesAndReadBackWhole) {
  struct Case {
    const char* name;
    int charConvType;
    std::string attachment, image;  // UTF-8
  } cases[] = {
      {"8-bit names with a dash", 0,
       "Angebot für die Gartenmöbel der Familie Müller – Stühle, Tische und Sonnenschirme 2024.txt",
       "Gartenmöbel der Familie Müller – Stühle, Tische und Sonnenschirme.gif"},
      {"ASCII names", 0, "Quarterly report of the northern region sales department, final version 2024.pdf",
       "Quarterly_report_of_the_northern_region_sales_department_final_version_2024.gif"},
      {"Japanese names", 2, "日本語のファイル名は空白を使わずに書かれるので長くなります.txt",
       "日本語の画像ファイルの名前も空白を使わずに長くなります.gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PluginPrefs->CharConvType = c.charConvType;
    NextMessage();
    const std::string doc = MakeFile(c.attachment, "doc"), gif = MakeFile(c.image, "GIF89a");
    ASSERT_EQ("Attachments set to:\r" + Typed(doc), Fn(38, Typed(doc)));
    ASSERT_EQ("HTML Images set to:\r" + Typed(gif), Fn(42, Typed(gif)));
    Fn(24, "<img src=\"cid:part1\">");
    Fn(20, "see attached");
    std::string eml;
    ReadBack rb;
    if (!SendAndRead(eml, rb)) continue;
    EXPECT_LE(rb.maxLine, 78) << eml;
    std::vector<std::string> names, typeNames, dispositionNames;
    for (const auto& p : rb.parts) {
      if (p.type.compare(0, 5, "text/") == 0) continue;
      names.push_back(p.type + " " + p.name);
      typeNames.push_back(p.typeName);
      dispositionNames.push_back(p.dispositionName);
    }
    EXPECT_EQ((std::vector<std::string>{"image/gif " + c.image, "application/octet-stream " + c.attachment}),
              names)
        << eml;
    // An image part's type carries no name.
    EXPECT_EQ((std::vector<std::string>{"", c.attachment}), typeNames) << eml;
    EXPECT_EQ((std::vector<std::string>{c.image, c.attachment}), dispositionNames) << eml;
  }
}

// A PNG goes out as image/png, not as the JPEG that other types default to.
TEST_F(MimeTest, PngImageIsLabelledPng) {
  // A 1x1 RGB image, whole: signature, IHDR, IDAT and IEND with their CRCs.
  const std::string png(
      "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90\x77\x53\xde\0\0\0\x0cIDAT"
      "\x78\x9c\x63\xf8\xdf\xc0\0\0\x04\x01\x01\x80\xc5\x2a\x18\x5d\0\0\0\0IEND\xae\x42\x60\x82",
      69);
  const std::string path = Typed(File("chart.png", png));
  ASSERT_EQ("HTML Images set to:\r" + path, Fn(42, path));
  Fn(24, "<img src=\"cid:part1\">");
  ASSERT_EQ("Email Sent Successfully.", Fn(28));
  const auto r = server.Wait();
  const ReadBack rb = Read(r);
  EXPECT_EQ(0, rb.defects) << r.Message(1);
  ASSERT_EQ(2u, rb.parts.size()) << r.Message(1);
  EXPECT_EQ("image/png", rb.parts[1].type) << r.Message(1);
  EXPECT_EQ("chart.png", rb.parts[1].name);
  EXPECT_EQ(png, rb.parts[1].content);
}

}  // namespace
