// The loop optimiser: how each star jump is rewritten, the code it refuses, and the
// first-byte map it decides by.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Plugin_regexp.h"
#include "regexp_test_util.h"

namespace {

// Syntax flags that CompiledCode and the FirstCharMap test set before every Compile.
constexpr int kCleaner = MRE_BARE_PARENS | MRE_BARE_BAR | MRE_STRICT_OPERATORS;  // 35

// A pattern buffer holding hand-written code.
struct Code {
  // Copies each int into the malloc'd code, truncating it to a byte. AllocatedSize and UsedSize
  // are set equal so the whole vector counts as code, and GroupCount is 1 because the hand-written
  // code opens no group.
  explicit Code(const Bytes& bytes) {
    buffer.Code = static_cast<uint8_t*>(std::malloc(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) buffer.Code[i] = static_cast<uint8_t>(bytes[i]);
    buffer.AllocatedSize = buffer.UsedSize = static_cast<int32_t>(bytes.size());
    buffer.GroupCount = 1;
  }
  clsMRE_PatternBuffer buffer;
};

// One optimiser case. OptimizePattern must turn `before` into exactly `after`, byte for byte.
struct RewriteCase {
  const char* name;
  Bytes before;  // as the compiler leaves it, loops closed by CodeStarJump
  Bytes after;
};

// Makes gtest name each parameterised case by its text rather than by a dump of its byte vectors.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewriteTable : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTable, RewritesEveryStarJump) {
  const RewriteCase& c = GetParam();
  Code code(c.before);
  clsMyRegExp re;
  // ASSERT, so the byte comparison is skipped when the optimiser refuses the code.
  ASSERT_TRUE(re.OptimizePattern(code.buffer));
  EXPECT_EQ(CodeOf(code.buffer), c.after);
}

const RewriteCase kRewrites[] = {
    {"single byte without conflict: repeat",
     {4, 97, 11, 5, 0, 4, 98, 10, 248, 255, 4, 99, 0},
     {4, 97, 11, 5, 0, 4, 98, 22, 251, 255, 4, 99, 0}},
    {"byte that can follow: plain jump",
     {11, 5, 0, 4, 97, 10, 248, 255, 4, 97, 0},
     {11, 5, 0, 4, 97, 9, 248, 255, 4, 97, 0}},
    {"one or more",
     {13, 3, 0, 11, 5, 0, 4, 97, 10, 248, 255, 4, 98, 0},
     {13, 3, 0, 11, 5, 0, 4, 97, 22, 251, 255, 4, 98, 0}},
    {"group body: update failure jump to the group start",
     {11, 11, 0, 6, 1, 4, 97, 4, 98, 7, 1, 10, 242, 255, 4, 99, 0},
     {11, 11, 0, 6, 1, 4, 97, 4, 98, 7, 1, 12, 245, 255, 4, 99, 0}},
    {"zero-width instruction before the deciding byte",
     {11, 10, 0, 6, 1, 18, 4, 97, 7, 1, 10, 243, 255, 0},
     {11, 10, 0, 6, 1, 18, 4, 97, 7, 1, 12, 246, 255, 0}},
    {"any byte at the end: repeat", {11, 4, 0, 5, 10, 249, 255, 0}, {11, 4, 0, 5, 22, 252, 255, 0}},
    {"syntax class body always conflicts",
     {13, 3, 0, 11, 5, 0, 20, 1, 10, 248, 255, 0},
     {13, 3, 0, 11, 5, 0, 20, 1, 9, 248, 255, 0}},
    {"set followed by one of its members", Join({{11, 36, 0}, SetOf("ab"), {10, 217, 255, 4, 'b', 0}}),
     Join({{11, 36, 0}, SetOf("ab"), {9, 217, 255, 4, 'b', 0}})},
    {"set followed by another byte", Join({{11, 36, 0}, SetOf("ab"), {10, 217, 255, 4, 'c', 0}}),
     Join({{11, 36, 0}, SetOf("ab"), {22, 220, 255, 4, 'c', 0}})},
    {"word boundary after the loop can start anything",
     {11, 5, 0, 4, 97, 10, 248, 255, 18, 0},
     {11, 5, 0, 4, 97, 9, 248, 255, 18, 0}},
    {"line end after the loop adds only newline",
     {11, 5, 0, 4, 97, 10, 248, 255, 2, 0},
     {11, 5, 0, 4, 97, 22, 251, 255, 2, 0}},
    {"group reference body conflicts",
     {11, 5, 0, 8, 1, 10, 248, 255, 4, 'x', 0},
     {11, 5, 0, 8, 1, 9, 248, 255, 4, 'x', 0}},
};

// Runs RewritesEveryStarJump once for each row of kRewrites.
INSTANTIATE_TEST_SUITE_P(Loops, RewriteTable, testing::ValuesIn(kRewrites));

// Each hand-written buffer is code OptimizePattern must refuse, so each call returns false.
TEST(Optimize, RefusesCodeTheCompilerDoesNotMake) {
  clsMyRegExp re;
  Code notAFailureJump({4, 97, 10, 251, 255, 0});
  EXPECT_FALSE(re.OptimizePattern(notAFailureJump.buffer));
  Code outside({10, 0, 16, 0});
  EXPECT_FALSE(re.OptimizePattern(outside.buffer));
  Code noOpcode({4, 97, 99, 0});
  EXPECT_FALSE(re.OptimizePattern(noOpcode.buffer));
  Code noEnd({4, 97});
  EXPECT_FALSE(re.OptimizePattern(noEnd.buffer));
}

// Uses EXPECT rather than ASSERT because the helper returns a value. On a failed compile it still
// returns whatever PatternBuffer holds.
Bytes CompiledCode(const std::string& pattern) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner);
  re.Pattern = pattern;
  EXPECT_EQ(re.Compile(), 0) << re.ErrorText;
  return CodeOf(re.PatternBuffer);
}

TEST(Optimize, NestedLoops) {
  // Inner loop first: a repeat, since "c" follows; the outer body holds the inner loop's
  // failure jump, so the outer loop stays a plain jump.
  EXPECT_EQ(CompiledCode("(ab*)*c"),
            (Bytes{11, 17, 0, 6, 1, 4, 97, 11, 5, 0, 4, 98, 22, 251, 255, 7, 1, 9, 236, 255, 4, 99, 0}));
  // What follows the inner loop includes the outer loop going round again: "a" can start
  // it, so both loops are plain jumps.
  Bytes code = CompiledCode("(a*)*");
  // The walk steps over operands so that an operand byte equal to an opcode value is never
  // counted. Jump-like instructions take two operand bytes and exact, group start and group end
  // take one. The bound i + 2 < size keeps a two-byte operand inside the code.
  int jumps = 0, repeats = 0;
  for (size_t i = 0; i + 2 < code.size(); ++i) {
    if (code[i] == CodeFailureJump || code[i] == CodeJump || code[i] == CodeRepeatOne) {
      jumps += code[i] == CodeJump;
      repeats += code[i] == CodeRepeatOne;
      i += 2;
    } else if (code[i] == CodeExact || code[i] == CodeGroupStart || code[i] == CodeGroupEnd) {
      i += 1;
    }
  }
  // Both loops stay plain jumps and neither becomes a repeat.
  EXPECT_EQ(jumps, 2);
  EXPECT_EQ(repeats, 0);
}

// Twenty 33-byte sets alone make 660 bytes, so the code passes 512. The three loop bytes before
// the first set plus the set itself put the loop's closing instruction at index 36.
TEST(Optimize, LongCodeGetsItsMarksAllocated) {
  std::string pattern = "[ab]*";
  for (int i = 0; i < 20; ++i) pattern += "[cd]";
  Bytes code = CompiledCode(pattern);
  ASSERT_GT(code.size(), 512u);
  EXPECT_EQ(code[36], CodeRepeatOne);
}

TEST(Optimize, FirstCharMap) {
  clsMyRegExp re;
  re.SetSyntax(kCleaner);
  // Recompiles the shared object and lists the map's members as characters in ascending byte
  // order.
  auto mapOf = [&re](const std::string& pattern) {
    re.Pattern = pattern;
    EXPECT_EQ(re.Compile(), 0) << re.ErrorText;
    bool map[256];
    EXPECT_TRUE(re.FirstCharMap(re.PatternBuffer.Code, re.PatternBuffer.UsedSize, map, 0));
    std::string members;
    for (int c = 0; c < 256; ++c)
      if (map[c]) members += static_cast<char>(c);
    return members;
  };
  EXPECT_EQ(mapOf("(a|b)c"), "ab");
  EXPECT_EQ(mapOf("x?y*z"), "xyz");
  EXPECT_EQ(mapOf("a+b"), "a");
  EXPECT_EQ(mapOf("$"), "\n");
  EXPECT_EQ(mapOf("[0-3]"), "0123");
  // Letters of both cases, digits and underscore make 26 + 26 + 10 + 1 = 63 word bytes.
  EXPECT_EQ(mapOf("\\w").size(), 63u);
  EXPECT_EQ(mapOf("\\W").size(), 256u - 63u);
  // Every byte but newline can start ".".
  EXPECT_EQ(mapOf(".").size(), 255u);
  // A leading boundary lets any byte follow, so the map is full.
  EXPECT_EQ(mapOf("\\ba").size(), 256u);
  EXPECT_EQ(mapOf("(a)\\1").size(), 1u);
  // The empty group's reference matches nothing, so the first byte can be anything. In the
  // previous line, "(a)" can only start with "a".
  EXPECT_EQ(mapOf("()\\1").size(), 256u);
  // The empty pattern needs no byte, so the map stays empty.
  EXPECT_EQ(mapOf(""), "");
}

}  // namespace
