// Fuzz target for clsMyRegExp: compiles a pattern under any syntax flags and searches a
// text forwards and backwards. Besides the sanitizers it checks that every search agrees
// with trying each start position in turn, and that group positions lie inside the text.
//
// Input: byte 0 the flags, byte 1 the pattern length (taken modulo what is left), then
// the pattern, then the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Plugin_regexp.h"

namespace {

// Backtracking may take time exponential in the text for patterns with many loops and
// alternatives; such a search ends, but not within a fuzzing time-out. The text is kept
// short enough for the pattern's count of branching operators.
size_t TextLimit(const std::string& pattern) {
  int branches = 0;
  for (char c : pattern)
    if (c == '*' || c == '+' || c == '?' || c == '|' || c == '\n') ++branches;
  if (branches == 0) return 4096;
  if (branches == 1) return 512;  // enough for stacks of several pages
  if (branches > 16) return 0;    // compile only
  double limit = (18.0 - branches) / std::log2(branches + 1.0);
  return limit < 2 ? 2 : static_cast<size_t>(limit);
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void SearchAndCompare(clsMyRegExp& re, int32_t start, int32_t range) {
  const int32_t length = static_cast<int32_t>(re.SearchText.size());
  re.Start = start;
  re.Range = range;
  int found = re.Search();

  int expected = -1;
  clsMRE_Registers positions;
  const uint8_t* text = reinterpret_cast<const uint8_t*>(re.SearchText.data());
  const int step = range < 0 ? -1 : 1;
  for (int32_t i = 0, pos = start; i <= std::abs(range) && expected == -1; ++i, pos += step) {
    int r = re.MatchAt(re.PatternBuffer, text, length, positions, pos);
    if (r >= 0) expected = pos;
    if (r == -2) expected = -2;
  }
  Check(found == expected);
  if (found < 0) {
    Check(re.Matches.Count() == 0);
    return;
  }
  Check(re.Matches.Count() == re.PatternBuffer.GroupCount);
  for (int g = 0; g < re.PatternBuffer.GroupCount; ++g) {
    int32_t from = re.GroupPositions.Starts[g], to = re.GroupPositions.Ends[g];
    Check(from == positions.Starts[g] && to == positions.Ends[g]);
    Check((from == -1 && to == -1) || (0 <= from && from <= to && to <= length));
  }
  Check(re.GroupPositions.Starts[0] == found);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int flags = data[0];
  size_t patternLength = data[1] % (size - 1);
  std::string pattern(reinterpret_cast<const char*>(data + 2),
                      patternLength > size - 2 ? size - 2 : patternLength);
  std::string text(reinterpret_cast<const char*>(data + 2 + pattern.size()), size - 2 - pattern.size());

  clsMyRegExp re;
  re.SetSyntax(flags);
  re.Pattern = pattern;
  if (re.Compile() != 0) {
    Check(!re.ErrorText.empty());
    re.SearchText = text;
    re.Start = 0;
    re.Range = 0;
    Check(re.Search() == -2 && re.Matches.Count() == 0);
    return 0;
  }
  Check(re.PatternBuffer.UsedSize > 0 && re.PatternBuffer.Code[re.PatternBuffer.UsedSize - 1] == CodeEnd);

  size_t limit = TextLimit(pattern);
  if (limit == 0) return 0;
  if (text.size() > limit) text.resize(limit);
  re.SearchText = text;
  const int32_t length = static_cast<int32_t>(text.size());
  SearchAndCompare(re, 0, length);
  SearchAndCompare(re, length, -length);
  if (length > 2) SearchAndCompare(re, length / 2, length - length / 2);
  return 0;
}
