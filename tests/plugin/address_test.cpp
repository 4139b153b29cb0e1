// Address cleaning and the recipient and sender functions.
#include "LinkedPluginTest.h"
#include "Plugin_address.h"
#include "Smtp_encode.h"

namespace {

using Addresses = LinkedPluginTest;

// Each case feeds raw text to CleanEmailAddresses and checks which items come out valid, and in
// what rewritten form, and which are refused. Rewriting closes unbalanced quotes and parentheses,
// brackets an address once a name or comment stands beside it, and turns trailing words into a
// comment. Some refusals carry an explanation after the item.
TEST_F(Addresses, ItemsAreCheckedAndRewrittenIntoAddressTexts) {
  // valid and invalid hold the exact expected lines in order; empty means that list must stay
  // empty.
  struct Case {
    const char* name;
    std::string param;
    Lines valid, invalid;
  } cases[] = {
      {"bare address", "jo@example.com", {"jo@example.com"}, {}},
      {"in brackets", "<jo@example.com>", {"<jo@example.com>"}, {}},
      {"missing closing bracket", "<jo@example.com", {"<jo@example.com>"}, {}},
      {"missing opening bracket", "jo@example.com>", {"<jo@example.com>"}, {}},
      {"name and bracketed address", "Jo Smith <jo@example.com>", {"Jo Smith <jo@example.com>"}, {}},
      {"name and bare address", "Jo Smith jo@example.com", {"Jo Smith <jo@example.com>"}, {}},
      {"address and comment", "jo@example.com (Jo Smith)", {"<jo@example.com> (Jo Smith)"}, {}},
      {"comment left open", "jo@example.com (Jo Smith", {"<jo@example.com> (Jo Smith)"}, {}},
      {"name with quote left open", "\"Jo Smith jo@example.com", {"\"Jo Smith\" <jo@example.com>"}, {}},
      {"quoted name with comma", "\"Smith, Jo\" <jo@example.com>", {"\"Smith, Jo\" <jo@example.com>"}, {}},
      {"unquoted name with comma", "Smith, Jo <jo@example.com>", {"Jo <jo@example.com>"}, {"Smith"}},
      // Balanced names and comments keep their form; only a missing partner is added.
      {"name with a comment", "Jo (Sales) <jo@example.com>", {"Jo (Sales) <jo@example.com>"}, {}},
      {"comment before the name", "(Sales) Jo <jo@example.com>", {"(Sales) Jo <jo@example.com>"}, {}},
      {"quoted word in a name", "Jo \"Junior\" <jo@example.com>", {"Jo \"Junior\" <jo@example.com>"}, {}},
      {"quoted name", "\"Jo Smith\" <jo@example.com>", {"\"Jo Smith\" <jo@example.com>"}, {}},
      {"parenthesis inside a quoted name",
       "\"Smith, Jo (Sales)\" <jo@example.com>",
       {"\"Smith, Jo (Sales)\" <jo@example.com>"},
       {}},
      {"comment in a name left open", "Jo (Sales <jo@example.com>", {"Jo (Sales) <jo@example.com>"}, {}},
      {"quoted name left open", "\"Jo <jo@example.com>", {"\"Jo\" <jo@example.com>"}, {}},
      {"comment in a name never opened", "Sales) Jo <jo@example.com>", {"(Sales) Jo <jo@example.com>"}, {}},
      {"comment around the name left open",
       "(Sales Jo <jo@example.com>",
       {"(Sales Jo) <jo@example.com>"},
       {}},
      {"nested comment after the address",
       "<jo@example.com> (Jo (Sales))",
       {"<jo@example.com> (Jo (Sales))"},
       {}},
      {"comment after the address never opened", "jo@example.com Sales)", {"<jo@example.com> (Sales)"}, {}},
      {"two addresses in one item",
       "jo@example.com ann@example.org",
       {},
       {"jo@example.com ann@example.org" + std::string(kTwoAddresses)}},
      {"words after the address are its comment", "jo@example.com Smith", {"<jo@example.com> (Smith)"}, {}},
      {"the bracketed address wins, the one before it is the name",
       "jo@old.example <jo@new.example>",
       {"\"jo@old.example\" <jo@new.example>"},
       {}},
      {"a TAB between the cells of a row", "Jo Smith\tjo@example.com", {"Jo Smith <jo@example.com>"}, {}},
      {"a link's mailto:", "Jo Smith <mailto:jo@example.com>", {"Jo Smith <jo@example.com>"}, {}},
      {"doubled brackets", "Jo <jo@x.com>>\r<<jo@example.com>>", {"Jo <jo@x.com>", "<jo@example.com>"}, {}},
      {"letters outside ASCII in the domain",
       "jo@m\xfcller.de",
       {},
       {"jo@m\xfcller.de (not sent: an address with letters outside ASCII needs SMTPUTF8, which Quorix does "
        "not "
        "speak)"}},
      {"list with empty piece and final comma",
       " a@b.cc ,,  c@d.ee, e@f.gg,",
       {"a@b.cc", "c@d.ee", "e@f.gg"},
       {}},
      {"rejected items are trimmed", "  nobody  \r\tx@y.zz", {"x@y.zz"}, {"nobody"}},
      {"domain without dot", "jo@localhost", {}, {"jo@localhost"}},
      {"domain ending in dot", "jo@example.", {}, {"jo@example."}},
      {"several dots and lines", "a@mail.example.co.uk\rb@c.d", {"a@mail.example.co.uk", "b@c.d"}, {}},
      {"empty lines only", "\r\r", {}, {}},
      // Quoted strings and comments are the name's or the comment's,
      // whatever they hold; the address is outside them.
      {"quoted name holding an address",
       "\"Jo Smith <jo@old.example>\" <jo@new.example>",
       {"\"Jo Smith <jo@old.example>\" <jo@new.example>"},
       {}},
      {"comment holding brackets",
       "Ann (Team <B>) <ann@example.org>",
       {"Ann (Team <B>) <ann@example.org>"},
       {}},
      {"quoted name holding a bracket", "\"a>b\" <c@example.net>", {"\"a>b\" <c@example.net>"}, {}},
      {"8-bit name holding brackets",
       "\"Vertrieb <Nord> M\xfcller\" <hans@example.de>",
       {"\"Vertrieb <Nord> M\xfcller\" <hans@example.de>"},
       {}},
      {"comment holding a comma", "smith@example.com (Smith, Jo)", {"<smith@example.com> (Smith, Jo)"}, {}},
      {"semicolons as Outlook separates",
       "ann@example.org; jo@example.com;",
       {"ann@example.org", "jo@example.com"},
       {}},
      {"a group gives its members",
       "Partners: ben@example.com, \"Carol\" <carol@example.com>;",
       {"ben@example.com", "\"Carol\" <carol@example.com>"},
       {}},
      {"blanks inside the brackets", "Steve < steve@example.com >", {"Steve <steve@example.com>"}, {}},
      {"a quote left open swallows no comma", "\"open, ann@example.org", {"ann@example.org"}, {"\"open"}},
      {"a quoted local part",
       "\"user@other.example\"@example.com",
       {},
       {"\"user@other.example\"@example.com"}},
      {"a piece of what the brackets hold", "<a b@example.com>", {}, {"<a b@example.com>"}},
      {"letters outside ASCII in the address",
       "J\xf6rg <j\xf6rg@example.de>",
       {},
       {"J\xf6rg <j\xf6rg@example.de> (not sent: an address with letters outside ASCII needs SMTPUTF8, which "
        "Quorix does not speak)"}},
  };
  // Fresh lists per case keep one case's results from leaking into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList params, valid, invalid;
    // SetText splits on line breaks, so "\r" separates items just as commas, semicolons and group
    // syntax do inside the cleaner. The "doubled brackets" and "several dots and lines" cases
    // depend on this.
    params.SetText(c.param);
    // f() is the plugin object from the LinkedPluginTest fixture.
    f().CleanEmailAddresses(params, valid, invalid);
    EXPECT_EQ(c.valid, LinesOf(valid));
    EXPECT_EQ(c.invalid, LinesOf(invalid));
  }
}

// Each target pairs the assign and append function numbers with the message list they fill, so the
// same sequence runs for To, CC and BCC.
TEST_F(Addresses, RecipientFunctionsAnswerWhatTheyKeptAndRefused) {
  struct Target {
    uint32_t assign, append;
    std::string name;
    std::function<TStrings&(clsPluginFunctions&)> list;
  } targets[] = {
      {11, 12, "To", [](clsPluginFunctions& p) -> TStrings& { return *p.MsgTo; }},
      {16, 17, "CC", [](clsPluginFunctions& p) -> TStrings& { return *p.MsgCC; }},
      {18, 19, "BCC", [](clsPluginFunctions& p) -> TStrings& { return *p.MsgBCC; }},
  };
  for (const Target& t : targets) {
    SCOPED_TRACE(t.name);
    // The list is a reference into the plugin, so it shows the effect of every call that follows.
    TStrings& list = t.list(f());
    // The answer lists the kept addresses and then, under their own heading, the refused items.
    EXPECT_EQ(t.name + " Assigned:\ra@b.cc\rInvalid addresses:\rbad", Call(t.assign, "a@b.cc, bad"));
    EXPECT_EQ(t.name + " Appended:\ra@b.cc\r<c@d.ee>", Call(t.append, "a@b.cc\r<c@d.ee>"));
    EXPECT_EQ((Lines{"a@b.cc", "a@b.cc", "<c@d.ee>"}), LinesOf(list));  // duplicates kept
    // An append with no valid address changes nothing; the count check below confirms three
    // entries remain.
    EXPECT_EQ("ERROR: " + t.name + "Append: No valid addresses found:\rnope", Call(t.append, "nope"));
    EXPECT_EQ(3, list.Count());
    // For append, both "0" and an empty parameter mean there is nothing to add. For assign, the
    // same two values clear the list further down.
    EXPECT_EQ("ERROR: " + t.name + "Append: Nothing to append.", Call(t.append, "0"));
    EXPECT_EQ("ERROR: " + t.name + "Append: Nothing to append.", Call(t.append, ""));
    // x@y is refused like "nope" because its domain has no dot.
    EXPECT_EQ("ERROR: " + t.name + "Assign: No valid addresses found:\rnope\rx@y",
              Call(t.assign, "nope,x@y"));
    EXPECT_TRUE(list.Empty());  // an assign replaces even when it keeps nothing
    Call(t.assign, "a@b.cc");
    EXPECT_EQ(t.name + " Cleared.", Call(t.assign, "0"));
    EXPECT_TRUE(list.Empty());
    Call(t.assign, "a@b.cc");
    EXPECT_EQ(t.name + " Cleared.", Call(t.assign, ""));
    EXPECT_TRUE(list.Empty());
  }
}

TEST_F(Addresses, FromKeepsTheFirstAcceptedAddress) {
  // Only one sender is kept: the second address is dropped without being listed as invalid.
  EXPECT_EQ("From Assigned to Jo <jo@example.com>", Call(13, "Jo <jo@example.com>, ann@example.org"));
  EXPECT_EQ("Jo <jo@example.com>", f().MsgFrom);
  EXPECT_EQ("From Assigned to \"Sales <EU>\" <sales@example.com>",
            Call(13, "\"Sales <EU>\" <sales@example.com>"));
  // The error names only the first item, and the failed assignment leaves From empty, as the next
  // line checks.
  EXPECT_EQ("ERROR: FromAssign: Invalid email address: nobody", Call(13, "nobody\rsomebody"));
  EXPECT_EQ("", f().MsgFrom);
  // Not the first item: the first that is an address.
  EXPECT_EQ("From Assigned to Sales <sales@example.com>",
            Call(13, "Sales Department\rSales sales@example.com"));
  Call(13, "a@b.cc");
  // "0" clears the sender, just as it clears recipient lists.
  EXPECT_EQ("From Cleared.", Call(13, "0"));
  EXPECT_EQ("", f().MsgFrom);
}

// An extra header line that names people goes into the header mailbox by
// mailbox: each of its items must be an address the envelope could carry.
TEST_F(Addresses, ExtraAddressLinesNeedAnAddressInEveryItem) {
  // Every refusal starts with this text, followed by the quoted line, a colon and the offending
  // item.
  const std::string refused = "Email Headers Added:\rERROR: EmailHeaderAppend: Invalid address in ";
  struct Case {
    // A null answer means the line is accepted and echoed back unchanged.
    const char *line, *answer;
  } cases[] = {
      {"Reply-To=Team: Jo Smith <jo@example.com>, desk@example.org;", nullptr},
      {"Sender=M\xfcller: Jo <jo@example.com>", nullptr},
      {"Reply-To=M\xfcller; Jo <jo@example.com>", "\"Reply-To=M\x9fller; Jo <jo@example.com>\": M\x9fller"},
      {"Errors-To=Team: Jo, ann@example.org;", "\"Errors-To=Team: Jo, ann@example.org;\": Jo"},
      {"Reply-To=jo@m\xfcller.de",
       "\"Reply-To=jo@m\x9fller.de\": jo@m\x9fller.de (not sent: an address with letters outside ASCII needs "
       "SMTPUTF8, which Quorix does not speak)"},
      {"X-Note=M\xfcller; Jo", nullptr},  // no address field: plain text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Clearing first makes the count checks below reflect only the current line.
    f().MsgExtraHeaders->Clear();
    // The host passes Mac Roman, where \xfc is \x9f.
    std::string line = c.line;
    for (char& ch : line)
      if (ch == '\xfc') ch = '\x9f';
    const std::string answer = Call(46, line);
    // A refused line adds no header, while an accepted one adds exactly one.
    if (c.answer) {
      EXPECT_EQ(refused + c.answer, answer);
      EXPECT_EQ(0, f().MsgExtraHeaders->Count());
    } else {
      EXPECT_EQ("Email Headers Added:\r" + line, answer);
      EXPECT_EQ(1, f().MsgExtraHeaders->Count());
    }
  }
}

// Text is split into pieces. In plain mode empty pieces are kept, except a trailing one after the
// last delimiter. In quoted mode pieces that are empty to begin with are dropped, yet a blank
// piece trimmed to "" stays. A quote that is never closed swallows every delimiter after it.
TEST(SplitString, PlainAndQuotedModes) {
  struct Case {
    std::string text;
    char delimiter;
    bool quotes, trim;
    Lines pieces;
  } cases[] = {
      {",one,,two,", ',', false, false, {"", "one", "", "two"}},
      {",one,,\"two\",", ',', true, false, {"one", "\"two\""}},
      {" a | b |", '|', false, false, {"a ", " b "}},
      {" a | b |", '|', false, true, {"a", "b"}},
      {"\"x,y\",z", ',', true, false, {"\"x,y\"", "z"}},
      {"\"open, never closed", ',', true, false, {"\"open, never closed"}},
      {"a, ,b\"", ',', true, true, {"a", "", "b\""}},
      {"", ',', false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList pieces;
    // A leftover entry shows that SplitString replaces the list's contents rather than appending
    // to them.
    pieces.Add("old");
    SplitString(c.text, c.delimiter, pieces, c.quotes, c.trim);
    // The list's iterators give the pieces in order for direct comparison with the expected lines.
    EXPECT_EQ(c.pieces, std::vector<std::string>(pieces.begin(), pieces.end()));
  }
}

}  // namespace
