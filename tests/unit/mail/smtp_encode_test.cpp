/*
 * Exercises the encoders of outgoing mail and checks them against one another. Header text is
 * built by EncodeHeaderText, folded by FoldHeaderLine, and decoded back word by word with
 * Base64Decode. Address entries go through ParseAddressList into items that WriteMailbox and
 * WriteAddressList write out again. EncodeParameterValue gives the reference bytes that the
 * segments of FileNameParameterLines must join back into. Body text goes through SMTPLineClass,
 * whose QPEncode and SJIStoJIS convert it and whose three cutters take one line at a time off a
 * string. The int type argument picks the character set family: 0, 1 or 2, as the expected charset
 * names show.
 */
#include "Smtp_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Smtp_codec.h"

namespace {

// The escape that opens two-byte mode, the one that returns to one-byte text, and the two-byte
// code written for a byte that starts no character. The expectations below are built from these,
// so each case shows where a run opens and closes.
const std::string kIn = "\x1b$B", kOut = "\x1b(B", kGeta = "\x22\x2e";

TEST(QPEncode, EscapesEqualsAndHighBytesOnly) {
  SMTPLineClass line;
  // '=' must itself be escaped because it starts every escape; letters stay as they are.
  EXPECT_EQ("a=3Db", line.QPEncode("a=b"));
  // Blanks and a tab are left alone even at the end of the text; only 0xE9 becomes =E9, in
  // uppercase hex.
  EXPECT_EQ("caf=E9 \t ", line.QPEncode("caf\xe9 \t "));
  // Longer than the scratch buffer: every byte arrives, in order.
  std::string big(300, '\xff');
  std::string expected;
  // 300 input bytes give 900 output characters, three per byte.
  for (int i = 0; i < 300; ++i) expected += "=FF";
  EXPECT_EQ(expected, line.QPEncode(big));
}

// Runs of two-byte output share one pair of escapes, whether they come from pairs, from half-width
// katakana made full-width, or from geta marks. ASCII between runs closes one run and opens the
// next.
TEST(SJIStoJIS, Cases) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ascii unchanged", "abc", "abc"},
      {"hiragana pair", "\x82\xa0", kIn + "\x24\x22" + kOut},
      {"ideographic space", "\x81\x40", kIn + "\x21\x21" + kOut},
      {"two runs around ascii", "\x82\xa0x\x82\xa0", kIn + "\x24\x22" + kOut + "x" + kIn + "\x24\x22" + kOut},
      // A byte that starts no character becomes the geta mark, so that the
      // text stays 7-bit; the byte after it is read on its own.
      {"lead byte at end", "a\xe0", "a" + kIn + kGeta + kOut},
      {"lead byte at end of a run", "\x82\xa0\x82", kIn + "\x24\x22" + kGeta + kOut},
      {"lead before 0x7f", "\x82\x7f", kIn + kGeta + kOut + "\x7f"},
      {"lead before low byte then pair", "\x82\x30\x82\xa0",
       kIn + kGeta + kOut + "0" + kIn + "\x24\x22" + kOut},
      {"a pair beyond JIS X 0208 (user-defined, vendor rows)", "\xf0\x40\xfa\x40",
       kIn + kGeta + kGeta + kOut},
      {"empty cells and rows of JIS X 0208 (a gap in row 2, NEC's row 13, past row 84's end)",
       "\x81\xad\x87\x40\xea\xa5", kIn + kGeta + kGeta + kGeta + kOut},
      {"the last cell of JIS X 0208 is a character", "\xea\xa4", kIn + "\x74\x26" + kOut},
      {"bytes that no character starts with", "\x80\xa0\xfd\xff", kIn + kGeta + kGeta + kGeta + kGeta + kOut},
      {"one-byte katakana become full-width", "\xb1\xb2", kIn + "\x25\x22\x25\x24" + kOut},
      {"voiced mark joined", "\xb6\xde", kIn + "\x25\x2c" + kOut},
      {"semi-voiced mark joined", "\xca\xdf", kIn + "\x25\x51" + kOut},
      {"mark without a combined form stays a mark", "\xb1\xde", kIn + "\x25\x22\x21\x2b" + kOut},
      {"katakana run joins a two-byte run", "\x82\xa0\xb1", kIn + "\x24\x22\x25\x22" + kOut},
  };
  for (const auto& c : cases) {
    // A new object for each case, so nothing a previous conversion left in it can change the
    // result.
    SMTPLineClass line;
    EXPECT_EQ(c.out, line.SJIStoJIS(c.in)) << c.name;
  }
  SMTPLineClass line;
  std::string many, expected = kIn;
  for (int i = 0; i < 200; ++i) many += "\x82\xa0", expected += "\x24\x22";
  // 200 characters in one run give a single opening escape, 400 code bytes and a single closing
  // escape, so the converter does not reopen two-byte mode within this run.
  EXPECT_EQ(expected + kOut, line.SJIStoJIS(many));
}

TEST(Base64EncodeBuffer, PaddingAndBlockSize) {
  char out[128];
  // The return value is the count of characters written, and the output is NUL-terminated as
  // EXPECT_STREQ needs; empty input writes an empty string and returns 0.
  EXPECT_EQ(0, Base64EncodeBuffer("", 0, out));
  EXPECT_STREQ("", out);
  // One byte gives four characters with two '=', and two bytes give four characters with one '='.
  EXPECT_EQ(4, Base64EncodeBuffer("M", 1, out));
  EXPECT_STREQ("TQ==", out);
  EXPECT_EQ(4, Base64EncodeBuffer("Ma", 2, out));
  EXPECT_STREQ("TWE=", out);
  std::string block(45, 'x');
  // 45 is a multiple of 3, so 45 bytes encode to exactly 60 characters with no padding.
  EXPECT_EQ(60, Base64EncodeBuffer(block.data(), 45, out));
  EXPECT_EQ(nullptr, std::strchr(out, '='));
}

TEST(EncodeHeaderText, AsciiStaysOtherwiseOneWord) {
  // Plain ASCII needs no encoded word and comes back unchanged whatever the type; empty text stays
  // empty.
  EXPECT_EQ("Hello there", EncodeHeaderText("Hello there", 0));
  EXPECT_EQ("", EncodeHeaderText("", 2));
  // Types 0 and 1 send the same 0xE9 byte; only the charset label differs.
  EXPECT_EQ("=?ISO-8859-1?B?Q2Fm6Q==?=", EncodeHeaderText("Caf\xe9", 0));
  EXPECT_EQ("=?ISO-8859-2?B?Q2Fm6Q==?=", EncodeHeaderText("Caf\xe9", 1));
  // Converted to ISO-2022-JP before base64.
  EXPECT_EQ("=?ISO-2022-JP?B?GyRCJCIbKEI=?=", EncodeHeaderText("\x82\xa0", 2));
  // A cut-off character at the end goes into the word as the geta mark.
  EXPECT_EQ("=?ISO-2022-JP?B?" + Base64Encode(kIn + "\x24\x22" + kGeta + kOut) + "?=",
            EncodeHeaderText("\x82\xa0\x82", 2));
  // Labelled as the bytes are: recoded into the ISO set where it has room,
  // else in the Windows code page.
  EXPECT_EQ("=?ISO-8859-2?B?qQ==?=", EncodeHeaderText("\x8a", 1));
  EXPECT_EQ("=?windows-1250?B?gA==?=", EncodeHeaderText("\x80", 1));
  EXPECT_EQ("=?windows-1252?B?gA==?=", EncodeHeaderText("\x80", 0));
  // An unknown stored type still carries the text.
  EXPECT_EQ("=?ISO-8859-1?B?Q2Fm6Q==?=", EncodeHeaderText("Caf\xe9", 7));
}

// Words of at most 75 characters, cut between characters, that give the text
// back when decoded one by one; the first leaves room for the field name.
TEST(EncodeHeaderText, LongTextBecomesSeveralWords) {
  std::string japanese;
  for (int i = 0; i < 40; ++i) japanese += "\x93\xfa\x96\x7b\xb6\xde";  // 日本 and a voiced half-width ka
  struct Case {
    const char* name;
    std::string text;
    int charConvType;
    const char* prefix;
    std::string decoded;  // what the words give back, joined
  } cases[] = {
      {"ISO-8859-1", std::string(300, '\xe9'), 0, "=?ISO-8859-1?B?", std::string(300, '\xe9')},
      {"Windows-1252", "\x93" + std::string(200, 'q') + "\x94", 0, "=?windows-1252?B?",
       "\x93" + std::string(200, 'q') + "\x94"},
      {"ISO-2022-JP", japanese, 2, "=?ISO-2022-JP?B?", ""},
  };
  for (const auto& c : cases) {
    // The third argument, 9, is the room a field name such as "Subject: " takes on the first line.
    const std::string value = EncodeHeaderText(c.text, c.charConvType, 9);
    EXPECT_EQ(std::string::npos, value.find_first_of("\r\n")) << c.name;
    std::string joined;
    size_t words = 0;
    // Walks the value word by word, splitting at single blanks, and counts the words.
    for (size_t start = 0; start < value.size(); ++words) {
      size_t end = std::min(value.find(' ', start), value.size());
      const std::string word = value.substr(start, end - start);
      // The first word plus the 9-character field name, and each later word plus its leading
      // blank, must fit in 76 characters. That allows at most 67 characters for the first word and
      // 75 for each later one.
      EXPECT_LE(word.size() + (words == 0 ? 9 : 1), 76u) << c.name << ": " << word;
      ASSERT_EQ(0u, word.find(c.prefix)) << c.name << ": " << word;
      ASSERT_EQ("?=", word.substr(word.size() - 2)) << c.name;
      // Strips the prefix and the closing "?=" and decodes what lies between them.
      const std::string bytes =
          Base64Decode(word.substr(std::strlen(c.prefix), word.size() - std::strlen(c.prefix) - 2));
      if (c.charConvType == 2) {
        // Each word stands alone: it opens two-byte mode and closes it.
        EXPECT_EQ(kIn, bytes.substr(0, 3)) << c.name;
        EXPECT_EQ(kOut, bytes.substr(bytes.size() - 3)) << c.name;
        EXPECT_EQ(0u, (bytes.size() - 6) % 2) << c.name;
      }
      joined += bytes;
      start = end + 1;
    }
    // Every case is long enough to need more than three words.
    EXPECT_GT(words, 3u) << c.name;
    // The JIS case leaves decoded empty: each word carries its own escapes, so the joined bytes
    // differ from a one-run conversion and are not compared.
    if (!c.decoded.empty()) {
      EXPECT_EQ(c.decoded, joined) << c.name;
    }
  }
  // Without a field name beside it the first word is a full one too.
  const std::string value = EncodeHeaderText(std::string(42, '\xe9'), 0);
  EXPECT_EQ(std::string::npos, value.find(' ')) << value;
}

TEST(FoldHeaderLine, FoldsOnlyWhatPassesTheLimits) {
  std::string words;
  // 150 short words with blanks between them give a long line with many places to fold.
  for (int i = 0; i < 150; ++i) words += " word" + std::to_string(i);
  // 1209 characters without a blank, so no fold at a blank can bring them within a line.
  const std::string run(1209, 's');
  // Encoded words already sized for a 9-character field name, the input the encoded flag is set
  // for.
  const std::string encoded = EncodeHeaderText(std::string(100, '\xe9'), 0, 9);
  struct Case {
    const char* name;
    std::string line;
    size_t keep;
    bool encoded, text;
    bool folded;
    size_t widest;  // at most
  } cases[] = {
      {"a short line stays", "Subject: hi", 9, false, false, false, 11},
      {"998 characters stay one line", "X-Note: " + std::string(990, 'n'), 8, false, true, false, 998},
      {"a long line folds before blanks", "Subject:" + words, 9, false, true, true, 78},
      {"a run that no fold helps becomes words", "Subject: " + run, 9, false, true, true, 76},
      {"an address run is left as it is", "To: <" + run + "@x.org>", 4, false, false, false, 1221},
      {"encoded words fold at 76", "Subject: " + encoded, 9, true, true, true, 76},
  };
  for (const auto& c : cases) {
    // keep is the length of the field name and its blank, which stays on the first line. The last
    // two flags say whether the line holds encoded words and whether a run may become words. With
    // both false, the To line of 5 + 1209 + 7 = 1221 characters comes back whole.
    const auto lines = FoldHeaderLine(c.line, c.keep, c.encoded, c.text);
    EXPECT_EQ(c.folded, lines.size() > 1) << c.name;
    // The first line still begins with the field name, for example "Subject:" when keep is 9.
    EXPECT_EQ(0u, lines[0].find(c.line.substr(0, c.keep - 1))) << c.name;
    std::string unfolded;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), c.widest) << c.name << ": " << lines[i];
      if (i > 0) {
        // A continuation: one blank, then text.
        EXPECT_EQ(' ', lines[i][0]) << c.name;
        EXPECT_NE(' ', lines[i][1]) << c.name;
      }
      unfolded += lines[i];
    }
    // Without the run, joining the lines gives back the input exactly, so folding only breaks
    // lines before blanks already there. With the run, the run is replaced by encoded words, and
    // each continuation starts with " =?us-ascii?B?".
    if (c.line.find(run) == std::string::npos) {
      EXPECT_EQ(c.line, unfolded) << c.name;  // folding alone takes nothing away
    } else if (c.folded) {
      for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(0u, lines[i].find(" =?us-ascii?B?")) << lines[i];
    }
  }
}

TEST(FormatRFC822Date, DayNamesPaddingAndZone) {
  const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
  // This form pads the day to two digits. The bias is in minutes with its sign flipped in the
  // text, so 300 gives -0500 and -330 gives +0530.
  EXPECT_EQ("Tue, 05 Mar 2024 14:07:09 -0000", FormatRFC822Date(t, 0));
  EXPECT_EQ("Tue, 05 Mar 2024 14:07:09 +0100", FormatRFC822Date(t, -60));
  EXPECT_EQ("Tue, 05 Mar 2024 14:07:09 -0500", FormatRFC822Date(t, 300));
  EXPECT_EQ("Tue, 05 Mar 2024 14:07:09 +0530", FormatRFC822Date(t, -330));
  // A date with no time part gives midnight.
  EXPECT_EQ("Sun, 31 Dec 2023 00:00:00 -0000", FormatRFC822Date(EncodeDate(2023, 12, 31), 0));
}

// A name or comment that needs encoding goes out as encoded words of what a
// reader shows: the quotes that protected its commas are no part of it.
TEST(EncodeDisplayText, WordsOfTheShownText) {
  // Expected values are built with EncodeHeaderText itself, so each case checks which text gets
  // encoded rather than the base64 bytes.
  auto words = [](const std::string& text, int type) { return EncodeHeaderText(text, type); };
  struct Case {
    const char* name;
    std::string typed;
    int type;
    std::string sent;
  } cases[] = {
      {"ASCII keeps its quotes", "\"Smith, Jo\" (Sales)", 0, "\"Smith, Jo\" (Sales)"},
      {"quotes dropped", "\"M\xfcller, J\xfcrgen\"", 0, words("M\xfcller, J\xfcrgen", 0)},
      {"escapes taken off", "\"J\xf6 \\\"Jr\\\" \\\\\"", 0, words("J\xf6 \"Jr\" \\", 0)},
      {"atom and quoted string are one phrase", "J\xf6 \"Jr\"", 0, words("J\xf6 Jr", 0)},
      {"quoted strings that touch", "\"J\xf6\"\"rg\"", 0, words("J\xf6rg", 0)},
      {"windows-1250 only", "\"\x84Nowak\x93, Jan\"", 1, words("\x84Nowak\x93, Jan", 1)},
      {"a comment keeps its parentheses", "(B\xfcro, K\xf6ln)", 0, "(" + words("B\xfcro, K\xf6ln", 0) + ")"},
      {"an ASCII name beside an 8-bit comment", "\"Smith, Jo\" (K\xf6ln)", 0,
       "\"Smith, Jo\" (" + words("K\xf6ln", 0) + ")"},
      {"a word set apart from a comment", "J\xf6(Sales)", 0, words("J\xf6", 0) + " (Sales)"},
      // 0x5C is the trail byte of 予 and 表, no backslash.
      {"Shift_JIS trail bytes", "\"\x95\x5c, \x97\x5c\x92\xe8\x95\x5c\"", 2,
       words("\x95\x5c, \x97\x5c\x92\xe8\x95\x5c", 2)},
  };
  // Quotes and backslash escapes are taken off only when the text needs encoding; ASCII display
  // text keeps them as typed.
  for (const auto& c : cases) EXPECT_EQ(c.sent, EncodeDisplayText(c.typed, c.type)) << c.name;
}

// Each item of an entry as the one reading gives it: "M:" and the mailbox as
// the writer puts it ("m:" a group's member), "G:" a group's name, "R:" a
// refused item with its reason; empty pieces left out.
std::vector<std::string> Reading(const std::string& entry, int type) {
  std::vector<std::string> out;
  for (const auto& item : ParseAddressList(entry, type)) {
    // item.begin and item.end are offsets into the entry, so a refused item shows the text as
    // typed, followed by its reason.
    const std::string typed = entry.substr(item.begin, item.end - item.begin);
    if (item.kind == AddressItem::kMailbox)
      out.push_back((item.member ? "m:" : "M:") + WriteMailbox(item.mailbox, type));
    else if (item.kind == AddressItem::kGroup)
      out.push_back("G:" + item.mailbox.name);
    else if (item.kind == AddressItem::kRefused)
      out.push_back("R:" + typed + item.reason);
  }
  return out;
}

TEST(ParseAddressList, OneReadingOfEachItem) {
  using List = std::vector<std::string>;
  // The reason text for an entry that holds two addresses; refused readings expect it right after
  // the typed text.
  const std::string two = std::string(kTwoAddresses);
  struct Case {
    const char* name;
    std::string entry;
    int type;
    List items;
  } cases[] = {
      {"a bare address", "jo@example.com", 0, {"M:jo@example.com"}},
      {"words before a bare address are its name",
       "Jo A. Smith jo@example.com",
       0,
       {"M:Jo A. Smith <jo@example.com>"}},
      {"words after it its comment", "jo@example.com Smith", 0, {"M:<jo@example.com> (Smith)"}},
      {"the bracketed address wins, the text before it is the name",
       "support@vendor.example <ticket-123@help.vendor.example>",
       0,
       {"M:\"support@vendor.example\" <ticket-123@help.vendor.example>"}},
      {"two bare addresses", "jo@example.com ann@example.org", 0, {"R:jo@example.com ann@example.org" + two}},
      {"a bracketed one and another",
       "<jo@example.com> ann@example.org",
       0,
       {"R:<jo@example.com> ann@example.org" + two}},
      {"two named ones",
       "Jo <jo@example.com> Ann <ann@example.net>",
       0,
       {"R:Jo <jo@example.com> Ann <ann@example.net>" + two}},
      {"a quote left open before two",
       "\"Jo Smith <jo@old.example> <jo@new.example>",
       0,
       {"R:\"Jo Smith <jo@old.example> <jo@new.example>" + two}},
      {"a TAB separates words", "Jo Smith\tjo@example.com", 0, {"M:Jo Smith <jo@example.com>"}},
      {"control characters too", "Jo\x01Smith \x7fjo@example.com", 0, {"M:Jo Smith <jo@example.com>"}},
      {"mailto: is no part of the address",
       "Jo Smith <mailto:jo@example.com>, MAILTO:ann@example.org",
       0,
       {"M:Jo Smith <jo@example.com>", "M:ann@example.org"}},
      {"a name with specials goes in quotes",
       "Jo@Home <jo@example.com>, Jo [Sales] <jo@example.com>",
       0,
       {"M:\"Jo@Home\" <jo@example.com>", "M:\"Jo [Sales]\" <jo@example.com>"}},
      {"a quote left open is escaped", "Jo\"s Bar <b@x.com>", 0, {"M:\"Jo\\\"s Bar\" <b@x.com>"}},
      {"one that ends a name closes it", "Jo\\\" <jo@x.com>", 0, {"M:\"Jo\\\\\" <jo@x.com>"}},
      {"a quote left open at the name's start closes at its end",
       "\"Jo Smith jo@example.com",
       0,
       {"M:\"Jo Smith\" <jo@example.com>"}},
      {"a comment left open closes",
       "<ann@example.com> (\\\";jo@example.org",
       0,
       {"M:<ann@example.com> (\\\\\")", "M:jo@example.org"}},
      {"parentheses without partners",
       "Sales) Jo (East <jo@example.com>",
       0,
       {"M:(Sales) Jo (East) <jo@example.com>"}},
      {"doubled brackets", "Jo <jo@x.com>>, <<jo@example.com>", 0, {"M:Jo <jo@x.com>", "M:<jo@example.com>"}},
      {"blanks in the brackets", "<jo @ example . com >", 0, {"M:<jo@example.com>"}},
      {"two words in the brackets", "<a b@example.com>", 0, {"R:<a b@example.com>"}},
      {"no address", "Sales Department", 0, {"R:Sales Department"}},
      {"groups give their members",
       "Partners: ben@x.org, \"Carol\" <carol@x.org>; dave@x.org, Empty: ;",
       0,
       {"G:Partners", "m:ben@x.org", "m:\"Carol\" <carol@x.org>", "M:dave@x.org", "G:Empty"}},
      {"quoted strings that touch are one word",
       "\"Jo\"\"Smith\" <jo@example.com>, \"Jo\"\"S\"@Home <s@x.org>",
       0,
       {"M:\"Jo\"\"Smith\" <jo@example.com>", "M:\"JoS@Home\" <s@x.org>"}},
      {"what quotes and comments hold is theirs",
       "\"Smith, Jo <jo@old.example>\" <jo@new.example> (Team; <B>)",
       0,
       {"M:\"Smith, Jo <jo@old.example>\" <jo@new.example> (Team; <B>)"}},
      // Shift_JIS: the full-width space is 0x81 0x40, and 0x5C is the
      // second byte of 表 and 予; neither is "@" or a backslash.
      {"a trail byte 0x40 in a name",
       "\x93\x63\x92\x86\x81\x40S.Tanaka <tanaka@example.co.jp>",
       2,
       {"M:\x93\x63\x92\x86\x81\x40S.Tanaka <tanaka@example.co.jp>"}},
      {"a trail byte 0x40 in a group's name",
       "\x89\x63\x8b\xc6\x81\x40\x95\x94: a@example.jp, b@example.jp;",
       2,
       {"G:\x89\x63\x8b\xc6\x81\x40\x95\x94", "m:a@example.jp", "m:b@example.jp"}},
      {"Shift_JIS comments nest",
       "a@example.jp (\x95\x5c (\x97\x5c) \x89\x63), b@example.jp",
       2,
       {"M:<a@example.jp> (\x95\x5c (\x97\x5c) \x89\x63)", "M:b@example.jp"}},
      {"Shift_JIS quoted strings",
       "\"\x95\x5c, \x97\x5c\" <a@example.jp>, b@example.jp",
       2,
       {"M:\"\x95\x5c, \x97\x5c\" <a@example.jp>", "M:b@example.jp"}},
      {"the same bytes in Windows-1252",
       "\"\x95\x5c, \x97\x5c\" <a@example.jp>, b@example.jp",
       0,
       {"R:\"\x95\x5c", "M:\"\x97\\\\\" <a@example.jp>", "M:b@example.jp"}},
  };
  // Readings are compared as whole lists, so an extra, missing or reordered item fails the case.
  for (const auto& c : cases) EXPECT_EQ(c.items, Reading(c.entry, c.type)) << c.name;
}

// A quote or parenthesis left open is a letter however many there are: no
// count of them changes where the mail goes, and the reading stays linear.
TEST(ParseAddressList, LeftOpenIsALetterAtAnyCount) {
  for (size_t n : {1, 7, 8, 9, 64, 20000}) {
    const std::string entry = std::string(n, '(') + " (<decoy@example.net>) jo@example.org";
    // For every count of unmatched '(', the parenthesised decoy stays a comment and StripAngles
    // returns the plain address after it.
    EXPECT_EQ("jo@example.org", StripAngles(entry)) << n;
  }
  // A run of 20000 '(' read alone, after a quote, or 20000 backslashes after a quote, each form a
  // single token.
  EXPECT_EQ(1u, TokenizeAddress(std::string(20000, '('), 0).size());
  EXPECT_EQ(1u, TokenizeAddress("\"" + std::string(20000, '('), 0).size());
  EXPECT_EQ(1u, TokenizeAddress("\"" + std::string(20000, '\\'), 0).size());
}

// The views the header and the envelope take of a kept line.
TEST(SplitAddress, ViewsOfTheFirstMailbox) {
  struct Case {
    const char *text, *name, *address, *comment, *bare;
  } cases[] = {
      {"  Ann Lee <ann@x.org> (work) ", "Ann Lee", "<ann@x.org>", "(work)", "ann@x.org"},
      {"ann@x.org", "", "ann@x.org", "", "ann@x.org"},
      {"ann@x.org (Ann Lee)", "", "<ann@x.org>", "(Ann Lee)", "ann@x.org"},
      {"\"Jo <jo@old.example>\" <jo@new.example>", "\"Jo <jo@old.example>\"", "<jo@new.example>", "",
       "jo@new.example"},
      {"Sales Department", "", "", "", ""},
      {"<>", "", "", "", ""},
  };
  for (const auto& c : cases) {
    // Outputs start as "?" so that each check shows SplitAddress wrote the field, including when
    // it writes an empty one.
    std::string name = "?", address = "?", comment = "?";
    SplitAddress(c.text, name, address, comment);
    EXPECT_EQ(c.name, name) << c.text;
    EXPECT_EQ(c.address, address) << c.text;
    EXPECT_EQ(c.comment, comment) << c.text;
    // StripAngles gives the first address without brackets; an entry with no address, or only <>,
    // gives an empty string.
    EXPECT_EQ(c.bare, StripAngles(c.text)) << c.text;
  }
}

// A name or comment in encoded words keeps its folded line within 76
// characters wherever on the line it begins: the comment's words leave room
// for the "(" before them and the ")" and "," after them.
TEST(WriteMailbox, EncodedWordsKeepTheFoldedLineWithin76) {
  // 3 types by 40 offsets by 60 lengths by 3 placements makes 21600 lines. The address grows with
  // pad, so the name or comment starts at each place along the line.
  for (int type : {0, 1, 2})
    for (size_t pad = 0; pad < 40; ++pad)
      for (size_t n = 1; n <= 60; ++n) {
        // Type 2 text is made of byte pairs, so it holds whole two-byte characters; the other
        // types use one 8-bit byte per character.
        const std::string text =
            type == 2 ? std::string(2 * n, '\x88') : std::string(n, type ? '\x80' : '\xfc');
        AddressMailbox m;
        m.address = std::string(pad + 1, 'a') + "@x.org";
        m.brackets = true;
        // The text as the name, as the whole comment, and inside a comment after the ASCII "Jo ".
        for (const auto& part :
             {std::make_pair(text, std::string()), std::make_pair(std::string(), "(" + text + ")"),
              std::make_pair(std::string(), "(Jo " + text + ")")}) {
          m.name = part.first;
          m.comment = part.second;
          // The line is built as it appears in a list, with the 4-character "To: " before it and a
          // "," after it, then folded with keep 4.
          const std::string line = "To: " + WriteMailbox(m, type, true, 4, 1) + ",";
          for (const auto& folded : FoldHeaderLine(line, 4, true, false))
            EXPECT_LE(folded.size(), 76u) << type << " " << pad << " " << n << ": " << folded;
        }
      }
}

// A header's address list: each mailbox through the writer, separators and
// the blanks before items as typed (a ";" outside a group as ","), refused
// items left out, a group left open closed.
TEST(WriteAddressList, MailboxesWrittenSeparatorsAsTyped) {
  EXPECT_EQ("a@x.org,b@x.org, c@x.org,", WriteAddressList("a@x.org,b@x.org; c@x.org;", 0, 0));
  // The mailbox gains brackets, "bad" is refused and dropped, and the separators around it stay,
  // giving ",,".
  EXPECT_EQ("Jo Smith <jo@x.org> ,, <c@x.org>", WriteAddressList("Jo Smith jo@x.org ; bad, <c@x.org>", 0, 0));
  // A ";" closes the group it belongs to. The group left open at the end gets a closing ";", and
  // "Inner:" does not appear in the output.
  EXPECT_EQ("Team: a@x.org;, b@x.org, Open: c@x.org;",
            WriteAddressList("Team: a@x.org; b@x.org; Open: Inner: c@x.org", 0, 0));
  // Members go through the mailbox writer too, so a name holding "@" is quoted.
  EXPECT_EQ("Team: a@x.org, \"Jo@Home\" <b@x.org>;",
            WriteAddressList("Team: a@x.org, Jo@Home <b@x.org>;", 0, 0));
  // A group closed by its ";" is parted by a "," from what follows it.
  EXPECT_EQ("Team:;, <ann@x.org>", WriteAddressList("Team:; <ann@x.org>", 0, 0));
  // A group's name of a comment alone gets a word.
  EXPECT_EQ("\"\" (Team): a@x.org;", WriteAddressList("(Team): a@x.org;", 0, 0));
  const std::string south =
      "S\xfc"
      "d";  // not the escape \xfcd
  // An 8-bit group name is written as an encoded word followed by " :".
  EXPECT_EQ(EncodeHeaderText(south, 0) + " : a@x.org;", WriteAddressList(south + ": a@x.org;", 0, 0));
}

// The three cutters take the next output line off the front of a text,
// which keeps the rest.
TEST(LineCutters, TakeTheNextLineAndKeepTheRest) {
  using Cutter = std::string (SMTPLineClass::*)(std::string&, int);
  // All three cutters share one signature, so one table can drive them through member pointers.
  // Each returns the line and leaves the rest in its string argument.
  const Cutter plain = &SMTPLineClass::CutLine, jis = &SMTPLineClass::CutLineJIS,
               qp = &SMTPLineClass::CutLineQP;
  // width is counted in characters. A plain cut keeps a word longer than the width whole, with its
  // blank. A QP escape is never split: in "abcd=E9x" with width 5, the '=' is the fifth character
  // but the escape would end at the seventh, so the line stops at "abcd"; in "ab=E9xyz" the escape
  // ends at the fifth, so it stays. JIS text is cut between two-byte codes, and each part is
  // framed by its own escapes.
  struct Case {
    Cutter cut;
    const char* name;
    std::string in;
    int width;
    std::string line, rest;
  } cases[] = {
      {plain, "fits", "short", 10, "short", ""},
      {plain, "blank at width", "abcd efgh", 5, "abcd ", "efgh"},
      {plain, "last blank before width", "ab cd efgh", 7, "ab cd ", "efgh"},
      {plain, "long word whole with its blank", "abcdefgh ij", 4, "abcdefgh ", "ij"},
      {plain, "long word without blank", "abcdefgh", 4, "abcdefgh", ""},

      {jis, "JIS fits", "abc", 5, "abc", ""},
      {jis, "JIS blank break", "abc defgh", 5, "abc ", "defgh"},
      {jis, "JIS no break: cut between characters, two-byte mode closed and reopened",
       kIn + "\x24\x22\x24\x22\x24\x22" + kOut, 5, kIn + "\x24\x22" + kOut, kIn + "\x24\x22\x24\x22" + kOut},
      {jis, "JIS cut where the run ends leaves no empty escape", kIn + "\x24\x22" + kOut + "abcdef", 5,
       kIn + "\x24\x22" + kOut, "abcdef"},
      {jis, "JIS one-byte text is cut at the width", "abcdefgh", 5, "abcde", "fgh"},
      {jis, "JIS ideographic space reopens", kIn + "\x24\x22\x21\x21\x24\x22\x24\x22" + kOut, 6,
       kIn + "\x24\x22\x21\x21" + kOut, kIn + "\x24\x22\x24\x22" + kOut},

      {qp, "QP fits", "abc", 5, "abc", ""},
      {qp, "QP last blank within the width", "ab cd efgh", 7, "ab cd ", "efgh"},
      {qp, "QP long word cut at the width", "abcdefgh", 5, "abcde", "fgh"},
      {qp, "QP escape at the width's last character moves on", "abcd=E9x", 5, "abcd", "=E9x"},
      {qp, "QP escape across the width moves on", "abc=E9xy", 5, "abc", "=E9xy"},
      {qp, "QP escape ending at the width stays", "ab=E9xyz", 5, "ab=E9", "xyz"},
  };
  for (const auto& c : cases) {
    SMTPLineClass l;
    std::string text = c.in;
    // Calls the chosen cutter on a fresh object; text is changed in place to what is left.
    EXPECT_EQ(c.line, (l.*c.cut)(text, c.width)) << c.name;
    EXPECT_EQ(c.rest, text) << c.name;
  }
}

TEST(EncodeParameterValue, CharsetAndPercentEncoding) {
  // The value is the charset, two quotes, then the text, with 8-bit bytes and the blank written as
  // %XX in uppercase hex while letters and '.' stay.
  EXPECT_EQ("ISO-8859-1''R%E9sum%E9%20a.txt", EncodeParameterValue("R\xe9sum\xe9 a.txt", 0));
  EXPECT_EQ("windows-1252''%80.txt", EncodeParameterValue("\x80.txt", 0));
  // Type 1 recodes 0x8A to 0xA9 before percent-encoding, as RecodeToIso does below; type 2 is sent
  // under the Shift_JIS label as it stands.
  EXPECT_EQ("ISO-8859-2''%A9.txt", EncodeParameterValue("\x8a.txt", 1));
  EXPECT_EQ("Shift_JIS''%82%A0.txt", EncodeParameterValue("\x82\xa0.txt", 2));
}

// Only the C1 range 0x80 to 0x9F sets Windows-1252 apart from ISO-8859-1;
// Windows-1250 has its own table, with holes outside that range too.
TEST(RecodeToIso, ChoosesTheWindowsSetOnlyForBytesOutsideTheIsoOne) {
  const struct {
    int type;
    uint8_t byte;
    const char* charset;
    uint8_t sent;
  } rows[] = {
      {0, 0x7F, "ISO-8859-1", 0x7F},   {0, 0x80, "windows-1252", 0x80}, {0, 0x81, "windows-1252", 0x81},
      {0, 0x8D, "windows-1252", 0x8D}, {0, 0x8F, "windows-1252", 0x8F}, {0, 0x90, "windows-1252", 0x90},
      {0, 0x9D, "windows-1252", 0x9D}, {0, 0x9F, "windows-1252", 0x9F}, {0, 0xA0, "ISO-8859-1", 0xA0},
      {0, 0xFF, "ISO-8859-1", 0xFF},   {1, 0x80, "windows-1250", 0x80}, {1, 0x81, "windows-1250", 0x81},
      {1, 0x8A, "ISO-8859-2", 0xA9},   {1, 0x9F, "ISO-8859-2", 0xBC},   {1, 0xA0, "ISO-8859-2", 0xA0},
      {1, 0xA1, "ISO-8859-2", 0xB7},   {1, 0xA6, "windows-1250", 0xA6}, {1, 0xFF, "ISO-8859-2", 0xFF},
  };
  // Under type 0 no byte changes, and only 0x80 to 0x9F choose the Windows label. Under type 1,
  // bytes the ISO set holds at another place are moved there (0x8A to 0xA9, 0x9F to 0xBC, 0xA1 to
  // 0xB7), while 0x80, 0x81 and 0xA6 keep the Windows label.
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << r.type << " byte 0x" << std::hex << int{r.byte});
    // The byte sits between two ASCII letters, so the check also shows that they stay unchanged.
    std::string text = std::string("a") + static_cast<char>(r.byte) + "z";
    // RecodeToIso changes the text in place and returns whether it now fits the ISO set;
    // TextCharsetName turns the type and that flag into the label.
    const bool iso = RecodeToIso(text, r.type);
    EXPECT_EQ(r.charset, TextCharsetName(r.type, iso));
    EXPECT_EQ(std::string("a") + static_cast<char>(r.sent) + "z", text);
  }
}

// The bytes of one segment's value; false on a broken %XX escape.
bool PercentDecoded(const std::string& value, std::string& bytes) {
  bytes.clear();
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      bytes += value[i];
      continue;
    }
    // A '%' needs two hex digits after it; for "%E" at the end, i + 2 equals the size and the
    // value is refused.
    if (i + 2 >= value.size() || !std::isxdigit(static_cast<unsigned char>(value[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(value[i + 2])))
      return false;
    // Two hex digits give a byte from 0 to 255, for example "E9" gives 233; i then skips past both
    // digits.
    bytes += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return true;
}

// Whole Shift_JIS characters: no lead byte without the byte it leads.
bool WholeShiftJIS(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    // A byte from 0x81 to 0x9F or from 0xE0 to 0xFC leads a pair, and the byte after it is skipped
    // whatever it is, even an ASCII letter. A lead byte in the last place leaves its pair
    // unfinished.
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      if (++i == bytes.size()) return false;
    }
  }
  return true;
}

// Long names in Windows-1252 (with an en dash), Windows-1250 and Shift_JIS,
// whose trail bytes in the ASCII range ("T", "c") must stay with their lead byte.
const std::string kLongGerman =
    "Angebot f\xfcr die Gartenm\xf6"
    "bel der Familie M\xfcller \x96 St\xfchle, Tische und Sonnenschirme 2024.txt";
const std::string kLongPolish =
    "\xa3\xf3"
    "d\x9f \x96 sprawozdanie kwartalne dzia\xb3u sprzeda\xbfy dla wojew\xf3"
    "dztwa \xb3\xf3"
    "dzkiego.txt";
const std::string kLongJapanese =
    "\x8c\xa9\x90\xcf\x8f\x91\x82\xc6\x90\xbf\x8b\x81\x8f\x91\x82\xcc\x8dT\x82\xa6\x81i\x8a\x94\x8e\xae"
    "\x89\xef\x8e\xd0\x8eR\x93"
    "c\x8f\xa4\x93X\x97l\x81"
    "A\x93\xf1\x81Z\x93\xf1\x8el\x94N\x93x\x91\xe6\x8eO\x8el\x94\xbc\x8a\xfa\x95\xaa\x81j.txt";

TEST(FileNameParameterLines, OneLineWhenItFitsElseContinuationsWithin78) {
  const std::string a60(60, 'a');
  struct Case {
    const char* name;
    std::string text;
    int charConvType;
    std::vector<std::string> lines;  // exactly, when given
  } cases[] = {
      {"short ASCII stays quoted on one line", "Report 2024.pdf", 0, {"    filename=\"Report 2024.pdf\""}},
      {"ASCII on exactly 78 characters stays",
       std::string(63, 'a'),
       0,
       {"    filename=\"" + std::string(63, 'a') + "\""}},
      {"ASCII one over goes on as quoted continuations",
       a60 + "aaaa",
       0,
       {"    filename*0=\"" + a60 + "\";", "    filename*1=\"aaaa\""}},
      {"short 8-bit stays on one line", "R\xe9sum\xe9.txt", 0, {"    filename*=ISO-8859-1''R%E9sum%E9.txt"}},
      {"8-bit on exactly 78 characters stays",
       "\xe9" + std::string(49, 'a'),
       0,
       {"    filename*=ISO-8859-1''%E9" + std::string(49, 'a')}},
      {"8-bit one over: charset in the first segment only",
       "\xe9" + std::string(50, 'a'),
       0,
       {"    filename*0*=ISO-8859-1''%E9" + std::string(46, 'a') + ";", "    filename*1*=aaaa"}},
      {"an escape that would pass the line starts the next",
       std::string(47, 'a') + "\xe9" + std::string(3, 'a'),
       0,
       {"    filename*0*=ISO-8859-1''" + std::string(47, 'a') + ";", "    filename*1*=%E9aaa"}},
      {"a long German name with a dash", kLongGerman, 0, {}},
      {"a long Central European name", kLongPolish, 1, {}},
      {"a long Japanese name is cut between characters", kLongJapanese, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The four-blank indent and the name are part of each line, and 78 is the limit for the whole
    // line. 'filename="' after the indent is 14 characters, so 63 ASCII letters plus the closing
    // quote make exactly 78.
    const auto lines = FileNameParameterLines("filename", c.text, c.charConvType);
    // For 8-bit text the one-line head through ISO-8859-1'' is 26 characters, so %E9 and 49
    // letters end at 78. A segment head with *0* is 28, so 47 letters reach 75, and %E9 plus the
    // ';' would reach 79; the escape therefore moves to the next segment.
    if (!c.lines.empty()) {
      EXPECT_EQ(c.lines, lines);
    }
    // A single line needs no reassembly; the exact lines, where given, were already compared
    // above.
    if (lines.size() == 1) continue;
    // What the one-line form would carry: the charset and the bytes.
    const std::string whole = EncodeParameterValue(c.text, c.charConvType);
    const std::string charset = whole.substr(0, whole.find("''"));
    std::string wholeBytes;
    ASSERT_TRUE(PercentDecoded(whole.substr(charset.size() + 2), wholeBytes));
    // Any byte with the top bit set selects the percent-encoded segments named *N*; ASCII names
    // use quoted *N segments.
    const bool extended = std::any_of(c.text.begin(), c.text.end(), [](char ch) { return ch & 0x80; });
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      EXPECT_LE(line.size(), 78u) << line;
      const bool last = i + 1 == lines.size();
      // Every segment but the last ends with ';', and only the first carries the charset.
      EXPECT_EQ(!last, line.back() == ';') << line;
      std::string head = "    filename*" + std::to_string(i) + (extended ? "*=" : "=\"");
      if (extended && i == 0) head += charset + "''";
      ASSERT_EQ(0u, line.find(head)) << line;
      std::string value = line.substr(head.size(), line.size() - head.size() - (last ? 0 : 1));
      if (!extended) {
        ASSERT_EQ('"', value.back()) << line;
        value.pop_back();
        joined += value;
        continue;
      }
      std::string bytes;
      ASSERT_TRUE(PercentDecoded(value, bytes)) << line;
      if (c.charConvType == 2) {
        // Each segment must hold whole two-byte characters, so no pair is split across lines.
        EXPECT_TRUE(WholeShiftJIS(bytes)) << line;
      }
      joined += bytes;
    }
    // For 8-bit names the joined segments must equal the encoded bytes rather than the typed text,
    // since type 1 may recode bytes; ASCII names must come back exactly as typed.
    EXPECT_EQ(extended ? wholeBytes : c.text, joined);
  }
}

TEST(FindText, Cases) {
  // Positions count from 1: "cid:part" starts at offset 4 of "src=cid:part1", so 5 comes back; -1
  // means not found.
  EXPECT_EQ(5, FindText("src=cid:part1", "CID:PART", true));
  // With false the search is case-sensitive, so the uppercase pattern is not found.
  EXPECT_EQ(-1, FindText("src=cid:part1", "CID:PART", false));
  // An empty pattern is found at position 1.
  EXPECT_EQ(1, FindText("abc", "", true));
  EXPECT_EQ(-1, FindText("ab", "abc", true));
  // Ignoring case covers ASCII letters only, so 0xE9 and 0xC9 do not match.
  EXPECT_EQ(-1, FindText("\xe9", "\xc9", true));
}

}  // namespace
