// The matcher: match positions and group texts, search ranges, loops that repeat the
// empty text, group positions across loops, and the paged backtracking stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Plugin_regexp.h"
#include "Plugin_regexp_stack.h"
#include "regexp_test_util.h"

namespace {

constexpr int kCleaner = MRE_BARE_PARENS | MRE_BARE_BAR | MRE_STRICT_OPERATORS;  // 35
constexpr int kWhole = INT32_MIN;                                                // Range: the text's length

struct SearchCase {
  const char* name;
  std::string pattern;
  std::string text;
  int expected;
  std::vector<std::string> matches;
  int start = 0;
  int range = kWhole;
  int flags = kCleaner;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class SearchTable : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, FindsThePositionAndGroups) {
  const SearchCase& c = GetParam();
  clsMyRegExp re;
  re.SetSyntax(c.flags);
  re.Pattern = c.pattern;
  ASSERT_EQ(re.Compile(), 0) << re.ErrorText;
  re.SearchText = c.text;
  re.Start = c.start;
  re.Range = c.range == kWhole ? static_cast<int32_t>(c.text.size()) : c.range;
  EXPECT_EQ(re.Search(), c.expected);
  std::vector<std::string> matches(re.Matches.begin(), re.Matches.end());
  EXPECT_EQ(matches, c.matches);
}

const SearchCase kSearchCases[] = {
    {"greedy loop", "ab*", "xabbbc", 1, {"abbb"}},
    {"alternatives and groups", "(a|ab)(c|bcd)(d*)", "abcd", 0, {"abcd", "a", "bcd", ""}},
    {"failed alternative is undone", "(a|ab)c", "abc", 0, {"abc", "ab"}},
    {"optional group that took no part", "(x)?(y)", "y", 0, {"y", "", "y"}},
    {"reference to a group that took no part", "(a)|b\\1", "b", -1, {}},
    {"reference repeats the group's text", "(a+)b\\1", "xaabaa", 1, {"aabaa", "aa"}},
    {"reference that differs", "(a)\\1", "ab", -1, {}},
    {"end of text is the last position", "$", "abc", 3, {""}},
    {"empty pattern", "", "abc", 0, {""}},
    {"line start after a newline", "^a", "b\na", 2, {"a"}},
    {"line end before a newline", "a$", "a\nb", 0, {"a"}},
    {"any byte but newline", ".", "\n", -1, {}},
    {"complemented set holds newline", "[^x]", "\n", 0, {"\n"}},
    {"text start counts as a boundary", "\\b", "  abc", 0, {""}},
    {"no inner boundary in one byte", "\\B", "a", -1, {}},
    {"inner non-boundary", "\\B", "ab", 1, {""}},
    {"word start and end", "\\bfoo\\>", "a foo bar", 2, {"foo"}},
    {"word end fails inside a word", "\\bfoo\\>", "foox", -1, {}},
    {"word start", "\\<b", "ab b", 3, {"b"}},
    {"word characters", "\\w+", "  foo_1 bar", 2, {"foo_1"}},
    {"non-word character", "\\W", "ab c", 2, {" "}},
    {"text start only at offset 0", "\\`a", "ba", -1, {}},
    {"text end", "a\\'", "aba", 2, {"a"}},
    {"backwards from the end", "a", "bXa", 2, {"a"}, 2, -2},
    {"backwards to the start", "a", "aXb", 0, {"a"}, 2, -2},
    {"range past the end", "a", "abc", -2, {}, 0, 5},
    {"start past the end", "a", "abc", -2, {}, 5, -3},
    {"negative start", "a", "abc", -2, {}, -1, 1},
    {"one or more of nothing", "x+", "", -1, {}},
    {"star takes all", "x*", "xxxy", 0, {"xxx"}},
    {"range limits the start positions", "b", "aab", -1, {}, 0, 1},
    {"a match may run past the range", "ab", "xab", 1, {"ab"}, 0, 1},
    {"backwards search needing a byte later on", "x@", "x@x@", 2, {"x@"}, 3, -3},
    {"address after a display name",
     kAddressPattern,
     "John Doe <john@example.com>",
     9,
     {"<john@example.com>"}},
    {"bare address", kAddressPattern, "john.doe@mail.example.com", 0, {"john.doe@mail.example.com"}},
    {"backslash between at-sign and dot", kAddressPattern, "john@exa\\mple.com", -1, {}},
    {"domain without a dot", kAddressPattern, "john@localhost", -1, {}},
    {"tab and high bytes inside an address", kAddressPattern, "j\to\xE9@x.y", 0, {"j\to\xE9@x.y"}},
    // A repetition that consumes nothing fails and the loop ends without it; the first
    // one of a one-or-more loop ends the loop.
    {"starred star", "x**", "y", 0, {""}},
    {"starred group that can be empty", "(x*)*y", "xxy", 0, {"xxy", "xx"}},
    {"empty alternative in a loop", "(a|)*b", "aab", 0, {"aab", "a"}},
    {"empty first alternative, one or more", "(|a)+b", "aab", 0, {"aab", "a"}},
    {"one or more of a loop", "(a*)+", "b", 0, {"", ""}},
    {"zero-width body", "(^)*a", "a", 0, {"a", ""}},
    {"empty loop before a failing end", "(x*)*z", "xxy", -1, {}},
    {"nested loops over one byte", "\\*************.", "**", 0, {"**"}, 0, kWhole, 0},
    {"nested one-or-more loops around an empty body", "\\'++++++++d", "xyz", -1, {}},
    {"empty first repetition of one or more", "(a*)+(b*)+c", "bbc", 0, {"bbc", "", "bb"}},
    // A loop keeps the groups of its last repetition.
    {"groups of the last repetition", "((a)*b)+", "baaabb", 0, {"baaabb", "b", "a"}},
    {"groups of the last repetition, two loops",
     "(((a)*b)?((a)*b))*",
     "aaab",
     0,
     {"aaab", "aaab", "", "", "aaab", "a"}},
};

INSTANTIATE_TEST_SUITE_P(Searches, SearchTable, testing::ValuesIn(kSearchCases));

clsMyRegExp& Compiled(clsMyRegExp& re, const std::string& pattern) {
  re.SetSyntax(kCleaner);
  re.Pattern = pattern;
  EXPECT_EQ(re.Compile(), 0) << re.ErrorText;
  return re;
}

int SearchWhole(clsMyRegExp& re, const std::string& text) {
  re.SearchText = text;
  re.Start = 0;
  re.Range = static_cast<int32_t>(text.size());
  return re.Search();
}

TEST(Search, GroupPositionsOfParticipatingAndMissingGroups) {
  clsMyRegExp re;
  Compiled(re, "(x)?(y)");
  ASSERT_EQ(SearchWhole(re, "zy"), 1);
  EXPECT_EQ(re.GroupPositions.Starts[0], 1);
  EXPECT_EQ(re.GroupPositions.Ends[0], 2);
  EXPECT_EQ(re.GroupPositions.Starts[1], -1);
  EXPECT_EQ(re.GroupPositions.Ends[1], -1);
  EXPECT_EQ(re.GroupPositions.Starts[2], 1);
  EXPECT_EQ(re.GroupPositions.Ends[2], 2);
  EXPECT_EQ(re.GroupPositions.Starts[99], -1);
  EXPECT_EQ(re.GroupPositions.Ends[99], -1);
}

TEST(Search, FailedSearchEmptiesMatchesButKeepsPositions) {
  clsMyRegExp re;
  Compiled(re, "b");
  ASSERT_EQ(SearchWhole(re, "ab"), 1);
  EXPECT_EQ(SearchWhole(re, "aa"), -1);
  EXPECT_EQ(re.Matches.Count(), 0);
  EXPECT_EQ(re.GroupPositions.Starts[0], 1);
  EXPECT_EQ(re.GroupPositions.Ends[0], 2);
}

TEST(Search, ConstructedStateAndNeverCompiled) {
  clsMyRegExp re;
  for (int i = 0; i < clsMRE_Registers::kCount; ++i) {
    EXPECT_EQ(re.GroupPositions.Starts[i], 0);
    EXPECT_EQ(re.GroupPositions.Ends[i], 0);
  }
  re.SearchText = "abc";
  re.Start = 0;
  re.Range = 3;
  EXPECT_EQ(re.Search(), -2);  // no code to run
  EXPECT_EQ(re.Matches.Count(), 0);
}

// Each repetition of "(a|b)" leaves two failure points and saves the group, so the
// stack runs over several pages; the match needs the loop given back entirely, down to
// the failure point pushed first, and the group restored from the oldest save.
TEST(Search, BacktracksAcrossStackPages) {
  clsMyRegExp re;
  Compiled(re, "(a|b)*(ab*c)");
  std::string text = "a" + std::string(400, 'b') + "c";
  ASSERT_EQ(SearchWhole(re, text), 0);
  ASSERT_EQ(re.Matches.Count(), 3);
  EXPECT_EQ(re.Matches[0], text);
  EXPECT_EQ(re.Matches[1], "");
  EXPECT_EQ(re.GroupPositions.Starts[1], -1);
  EXPECT_EQ(re.Matches[2], text);

  // The same loop kept: the last repetition's group after 600 of them.
  Compiled(re, "(a|b)*c");
  text = "";
  for (int i = 0; i < 300; ++i) text += "ab";
  ASSERT_EQ(SearchWhole(re, text + "c"), 0);
  EXPECT_EQ(re.Matches[1], "b");
  EXPECT_EQ(SearchWhole(re, text), -1);
}

TEST(Search, RewrittenLoopsNeedNoStackPerRepetition) {
  clsMyRegExp re;
  Compiled(re, "(ab)*c");
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "ab";
  ASSERT_EQ(SearchWhole(re, text + "c"), 0);
  EXPECT_EQ(re.Matches[0].size(), text.size() + 1);
  EXPECT_EQ(re.Matches[1], "ab");
  Compiled(re, "a*b");
  ASSERT_EQ(SearchWhole(re, std::string(100000, 'a') + "b"), 0);
}

TEST(Search, SyntaxClassesInSearch) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner | MRE_ESCAPES);
  re.Pattern = "\\x41\\t+";
  ASSERT_EQ(re.Compile(), 0);
  EXPECT_EQ(SearchWhole(re, "xA\t\tB"), 1);
  EXPECT_EQ(re.Matches[0], "A\t\t");
}

// The search passes over positions that cannot start a match; the result must be the
// one of trying every position in order.
TEST(Search, SkippedPositionsChangeNothing) {
  std::mt19937 rng(7);
  const std::string alphabet = "ab@.";
  const char* pieces[] = {"a",  "b",  "@",     "\\.", ".", "[ab]", "[^a]", "(a|b)",  "(ab)",
                          "a*", "b+", "(a|)*", "x?",  "$", "^",    "\\b",  "(b)\\1", "[@.]"};
  int compared = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string pattern;
    int count = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) pattern += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    clsMyRegExp re;
    re.SetSyntax(kCleaner);
    re.Pattern = pattern;
    if (re.Compile() != 0) continue;
    std::string text;
    int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    bool backwards = rng() % 2 == 0;
    re.SearchText = text;
    re.Start = backwards ? length : 0;
    re.Range = backwards ? -length : length;
    int found = re.Search();

    int expected = -1;
    clsMRE_Registers positions;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (int i = 0; i <= length && expected < 0; ++i) {
      int pos = backwards ? length - i : i;
      if (re.MatchAt(re.PatternBuffer, bytes, length, positions, pos) >= 0) expected = pos;
    }
    ASSERT_EQ(found, expected) << pattern << " on " << text;
    if (found >= 0) {
      for (int g = 0; g < re.PatternBuffer.GroupCount; ++g) {
        ASSERT_EQ(re.GroupPositions.Starts[g], positions.Starts[g]) << pattern << " on " << text;
        ASSERT_EQ(re.GroupPositions.Ends[g], positions.Ends[g]) << pattern << " on " << text;
      }
    }
    ++compared;
  }
  EXPECT_GT(compared, 3000);
}

// Searches that pass over whole runs after a failed attempt, or reuse where a greedy
// repeat's last run ended, against trying every start position with a fresh attempt.
// The patterns open with loops of the shapes the search treats so (and some that look
// alike but are not); the texts are long runs of one byte, runs that end in a near
// miss, and short mixes of the bytes the patterns care about.
TEST(Search, RunSkipsChangeNothing) {
  const char* const patterns[] = {
      kAddressPattern, "<*a+@", "a*b",    "a*b*c",    "a+b", "x*y+z", "[^ @]+@x", "a*$",   "a*(b|c)d",
      "(a*)b",         "\\w+@", "a*\\<b", "<*(a)\\1", ".*@", "a*",    "a*b*",     "b*a*b",
  };
  std::vector<std::string> texts = {
      "",
      std::string(2000, '<') + "@b.c",
      std::string(2000, '<') + "a@b.c",
      std::string(500, 'a') + "@b",
      std::string(300, 'a') + "@" + std::string(300, 'b'),
      std::string(300, '<') + std::string(300, 'a') + "@b.c>",
      std::string(400, 'a'),
      std::string(400, 'a') + "b",
      std::string(400, 'a') + "d",
      "xxxyyyxxyyz",
      "aab a@ba@b.c <<a@b.c>> x",
  };
  std::string repeated;
  for (int i = 0; i < 200; ++i) repeated += "a@";
  texts.push_back(repeated);
  texts.push_back(repeated + "b.c");
  std::mt19937 rng(11);
  const std::string alphabet = "<<aab@. >xyz\n";
  for (int i = 0; i < 300; ++i) {
    std::string text;
    int length = static_cast<int>(rng() % 16);
    for (int j = 0; j < length; ++j) text += alphabet[rng() % alphabet.size()];
    texts.push_back(text);
  }

  for (const char* pattern : patterns) {
    clsMyRegExp re;
    Compiled(re, pattern);
    for (const std::string& text : texts) {
      const int32_t length = static_cast<int32_t>(text.size());
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
      const int32_t starts[] = {0, length / 2, length};
      for (int32_t start : starts) {
        for (bool backwards : {false, true}) {
          re.SearchText = text;
          re.Start = start;
          re.Range = backwards ? -start : length - start;
          const int found = re.Search();
          int expected = -1;
          clsMRE_Registers positions;
          for (int32_t pos = start; expected == -1 && pos >= 0 && pos <= length; pos += backwards ? -1 : 1)
            if (re.MatchAt(re.PatternBuffer, bytes, length, positions, pos) >= 0) expected = pos;
          ASSERT_EQ(found, expected) << pattern << " on \"" << text.substr(0, 40) << "\" (" << length
                                     << " bytes) from " << start << (backwards ? " backwards" : "");
          if (found < 0) continue;
          for (int g = 0; g < re.PatternBuffer.GroupCount; ++g) {
            ASSERT_EQ(re.GroupPositions.Starts[g], positions.Starts[g]) << pattern << " group " << g;
            ASSERT_EQ(re.GroupPositions.Ends[g], positions.Ends[g]) << pattern << " group " << g;
          }
        }
      }
    }
  }
}

TEST(Search, InternalErrorsInCode) {
  clsMyRegExp re;
  clsMRE_Registers positions;
  const uint8_t text[] = {'a', 'b'};
  auto run = [&](Bytes code) {
    clsMRE_PatternBuffer buffer;
    buffer.Code = static_cast<uint8_t*>(std::malloc(code.size()));
    for (size_t i = 0; i < code.size(); ++i) buffer.Code[i] = static_cast<uint8_t>(code[i]);
    buffer.AllocatedSize = buffer.UsedSize = static_cast<int32_t>(code.size());
    buffer.GroupCount = 1;
    return re.SearchBuffer(buffer, text, 2, positions, 0, 2);
  };
  EXPECT_EQ(run({4, 'b', 0}), 1);
  EXPECT_EQ(run({99, 0}), -2);                        // no such opcode
  EXPECT_EQ(run({9, 100, 0, 0}), -2);                 // jump out of the code
  EXPECT_EQ(run({13, 0, 0, 4, 'a', 0}), -2);          // dummy not followed by a failure jump
  EXPECT_EQ(run({11, 0, 0, 22, 0xFA, 0xFF, 0}), -2);  // repeat over a failure jump
  EXPECT_EQ(run({4}), -2);                            // operand missing
}

// The stack itself: pages beyond the first are made on demand, kept when popped and used
// again by later pushes, freed at the end.
TEST(Stack, GrowsByPagesAndReusesThem) {
  clsMRE_Stack stack(1);
  EXPECT_EQ(stack.PageCount(), 1);
  clsMRE_StackItem item{};
  for (int i = 0; i < 600; ++i) {
    item.CodePos = i;
    ASSERT_TRUE(stack.PushItem(item));
  }
  EXPECT_EQ(stack.PageCount(), 3);
  clsMRE_StackItem* peeked = nullptr;
  ASSERT_TRUE(stack.PeekItem(1, peeked));
  EXPECT_EQ(peeked->CodePos, 599);
  ASSERT_TRUE(stack.PeekItem(400, peeked));
  EXPECT_EQ(peeked->CodePos, 200);
  ASSERT_TRUE(stack.PeekItem(600, peeked));
  EXPECT_EQ(peeked->CodePos, 0);
  EXPECT_FALSE(stack.PeekItem(601, peeked));

  for (int i = 599; i >= 300; --i) {
    ASSERT_TRUE(stack.PopItem(item));
    ASSERT_EQ(item.CodePos, i);
  }
  ASSERT_TRUE(stack.DropItems(100));  // back across the page boundary
  ASSERT_TRUE(stack.PopItem(item));
  EXPECT_EQ(item.CodePos, 199);
  for (int i = 0; i < 450; ++i) ASSERT_TRUE(stack.PushItem(item));
  EXPECT_EQ(stack.PageCount(), 3);  // no page made twice

  EXPECT_FALSE(stack.DropItems(1000));
  stack.FreePages();
  EXPECT_EQ(stack.PageCount(), 1);
  EXPECT_FALSE(stack.PopItem(item));
}

TEST(Stack, GroupSavesAndFailurePoints) {
  clsMRE_Stack stack(3);
  int32_t code = 0, text = 0;
  ASSERT_TRUE(stack.SetGroupStart(1, 0));  // before any failure point: nothing to save
  EXPECT_EQ(stack.SaveCount, 0);
  ASSERT_TRUE(stack.PushFailure(10, 1));
  ASSERT_TRUE(stack.SetGroupStart(1, 2));
  ASSERT_TRUE(stack.SetGroupEnd(1, 3));  // same generation: one save for both
  EXPECT_EQ(stack.SaveCount, 1);
  ASSERT_TRUE(stack.PushFailure(20, clsMRE_Stack::kNone));  // a dummy
  ASSERT_TRUE(stack.SetGroupStart(2, 4));

  ASSERT_TRUE(stack.Backtrack(code, text));  // passes over the dummy
  EXPECT_EQ(code, 10);
  EXPECT_EQ(text, 1);
  EXPECT_EQ(stack.GroupStarts[1], 0);
  EXPECT_EQ(stack.GroupEnds[1], clsMRE_Stack::kNone);
  EXPECT_EQ(stack.GroupStarts[2], clsMRE_Stack::kNone);
  EXPECT_FALSE(stack.Backtrack(code, text));
}

TEST(Stack, UpdateFailureMovesOnePoint) {
  clsMRE_Stack stack(2);
  int32_t code = 0, text = 0;
  ASSERT_TRUE(stack.PushFailure(7, 0));
  for (int t = 1; t <= 5; ++t) {
    ASSERT_TRUE(stack.SetGroupStart(1, t - 1));
    ASSERT_TRUE(stack.SetGroupEnd(1, t));
    ASSERT_TRUE(stack.UpdateFailure(t));
  }
  ASSERT_TRUE(stack.Backtrack(code, text));  // the moved point
  EXPECT_EQ(code, 7);
  EXPECT_EQ(text, 5);
  EXPECT_EQ(stack.GroupStarts[1], 4);        // the last repetition's group stays
  ASSERT_TRUE(stack.Backtrack(code, text));  // the point on entry
  EXPECT_EQ(text, 0);
  EXPECT_EQ(stack.GroupStarts[1], clsMRE_Stack::kNone);
  EXPECT_FALSE(stack.Backtrack(code, text));
}

}  // namespace
