// clsMyRegExp: where a match can begin. After a compile, the bytes that can start a
// match, a byte that every match consumes and the greedy loops that open the pattern are
// worked out once, so that the search can pass over start positions where no attempt
// could succeed.
#include <cstdlib>
#include <cstring>

#include "Plugin_regexp.h"

namespace {

inline int32_t ReadDisplacement(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

// Length of the instruction at `p`, 0 for a byte that is no opcode.
int32_t InstructionLength(uint8_t op) {
  switch (op) {
    case CodeSet: return 33;
    case CodeExact:
    case CodeGroupStart:
    case CodeGroupEnd:
    case CodeGroupRef:
    case CodeSyntax:
    case CodeNotSyntax: return 2;
    case CodeJump:
    case CodeStarJump:
    case CodeFailureJump:
    case CodeUpdateFailureJump:
    case CodeDummyFailureJump:
    case CodeRepeatOne: return 3;
    default: return op <= CodeNotSyntax ? 1 : 0;
  }
}

// Whether CodeEnd can be reached from position 0 without running the instruction at
// `avoid`. Every jump is taken as going both to its target and on to the next
// instruction, more paths than the matcher can take, so a "no" is safe.
bool EndReachableAvoiding(const uint8_t* code, int32_t used, int32_t avoid, uint8_t* seen, int32_t* work) {
  std::memset(seen, 0, static_cast<size_t>(used));
  int32_t pending = 0;
  auto visit = [&](int32_t p) {
    if (p >= 0 && p < used && p != avoid && !seen[p]) {
      seen[p] = 1;
      work[pending++] = p;
    }
  };
  visit(0);
  while (pending > 0) {
    const int32_t p = work[--pending];
    const uint8_t op = code[p];
    if (op == CodeEnd) return true;
    const int32_t length = InstructionLength(op);
    if (length == 0 || p + length > used) return true;  // unknown code: assume the worst
    visit(p + length);
    if (length == 3 && op != CodeSet) {
      const int32_t target = p + 3 + ReadDisplacement(code + p + 1);
      visit(target);
      if (op == CodeDummyFailureJump && p + 6 <= used && code[p + 3] == CodeFailureJump)
        visit(p + 6 + ReadDisplacement(code + p + 4));
    }
  }
  return false;
}

}  // namespace

// A position whose byte is not in the map of the whole pattern cannot start a match,
// unless the pattern can succeed there without consuming anything.
void clsMyRegExp::FindStartBytes(clsMRE_PatternBuffer& buffer) {
  bool reachesEnd = false;
  buffer.StartBytesKnown =
      WalkFirstChars(buffer.Code, buffer.UsedSize, buffer.StartBytes, 0, &reachesEnd) && !reachesEnd;
}

void clsMyRegExp::FindRequiredByte(clsMRE_PatternBuffer& buffer) {
  constexpr int kCandidates = 16;  // bounds the compile-time cost on long patterns
  buffer.RequiredByte = -1;
  const uint8_t* code = buffer.Code;
  const int32_t used = buffer.UsedSize;
  if (code == nullptr || used <= 0) return;
  void* area = std::malloc(static_cast<size_t>(used) * (sizeof(int32_t) + 1));
  if (area == nullptr) return;
  int32_t* work = static_cast<int32_t*>(area);
  uint8_t* seen = reinterpret_cast<uint8_t*>(work + used);
  int tried = 0;
  for (int32_t p = 0; p < used && code[p] != CodeEnd && tried < kCandidates;) {
    const int32_t length = InstructionLength(code[p]);
    if (length == 0 || p + length > used) break;
    if (code[p] == CodeExact) {
      ++tried;
      if (!EndReachableAvoiding(code, used, p, seen, work)) {
        buffer.RequiredByte = code[p + 1];
        break;
      }
    }
    p += length;
  }
  std::free(area);
}

// The members of the one-byte test at `at` (the body of a greedy repeat); false for any
// other instruction.
bool clsMyRegExp::OneByteTest(const uint8_t* code, int32_t used, int32_t at, bool members[256]) const {
  if (at < 0 || at >= used) return false;
  const uint8_t op = code[at];
  const int32_t length = InstructionLength(op);
  if (length == 0 || at + length > used) return false;
  for (int c = 0; c < 256; ++c) {
    switch (op) {
      case CodeSet: members[c] = ((code[at + 1 + (c >> 3)] >> (c & 7)) & 1) != 0; break;
      case CodeExact: members[c] = c == code[at + 1]; break;
      case CodeAnyChar: members[c] = c != '\n'; break;
      case CodeSyntax: members[c] = (SyntaxTable[c] & code[at + 1]) != 0; break;
      case CodeNotSyntax: members[c] = (SyntaxTable[c] & code[at + 1]) == 0; break;
      default: return false;
    }
  }
  return true;
}

// A greedy repeat never gives bytes back, so an attempt that reaches such a loop at p
// goes on after it at q, the end of the run of the loop's bytes, whichever position of
// that run it came from; only the loop's start differs, and nothing in the code reads
// it. Two shapes qualify, both at the head of the pattern:
//   zero or more:  FailureJump(after) body RepeatOne(body)
//   one or more:   DummyFailureJump(body) FailureJump(after) body RepeatOne(body)
// A zero-or-more loop also tries what follows it at p itself; that must fail on every
// byte of the loop, so what follows may neither begin with one nor match without
// consuming. It is taken only then, and passed over where the byte at p is not its own,
// so the next loop may be the one an attempt lands on: the sets must not overlap.
void clsMyRegExp::FindLeadingLoops(clsMRE_PatternBuffer& buffer) {
  buffer.LeadingLoopCount = 0;
  const uint8_t* code = buffer.Code;
  const int32_t used = buffer.UsedSize;
  if (code == nullptr || used <= 0) return;
  int32_t p = 0;
  while (buffer.LeadingLoopCount < clsMRE_PatternBuffer::kLeadingLoopLimit) {
    const bool oneOrMore =
        p + 6 <= used && code[p] == CodeDummyFailureJump && ReadDisplacement(code + p + 1) == 3;
    const int32_t head = oneOrMore ? p + 3 : p;  // the loop's failure jump
    if (head + 3 > used || code[head] != CodeFailureJump) return;
    const int32_t body = head + 3;
    bool* members = buffer.LeadingLoopBytes[buffer.LeadingLoopCount];
    if (!OneByteTest(code, used, body, members)) return;
    const int32_t repeat = body + InstructionLength(code[body]);
    const int32_t after = repeat + 3;
    if (after > used || code[repeat] != CodeRepeatOne ||
        after + ReadDisplacement(code + repeat + 1) != body ||
        head + 3 + ReadDisplacement(code + head + 1) != after)
      return;
    for (int earlier = 0; earlier < buffer.LeadingLoopCount; ++earlier)
      for (int c = 0; c < 256; ++c)
        if (members[c] && buffer.LeadingLoopBytes[earlier][c]) return;
    if (!oneOrMore) {
      bool follows[256];
      bool reachesEnd = false;
      if (!WalkFirstChars(code, used, follows, after, &reachesEnd) || reachesEnd) return;
      for (int c = 0; c < 256; ++c)
        if (members[c] && follows[c]) return;
    }
    ++buffer.LeadingLoopCount;
    if (oneOrMore) return;  // an attempt cannot pass over a loop that needs a byte
    p = after;
  }
}
