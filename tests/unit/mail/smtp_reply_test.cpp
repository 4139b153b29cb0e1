// The SMTP reply reader: lines as they arrive in any pieces, the lines of
// one reply gathered until its last, and what counts as a reply line.
#include "Smtp_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A reply line is valid only when exactly three digits open it and the line ends right after them
// or goes on with a blank or a dash. The code must also lie in the accepted span: 099 and 650 fall
// outside it, while 150 and 554 are inside. A dash sets more, which marks a continuation. Every
// invalid line reports code 0 and more false, including a tab after the digits and an overlong
// number.
TEST(ReplyLine, OnlyThreeDigitsThenBlankDashOrEnd) {
  struct Case {
    const char* line;
    bool valid;
    int code;
    bool more;
  } cases[] = {
      {"250 OK", true, 250, false},
      {"250-first of several", true, 250, true},
      {"250", true, 250, false},
      {"554 5.0.0 no", true, 554, false},
      {"150-go", true, 150, true},
      {"", false, 0, false},
      {"Hello", false, 0, false},
      {" 220 leading blank", false, 0, false},
      {"\t220 leading tab", false, 0, false},
      {"-250 x", false, 0, false},
      {"+354 go", false, 0, false},
      {"2500 four digits", false, 0, false},
      {"25 two digits", false, 0, false},
      {"25", false, 0, false},
      {"2x0 ok", false, 0, false},
      {"25x ok", false, 0, false},
      {"25x-more", false, 0, false},
      {"250x", false, 0, false},
      {"250\tTAB", false, 0, false},
      {"099 below any code", false, 0, false},
      {"650 above any code", false, 0, false},
      {"99999999999999999999 huge", false, 0, false},
  };
  for (const auto& c : cases) {
    // ParseReplyLine is handed the line without its line end, as the reader produces it.
    const SmtpReplyLine r = ParseReplyLine(c.line);
    // Streaming the line makes a failing case name itself in the output.
    EXPECT_EQ(r.valid, c.valid) << c.line;
    EXPECT_EQ(r.code, c.code) << c.line;
    EXPECT_EQ(r.more, c.more) << c.line;
  }
}

// A copy of the reader's reply taken when it ends. operator== lets EXPECT_EQ compare whole vectors
// of replies. It leaves out more, since a finished reply ends on a last line.
struct ReadReply {
  std::vector<std::string> lines;
  bool valid;
  int code;
  bool operator==(const ReadReply& o) const { return lines == o.lines && valid == o.valid && code == o.code; }
};
// gtest finds this PrintTo, so mismatched replies print as their lines rather than raw bytes.
void PrintTo(const ReadReply& r, std::ostream* os) {
  *os << (r.valid ? "valid " : "invalid ") << r.code << " [";
  for (const auto& l : r.lines) *os << '"' << l << "\" ";
  *os << "]";
}

// Feeds the pieces one after the other and answers every whole reply read.
std::vector<ReadReply> ReadAll(SmtpReplyReader& reader, const std::vector<std::string>& pieces) {
  // Replies are collected only at kReplyEnd; lines before that still belong to a reply being
  // gathered.
  std::vector<ReadReply> replies;
  for (const auto& piece : pieces) {
    reader.Feed(piece.data(), piece.size());
    std::string line;
    SmtpReplyReader::Read read;
    // Next answers kNothing once no whole line is left in the buffer. The loop therefore drains
    // every line one piece completed before the next piece is fed.
    while ((read = reader.Next(line)) != SmtpReplyReader::kNothing) {
      // Each line handed out is also the newest line of Reply(), so the reply grows one line per
      // read.
      EXPECT_EQ(line, reader.Reply().lines.back());
      if (read == SmtpReplyReader::kReplyEnd)
        replies.push_back({reader.Reply().lines, reader.Reply().valid, reader.Reply().code});
    }
  }
  return replies;
}

// The code of a valid reply is that of its last line. A line that is no reply line ends the reply
// and makes it invalid with code 0. Continuation lines that were read stay in the reply, not in
// Unfinished, which holds only bytes that have no line end yet.
TEST(ReplyReader, GathersTheLinesOfOneReply) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<ReadReply> replies;
    std::string unfinished;
  } cases[] = {
      {"one line", {"250 OK\r\n"}, {{{"250 OK"}, true, 250}}, ""},
      {"multi-line reply in one piece is one reply",
       {"250-smtpd.test\r\n250-SIZE\r\n250 AUTH PLAIN\r\n"},
       {{{"250-smtpd.test", "250-SIZE", "250 AUTH PLAIN"}, true, 250}},
       ""},
      {"multi-line reply byte by byte",
       {"2", "5", "0", "-", "a", "\r", "\n", "2", "5", "0", " ", "b", "\r", "\n"},
       {{{"250-a", "250 b"}, true, 250}},
       ""},
      {"two replies in one piece",
       {"220-hello\r\n220 there\r\n250 OK\r\n"},
       {{{"220-hello", "220 there"}, true, 220}, {{"250 OK"}, true, 250}},
       ""},
      {"judged by the last line",
       {"250-fine\r\n550 no after all\r\n"},
       {{{"250-fine", "550 no after all"}, true, 550}},
       ""},
      {"LF alone ends a line",
       {"250-a\n250 b\n354 go\n"},
       {{{"250-a", "250 b"}, true, 250}, {{"354 go"}, true, 354}},
       ""},
      {"CR and LF in separate pieces", {"250 OK\r", "\n"}, {{{"250 OK"}, true, 250}}, ""},
      {"a line that is no reply line ends the reply",
       {"250-a\r\nHello\r\n250 b\r\n"},
       {{{"250-a", "Hello"}, false, 0}, {{"250 b"}, true, 250}},
       ""},
      {"empty line", {"\r\n"}, {{{""}, false, 0}}, ""},
      {"zero byte inside a line",
       {std::string("250 a\0b\r\n", 9)},
       {{{std::string("250 a\0b", 7)}, true, 250}},
       ""},
      {"continuation without its end is no reply yet", {"250-a\r\n250-b\r\n"}, {}, ""},
      {"line without its end", {"250 OK"}, {}, "250 OK"},
      {"the rest after a whole reply", {"250 OK\r\n221 by"}, {{{"250 OK"}, true, 250}}, "221 by"},
  };
  for (const auto& c : cases) {
    // A fresh reader per case keeps bytes and half-read replies from carrying over.
    SmtpReplyReader reader;
    EXPECT_EQ(ReadAll(reader, c.pieces), c.replies) << c.name;
    EXPECT_EQ(reader.Unfinished(), c.unfinished) << c.name;
    EXPECT_FALSE(reader.Overlong()) << c.name;
  }
}

// longest is exactly kMaxLine bytes: the four bytes of "250 " plus kMaxLine - 4 x's. One more byte
// before the line end is overlong, ended or not. A lone trailing CR is not counted, since its LF
// may still arrive.
TEST(ReplyReader, OverlongLineEndedOrNot) {
  const std::string longest = "250 " + std::string(SmtpReplyReader::kMaxLine - 4, 'x');
  struct Case {
    std::string bytes;
    bool overlong;
  } cases[] = {
      {longest + "\r\n", false},
      {longest + "y\r\n", true},
      {longest + "\r", false},  // its LF may still come
      {longest + "yz", true},
  };
  for (const auto& c : cases) {
    SmtpReplyReader reader;
    reader.Feed(c.bytes.data(), c.bytes.size());
    std::string line;
    while (reader.Next(line) != SmtpReplyReader::kNothing) {
    }
    EXPECT_EQ(reader.Overlong(), c.overlong) << c.bytes.size();
    // Clear drops the overlong state and buffered bytes. The next "250 OK" then reads as a fresh
    // one-line reply, ending at once.
    reader.Clear();
    EXPECT_FALSE(reader.Overlong());
    reader.Feed("250 OK\r\n", 8);
    EXPECT_EQ(reader.Next(line), SmtpReplyReader::kReplyEnd);
    EXPECT_EQ(line, "250 OK");
  }
}

}  // namespace
