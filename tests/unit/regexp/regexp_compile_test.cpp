// The compiler: byte code of patterns under each syntax flag, the compile messages, and the
// object's state around a failed compile.
#include <gtest/gtest.h>

#include <string>

#include "Plugin_regexp.h"
#include "regexp_test_util.h"

namespace {

// Most cases start from these three flags and add one more, so each case shows one flag's effect.
constexpr int kCleaner = MRE_BARE_PARENS | MRE_BARE_BAR | MRE_STRICT_OPERATORS;  // 35

// Exactly one of code and message is checked, chosen by whether message is null.
struct CompileCase {
  const char* name;
  int flags;
  std::string pattern;
  Bytes code;           // expected code, when it compiles
  const char* message;  // expected message, when it does not
};

// Only the name is printed, so each parameterized failure is labelled by its case.
void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.name; }

class CompileTable : public testing::TestWithParam<CompileCase> {};

// Compile answers 0 on success with an empty ErrorText, and -2 with a message on failure. ASSERT
// stops a failed compile before its code is compared.
TEST_P(CompileTable, GivesTheCodeOrMessage) {
  const CompileCase& c = GetParam();
  clsMyRegExp re;
  re.SetSyntax(c.flags);
  re.Pattern = c.pattern;
  int result = re.Compile();
  if (c.message != nullptr) {
    EXPECT_EQ(result, -2);
    EXPECT_EQ(re.ErrorText, c.message);
  } else {
    ASSERT_EQ(result, 0) << re.ErrorText;
    EXPECT_EQ(re.ErrorText, "");
    EXPECT_EQ(CodeOf(re.PatternBuffer), c.code);
  }
}

// Expected code for kAddressPattern, joined piece by piece. Each of the three one-or-more classes
// is a dummy failure jump, a failure jump past its complemented set, and a repeat back, followed
// by the separator byte. The optional angle brackets at both ends are one-byte loops and also end
// in repeats.
const Bytes kAddressCode = Join({
    {CodeFailureJump, 5, 0, CodeExact, '<', CodeRepeatOne, 251, 255},  // "<*"
    {CodeDummyFailureJump, 3, 0, CodeFailureJump, 36, 0},              // first class, one or more
    SetOf(" \"()<>,@", true),
    {CodeRepeatOne, 220, 255, CodeExact, '@'},
    {CodeDummyFailureJump, 3, 0, CodeFailureJump, 36, 0},  // second class: no backslash, no dot
    SetOf(" \"()<>,\\.", true),
    {CodeRepeatOne, 220, 255, CodeExact, '.'},
    {CodeDummyFailureJump, 3, 0, CodeFailureJump, 36, 0},  // third class
    SetOf(" \"()<>,", true),
    {CodeRepeatOne, 220, 255},
    {CodeFailureJump, 5, 0, CodeExact, '>', CodeRepeatOne, 251, 255, CodeEnd},  // ">*"
});

// The cases cover how alternation and loops are laid out, and when a loop becomes a repeat: "a*a"
// and "\\w+" stay jumps. They also cover how each flag turns a character into an operator or an
// ordinary byte, sets, escapes and every compile message. Two-digit references read the first
// digit as units and the second as tens: "\\v01" gives 0 + 1×10 = 10, and "\\v10" gives 1.
const CompileCase kCompileCases[] = {
    {"alternation jumps over the second branch",
     kCleaner,
     "a|b",
     {11, 5, 0, 4, 97, 9, 2, 0, 4, 98, 0},
     nullptr},
    {"optional item", kCleaner, "x?y", {11, 2, 0, 4, 120, 4, 121, 0}, nullptr},
    {"one byte loop becomes a repeat",
     kCleaner,
     "ab*c",
     {4, 97, 11, 5, 0, 4, 98, 22, 251, 255, 4, 99, 0},
     nullptr},
    {"loop whose byte can follow it stays a jump",
     kCleaner,
     "a*a",
     {11, 5, 0, 4, 97, 9, 248, 255, 4, 97, 0},
     nullptr},
    {"one or more starts with a dummy failure jump",
     kCleaner,
     "a+b",
     {13, 3, 0, 11, 5, 0, 4, 97, 22, 251, 255, 4, 98, 0},
     nullptr},
    {"group loop keeps one failure point",
     kCleaner,
     "(ab)*c",
     {11, 11, 0, 6, 1, 4, 97, 4, 98, 7, 1, 12, 245, 255, 4, 99, 0},
     nullptr},
    {"starred group of one byte",
     kCleaner,
     "(a)*b",
     {11, 9, 0, 6, 1, 4, 97, 7, 1, 12, 247, 255, 4, 98, 0},
     nullptr},
    {"any byte repeated at the end", kCleaner, ".*", {11, 4, 0, 5, 22, 252, 255, 0}, nullptr},
    {"word class loop stays a jump", kCleaner, "\\w+", {13, 3, 0, 11, 5, 0, 20, 1, 9, 248, 255, 0}, nullptr},
    {"star with nothing to repeat is dropped", kCleaner, "^*a", {1, 4, 97, 0}, nullptr},
    {"misplaced operators are ordinary without strict flag", 0, "*a", {4, 42, 4, 97, 0}, nullptr},
    {"caret inside is ordinary without strict flag", 0, "a^b", {4, 97, 4, 94, 4, 98, 0}, nullptr},
    {"star at the start is an error when strict", kCleaner, "*a", {}, "Badly placed special character"},
    {"caret inside is an error when strict", kCleaner, "a^b", {}, "Badly placed special character"},
    {"dollar inside is an error when strict", kCleaner, "a$b", {}, "Badly placed special character"},
    {"dollar at the end", kCleaner, "a$", {4, 97, 2, 0}, nullptr},
    {"dollar before a bar", kCleaner, "a$|b", {11, 6, 0, 4, 97, 2, 9, 2, 0, 4, 98, 0}, nullptr},
    {"dollar before a close", kCleaner, "(a$)", {6, 1, 4, 97, 2, 7, 1, 0}, nullptr},
    {"quoted bar is ordinary with bare bar", kCleaner, "\\|", {4, '|', 0}, nullptr},
    {"bare bar is ordinary without its flag", 0, "a|b", {4, 97, 4, '|', 4, 98, 0}, nullptr},
    {"quoted bar separates without its flag", 0, "a\\|b", {11, 5, 0, 4, 97, 9, 2, 0, 4, 98, 0}, nullptr},
    {"quoted parentheses group without their flag", 0, "\\(a\\)", {6, 1, 4, 97, 7, 1, 0}, nullptr},
    {"bare parentheses are ordinary without their flag", 0, "(a)", {4, '(', 4, 97, 4, ')', 0}, nullptr},
    {"quoted parentheses are ordinary with their flag", kCleaner, "\\(", {4, '(', 0}, nullptr},
    {"quoted plus is the operator with its flag",
     kCleaner | MRE_QUOTED_PLUS_QM,
     "a\\+",
     {13, 3, 0, 11, 5, 0, 4, 97, 22, 251, 255, 0},
     nullptr},
    {"bare plus is ordinary with quoted flag",
     kCleaner | MRE_QUOTED_PLUS_QM,
     "a+?",
     {4, 97, 4, '+', 4, '?', 0},
     nullptr},
    {"bar binds loosely without tight flag",
     kCleaner,
     "^a|b",
     {11, 6, 0, 1, 4, 97, 9, 2, 0, 4, 98, 0},
     nullptr},
    {"bar binds tighter than the anchor with tight flag",
     kCleaner | MRE_TIGHT_BAR,
     "^a|b",
     {1, 11, 5, 0, 4, 97, 9, 2, 0, 4, 98, 0},
     nullptr},
    {"newline separates with its flag",
     kCleaner | MRE_NEWLINE_BAR,
     "a\nb",
     {11, 5, 0, 4, 97, 9, 2, 0, 4, 98, 0},
     nullptr},
    {"newline is ordinary without its flag", kCleaner, "a\nb", {4, 97, 4, 10, 4, 98, 0}, nullptr},
    {"word operators",
     kCleaner,
     "\\w\\W\\<\\>\\b\\B\\`\\'",
     {20, 1, 21, 1, 16, 17, 18, 19, 14, 15, 0},
     nullptr},
    {"word operators off", kCleaner | MRE_NO_WORD_OPS, "\\w\\b\\`", {4, 'w', 4, 'b', 4, '`', 0}, nullptr},
    {"double backslash is a backslash", kCleaner, "\\\\", {4, '\\', 0}, nullptr},
    {"group reference", kCleaner, "(a)\\1", {6, 1, 4, 97, 7, 1, 8, 1, 0}, nullptr},
    {"reference to group zero", kCleaner, "\\0", {}, "Bad match register number"},
    {"set with a leading close bracket", kCleaner, "[]a]", Join({SetOf("]a"), {0}}), nullptr},
    {"dash at the end of a set", kCleaner, "[a-]", Join({SetOf("a-"), {0}}), nullptr},
    {"reversed range", kCleaner, "[z-a]", Join({SetOf("abcdefghijklmnopqrstuvwxyz"), {0}}), nullptr},
    {"range then dash", kCleaner, "[a-c-e]", Join({SetOf("abc-e"), {0}}), nullptr},
    {"complemented set holds newline", kCleaner, "[^a]", Join({SetOf("a", true), {0}}), nullptr},
    {"backslash in a set is a member without escapes", kCleaner, "[\\.]", Join({SetOf("\\."), {0}}), nullptr},
    {"escape in a set with escapes", kCleaner | MRE_ESCAPES, "[\\t\\x41]", Join({SetOf("\tA"), {0}}),
     nullptr},
    {"escapes outside a set", kCleaner | MRE_ESCAPES, "\\n\\x41\\q", {4, 10, 4, 'A', 4, 'q', 0}, nullptr},
    {"no escapes without the flag", kCleaner, "\\n", {4, 'n', 0}, nullptr},
    {"two-digit reference, first digit low", kCleaner | MRE_ESCAPES, "\\v10", {8, 1, 0}, nullptr},
    {"two-digit reference, second digit tens", kCleaner | MRE_ESCAPES, "\\v01", {8, 10, 0}, nullptr},
    {"two-digit reference to zero", kCleaner | MRE_ESCAPES, "\\v00", {}, "Bad match register number"},
    {"two-digit reference with a letter", kCleaner | MRE_ESCAPES, "\\v1x", {}, "Bad match register number"},
    {"two-digit reference cut short",
     kCleaner | MRE_ESCAPES,
     "\\v1",
     {},
     "Regular Expression ends prematurely"},
    {"bad hexadecimal digit", kCleaner | MRE_ESCAPES, "\\xG1", {}, "Bad hexidecimal number"},
    {"hexadecimal escape cut short",
     kCleaner | MRE_ESCAPES,
     "\\x4",
     {},
     "Regular Expression ends prematurely"},
    {"group left open", kCleaner, "(a", {}, "Badly placed parenthesis"},
    {"close without open", kCleaner, "a)", {}, "Badly placed parenthesis"},
    {"set left open", kCleaner, "[ab", {}, "Regular Expression ends prematurely"},
    {"complemented set left open", kCleaner, "[^", {}, "Regular Expression ends prematurely"},
    {"pattern ends in a backslash", kCleaner, "a\\", {}, "Regular Expression ends prematurely"},
    {"address pattern: five loops, all repeats", kCleaner, kAddressPattern, kAddressCode, nullptr},
};

// Each table entry becomes its own test instance, labelled through PrintTo.
INSTANTIATE_TEST_SUITE_P(Patterns, CompileTable, testing::ValuesIn(kCompileCases));

// GroupCount counts the whole match as a group (one "(b)" gives 2 below), so 1 here means the
// address pattern has no group of its own.
TEST(Compile, AddressPatternIs147BytesWithOneGroup) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner);
  re.Pattern = kAddressPattern;
  ASSERT_EQ(re.Compile(), 0);
  EXPECT_EQ(re.Pattern.size(), 43u);
  EXPECT_EQ(re.PatternBuffer.UsedSize, 147);
  EXPECT_EQ(re.PatternBuffer.GroupCount, 1);
}

// Gives an empty string when times is zero or less.
std::string Repeat(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

// Up to 100 bars may be waiting at the end of the pattern; the 101st is refused. Closing a group
// releases the bars inside it, so 60 inside and 60 after compile although 120 appear in all.
// Nesting works the same way: 99 open groups compile, and 100 do not.
TEST(Compile, LimitsOfAlternativesAndNesting) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner);
  re.Pattern = "a" + Repeat("|a", 100);  // 101 alternatives, 100 pending at the end
  EXPECT_EQ(re.Compile(), 0) << re.ErrorText;
  re.Pattern = "a" + Repeat("|a", 101);
  EXPECT_EQ(re.Compile(), -2);
  EXPECT_EQ(re.ErrorText, "Regular Expression too complex");
  // Alternatives inside a closed group are no longer pending.
  re.Pattern = "(a" + Repeat("|a", 60) + ")" + Repeat("|a", 60);
  EXPECT_EQ(re.Compile(), 0) << re.ErrorText;

  re.Pattern = Repeat("(", 99) + "a" + Repeat(")", 99);
  EXPECT_EQ(re.Compile(), 0) << re.ErrorText;
  re.Pattern = Repeat("(", 100) + "a" + Repeat(")", 100);
  EXPECT_EQ(re.Compile(), -2);
  EXPECT_EQ(re.ErrorText, "Regular Expression too complex");
}

// The hundredth "(a)" compiles with no group markers: the tail shows group 99 and then a bare 'a'.
// GroupCount reaches 100 only because the whole match is counted too.
TEST(Compile, GroupsPastNinetyNineGetNoNumber) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner);
  re.Pattern = Repeat("(a)", 100);
  ASSERT_EQ(re.Compile(), 0) << re.ErrorText;
  EXPECT_EQ(re.PatternBuffer.GroupCount, 100);
  Bytes code = CodeOf(re.PatternBuffer);
  Bytes tail = {CodeGroupStart, 99, CodeExact, 'a', CodeGroupEnd, 99, CodeExact, 'a', CodeEnd};
  ASSERT_GE(code.size(), tail.size());
  EXPECT_EQ(Bytes(code.end() - static_cast<long>(tail.size()), code.end()), tail);

  // Range 0 still tries position 0, which is where this match is found.
  re.SearchText = Repeat("a", 100);
  re.Start = 0;
  re.Range = 0;
  EXPECT_EQ(re.Search(), 0);
  ASSERT_EQ(re.Matches.Count(), 100);
  EXPECT_EQ(re.Matches[99], "a");
}

// A jump longer than a 16-bit displacement cannot be written: the compile refuses the
// pattern instead of producing a jump to the wrong place.
TEST(Compile, JumpsBeyondSixteenBitsAreRefused) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner);
  // Here the backward jump of the loop would have to span 1000 sets. The "a|" case needs a forward
  // jump over the same length.
  re.Pattern = "(" + Repeat("[ab]", 1000) + ")*";
  EXPECT_EQ(re.Compile(), -2);
  EXPECT_EQ(re.ErrorText, "Regular Expression too complex");
  re.Pattern = "a|" + Repeat("[ab]", 1000);
  EXPECT_EQ(re.Compile(), -2);
  EXPECT_EQ(re.ErrorText, "Regular Expression too complex");
  // Long code without long jumps is fine.
  re.Pattern = Repeat("[ab]", 1000);
  EXPECT_EQ(re.Compile(), 0) << re.ErrorText;
  // 1000 sets of 33 bytes plus the end byte make 33001. That is far beyond 16 bits, yet no jump
  // crosses it.
  EXPECT_EQ(re.PatternBuffer.UsedSize, 33001);
}

// After a failed compile the object keeps its code area and syntax. Search then refuses with -2
// and no matches instead of running the earlier code.
TEST(Compile, ObjectStaysUsableAfterAFailedCompile) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner);
  re.Pattern = "(ab)+x";
  ASSERT_EQ(re.Compile(), 0);
  uint8_t* area = re.PatternBuffer.Code;
  int32_t allocated = re.PatternBuffer.AllocatedSize;
  EXPECT_EQ(allocated, 2048);
  re.SearchText = "abab";
  re.Start = 0;
  re.Range = 4;
  // -1 is no match: no x follows the "ab" pairs.
  EXPECT_EQ(re.Search(), -1);

  re.Pattern = "a[b";
  EXPECT_EQ(re.Compile(), -2);
  EXPECT_EQ(re.ErrorText, "Regular Expression ends prematurely");
  re.SearchText = "ab";
  re.Range = 2;
  EXPECT_EQ(re.Search(), -2);
  EXPECT_EQ(re.Matches.Count(), 0);

  // SetSyntax answers the flags it replaces. Under 0, the quoted parentheses below form the group.
  EXPECT_EQ(re.SetSyntax(0), kCleaner);
  re.Pattern = "\\(b\\)";
  ASSERT_EQ(re.Compile(), 0) << re.ErrorText;
  EXPECT_EQ(re.ErrorText, "");
  EXPECT_EQ(re.PatternBuffer.Code, area);  // the code area is reused
  EXPECT_EQ(re.PatternBuffer.AllocatedSize, allocated);
  EXPECT_EQ(CodeOf(re.PatternBuffer), (Bytes{6, 1, 4, 'b', 7, 1, 0}));
  EXPECT_EQ(re.PatternBuffer.GroupCount, 2);
  // Search answers the match's start, so 1 is where "b" stands in "ab".
  EXPECT_EQ(re.Search(), 1);
  ASSERT_EQ(re.Matches.Count(), 2);
  EXPECT_EQ(re.Matches[1], "b");
}

// Three groups and 100 sets outgrow the 2048-byte area. The next, small compile keeps the larger
// area but resets the code and the group count. Searching "abc" then finds "b" at 1 with only the
// whole-match group.
TEST(Compile, SecondPatternLeavesNoTraceOfTheFirst) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner);
  re.Pattern = "(a)(b)(c)" + Repeat("[xyz]", 100);
  ASSERT_EQ(re.Compile(), 0);
  EXPECT_EQ(re.PatternBuffer.GroupCount, 4);
  int32_t allocated = re.PatternBuffer.AllocatedSize;
  EXPECT_GT(allocated, 2048);  // grew past the first area

  re.Pattern = "b";
  ASSERT_EQ(re.Compile(), 0);
  EXPECT_EQ(re.PatternBuffer.AllocatedSize, allocated);
  EXPECT_EQ(re.PatternBuffer.GroupCount, 1);
  EXPECT_EQ(CodeOf(re.PatternBuffer), (Bytes{4, 'b', 0}));
  re.SearchText = "abc";
  re.Start = 0;
  re.Range = 3;
  EXPECT_EQ(re.Search(), 1);
  EXPECT_EQ(re.Matches.Count(), 1);
}

// Compile empties Matches even when the pattern is unchanged.
TEST(Compile, CompileClearsMatches) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner);
  re.Pattern = "a";
  ASSERT_EQ(re.Compile(), 0);
  re.SearchText = "a";
  re.Start = 0;
  re.Range = 1;
  ASSERT_EQ(re.Search(), 0);
  ASSERT_EQ(re.Matches.Count(), 1);
  ASSERT_EQ(re.Compile(), 0);
  EXPECT_EQ(re.Matches.Count(), 0);
}

// The constructor already builds tables for flags 0. The second flag set moves operators between
// plain and quoted forms. It lifts OpOr from 2 to 3, above OpLineEnd at 2. It maps quoted v to a
// two-digit reference and turns \w ordinary. StrictOperators is off because that flag is left out.
TEST(Compile, TablesFollowTheFlags) {
  clsMyRegExp re;
  EXPECT_EQ(re.SyntaxFlags, 0);
  EXPECT_TRUE(re.TablesBuilt);
  EXPECT_EQ(re.PlainOps[static_cast<uint8_t>('(')], OpNormal);
  EXPECT_EQ(re.QuotedOps[static_cast<uint8_t>('(')], OpOpenGroup);
  EXPECT_EQ(re.PlainOps[static_cast<uint8_t>('+')], OpPlus);
  EXPECT_EQ(re.Precedence[OpOr], 2);
  EXPECT_EQ(re.Precedence[OpLineStart], 3);
  EXPECT_EQ(re.QuotedOps[static_cast<uint8_t>('v')], OpNormal);

  re.SetSyntax(MRE_BARE_PARENS | MRE_QUOTED_PLUS_QM | MRE_TIGHT_BAR | MRE_ESCAPES | MRE_NO_WORD_OPS);
  EXPECT_EQ(re.PlainOps[static_cast<uint8_t>('(')], OpOpenGroup);
  EXPECT_EQ(re.QuotedOps[static_cast<uint8_t>('(')], OpNormal);
  EXPECT_EQ(re.PlainOps[static_cast<uint8_t>('+')], OpNormal);
  EXPECT_EQ(re.QuotedOps[static_cast<uint8_t>('+')], OpPlus);
  EXPECT_EQ(re.Precedence[OpOr], 3);
  EXPECT_EQ(re.Precedence[OpLineEnd], 2);
  EXPECT_EQ(re.Precedence[OpCloseGroup], 1);
  EXPECT_EQ(re.Precedence[OpEnd], 0);
  EXPECT_EQ(re.QuotedOps[static_cast<uint8_t>('v')], OpGroupRef2);
  EXPECT_EQ(re.QuotedOps[static_cast<uint8_t>('w')], OpNormal);
  EXPECT_TRUE(re.EscapesOn);
  EXPECT_FALSE(re.StrictOperators);

  // The class table does not depend on the flags.
  EXPECT_EQ(re.SyntaxTable[static_cast<uint8_t>('7')], SynWord | SynDigit | SynOctal | SynHex);
  EXPECT_EQ(re.SyntaxTable[static_cast<uint8_t>('f')], SynWord | SynHex);
  EXPECT_EQ(re.SyntaxTable[static_cast<uint8_t>('_')], SynWord);
  EXPECT_EQ(re.SyntaxTable[static_cast<uint8_t>('\t')], SynSpace);
  // Bytes above 0x7F belong to no class.
  EXPECT_EQ(re.SyntaxTable[0xE9], 0);
}

// Either letter case gives 10 to 15. Any byte that is not a hex digit gives 16, including bytes
// above 0x7F.
TEST(Compile, HexDigitValue) {
  EXPECT_EQ(clsMyRegExp::HexDigitValue('0'), 0);
  EXPECT_EQ(clsMyRegExp::HexDigitValue('9'), 9);
  EXPECT_EQ(clsMyRegExp::HexDigitValue('A'), 10);
  EXPECT_EQ(clsMyRegExp::HexDigitValue('f'), 15);
  EXPECT_EQ(clsMyRegExp::HexDigitValue('g'), 16);
  EXPECT_EQ(clsMyRegExp::HexDigitValue(0xC1), 16);
}

}  // namespace
