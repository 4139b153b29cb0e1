// clsMyRegExp: the loop optimiser. Every loop-closing star jump becomes a plain jump, or,
// when no byte that starts the loop body can start what follows the loop, a jump that
// keeps one failure point for the whole loop, or a greedy repeat of a one-byte body.
#include <cstdlib>
#include <cstring>

#include "Plugin_regexp.h"

namespace {

// Code up to this many bytes uses stack arrays for the walk's marks and work list. Longer code
// takes one heap block.
constexpr int32_t kLocalMarks = 512;

// Displacements are signed 16-bit little-endian values: the bytes 0xF8 0xFF read as -8.
inline int32_t ReadDisplacement(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

// Only the low 16 bits are stored, so a displacement outside -32768..32767 wraps.
inline void WriteDisplacement(uint8_t* at, int32_t displacement) {
  uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(displacement));
  at[0] = static_cast<uint8_t>(bits & 0xFF);
  at[1] = static_cast<uint8_t>(bits >> 8);
}

// Line end counts as zero width here, though the first-byte walk treats it as needing a newline.
inline bool IsZeroWidth(uint8_t op) {
  return op == CodeLineStart || op == CodeLineEnd || (op >= CodeTextStart && op <= CodeNotWordBound);
}

inline bool IsSingleByte(uint8_t op) {
  return op == CodeSet || op == CodeExact || op == CodeAnyChar || op == CodeSyntax || op == CodeNotSyntax;
}

// Byte c is bit c&7 of set byte c>>3: for c = 65 that is bit 1 of byte 8.
inline bool InSet(const uint8_t* set, int c) { return ((set[c >> 3] >> (c & 7)) & 1) != 0; }

}  // namespace

// Adds to the map every byte that can be consumed first from `pos`. Both branches of a
// failure jump are followed; a work list instead of recursion keeps long chains of
// optional items off the machine stack.
void clsMyRegExp::FirstCharMapFrom(const uint8_t* code, int32_t used, int32_t pos, bool map[256],
                                   uint8_t* visited, int32_t* work, bool* reachesEnd) {
  int32_t pendingWork = 0;
  work[pendingWork++] = pos;
  while (pendingWork > 0) {
    int32_t p = work[--pendingWork];
    for (bool goOn = true; goOn;) {
      goOn = false;
      // A path ends at a position out of range or already walked. The marks are shared by all
      // queued paths, so each position is walked at most once per call.
      if (p < 0 || p >= used || visited[p]) break;
      visited[p] = 1;
      const uint8_t op = code[p++];
      switch (op) {
        case CodeEnd:
          if (reachesEnd != nullptr) *reachesEnd = true;
          break;
        case CodeLineStart:
        case CodeTextStart:
        case CodeTextEnd:
        case CodeWordStart:
        case CodeWordEnd:
        case CodeWordBound:
        case CodeNotWordBound:
          // These assertions consume nothing, so the walk goes on past them. Marking every byte
          // keeps the map an over-estimate.
          for (int c = 0; c < 256; ++c) map[c] = true;
          goOn = true;
          break;
        // Only a newline is added, and this path stops here.
        case CodeLineEnd: map[static_cast<uint8_t>('\n')] = true; break;
        case CodeSet:
          // A set whose 32-byte bitmap runs past the code adds nothing.
          if (p + 32 > used) break;
          for (int c = 0; c < 256; ++c)
            if (InSet(code + p, c)) map[c] = true;
          break;
        case CodeExact:
          if (p < used) map[code[p]] = true;
          break;
        case CodeAnyChar:
          for (int c = 0; c < 256; ++c)
            if (c != '\n') map[c] = true;
          break;
        case CodeGroupStart:
        case CodeGroupEnd:
          // Skips the group number operand.
          ++p;
          goOn = true;
          break;
        case CodeGroupRef:
          // A back-reference may start with any byte.
          for (int c = 0; c < 256; ++c) map[c] = true;
          break;
        case CodeJump:
        case CodeStarJump:
        case CodeUpdateFailureJump:
        case CodeDummyFailureJump:
          if (p + 2 > used) break;
          // These jumps are followed only to their target. The fall-through is not walked.
          p = p + 2 + ReadDisplacement(code + p);
          goOn = true;
          break;
        case CodeFailureJump: {
          if (p + 2 > used) break;
          // Both ways are walked: the target goes on the work list and this path continues after
          // the operand.
          int32_t target = p + 2 + ReadDisplacement(code + p);
          if (target >= 0 && target < used && !visited[target]) work[pendingWork++] = target;
          p += 2;
          goOn = true;
          break;
        }
        case CodeSyntax:
        case CodeNotSyntax:
          if (p >= used) break;
          for (int c = 0; c < 256; ++c)
            if (((SyntaxTable[c] & code[p]) != 0) == (op == CodeSyntax)) map[c] = true;
          break;
        // The operand is skipped and the walk goes on after the repeat.
        case CodeRepeatOne:
          p += 2;
          goOn = true;
          break;
        default: break;
      }
    }
  }
}

bool clsMyRegExp::FirstCharMap(const uint8_t* code, int32_t used, bool map[256], int32_t start) {
  return WalkFirstChars(code, used, map, start, nullptr);
}

bool clsMyRegExp::WalkFirstChars(const uint8_t* code, int32_t used, bool map[256], int32_t start,
                                 bool* reachesEnd) {
  // The map is cleared first, so on allocation failure the caller gets false and an empty map.
  std::memset(map, 0, 256 * sizeof(bool));
  if (used < 0) used = 0;
  uint8_t localMarks[kLocalMarks];
  int32_t localWork[kLocalMarks];
  uint8_t* visited = localMarks;
  int32_t* work = localWork;
  void* area = nullptr;
  if (used > kLocalMarks) {
    // Every position enters the work list at most once before it is marked.
    area = std::malloc(static_cast<size_t>(used) * (sizeof(int32_t) + 1));
    if (area == nullptr) return false;
    work = static_cast<int32_t*>(area);
    // The marks follow the `used` work-list ints in the same block, and both are freed together
    // below.
    visited = reinterpret_cast<uint8_t*>(work + used);
  }
  std::memset(visited, 0, static_cast<size_t>(used));
  FirstCharMapFrom(code, used, start, map, visited, work, reachesEnd);
  std::free(area);
  return true;
}

bool clsMyRegExp::OptimizeStarJump(clsMRE_PatternBuffer& buffer, int32_t displacementPos) {
  uint8_t* const code = buffer.Code;
  const int32_t used = buffer.UsedSize;
  // displacementPos points at the operand, one byte past the opcode.
  const int32_t jumpPos = displacementPos - 1;
  if (jumpPos < 0 || displacementPos + 2 > used) return false;
  const int32_t d = ReadDisplacement(code + displacementPos);
  const int32_t after = displacementPos + 2;
  // The star jump must lead back to the loop's failure jump, and the body starts three bytes past
  // it. Example: FailureJump at 0, Exact at 3, StarJump at 5 gives after = 8, d = -8, bodyStart =
  // 3.
  const int32_t bodyStart = after + d + 3;
  if (bodyStart < 3 || bodyStart >= used || code[bodyStart - 3] != CodeFailureJump) return false;

  bool map[256];
  // Without a first-byte map nothing can be shown disjoint, so the loop becomes a plain jump.
  if (!FirstCharMap(code, used, map, after)) {
    code[jumpPos] = CodeJump;
    return true;
  }

  // First scan: the first instruction of the body that consumes decides.
  int count = 0;
  int32_t p = bodyStart;
  bool conflict = false;
  for (;;) {
    if (p >= used) return false;
    const uint8_t op = code[p];
    ++count;
    // count includes these skipped instructions, so a body with an assertion or group marker never
    // becomes a repeat.
    if (IsZeroWidth(op)) {
      ++p;
      continue;
    }
    if (op == CodeGroupStart || op == CodeGroupEnd) {
      p += 2;
      continue;
    }
    if (op == CodeExact) {
      // A conflict means the exact byte can also start what follows the loop.
      conflict = p + 1 >= used || map[code[p + 1]];
      p += 2;
    } else if (op == CodeAnyChar) {
      for (int c = 0; c < 256 && !conflict; ++c) conflict = c != '\n' && map[c];
      ++p;
    } else if (op == CodeSet) {
      if (p + 33 > used) return false;
      for (int c = 0; c < 256 && !conflict; ++c) conflict = InSet(code + p + 1, c) && map[c];
      p += 33;
    } else {
      // Syntax tests, back-references and jumps at the body's head are not checked against the
      // map. They count as conflicts.
      conflict = true;
    }
    break;
  }

  // Second scan: the rest of the body must be straight code.
  while (!conflict && p < jumpPos) {
    const uint8_t op = code[p];
    ++count;
    if (op == CodeEnd) return false;
    if (op == CodeAnyChar || IsZeroWidth(op)) {
      ++p;
    } else if (op == CodeSet) {
      p += 33;
    } else if (op == CodeExact || op == CodeGroupStart || op == CodeGroupEnd || op == CodeGroupRef ||
               op == CodeSyntax || op == CodeNotSyntax) {
      p += 2;
    } else if (op >= CodeJump && op <= CodeDummyFailureJump) {
      // A jump inside the body, such as a nested loop or an alternation, rules out both rewrites.
      conflict = true;
    } else {
      // An unknown opcode makes the whole pass fail, leaving this loop unchanged.
      return false;
    }
  }

  if (conflict) {
    code[jumpPos] = CodeJump;
    return true;
  }
  // count is 1 only when the body is exactly the single consuming instruction found by the first
  // scan.
  code[jumpPos] = count == 1 && IsSingleByte(code[bodyStart]) ? CodeRepeatOne : CodeUpdateFailureJump;
  // Adding 3 moves the jump's target from the failure jump to the body. In the example above, -5
  // from 8 lands on 3.
  WriteDisplacement(code + displacementPos, d + 3);
  return true;
}

bool clsMyRegExp::OptimizePattern(clsMRE_PatternBuffer& buffer) {
  const uint8_t* const code = buffer.Code;
  const int32_t used = buffer.UsedSize;
  int32_t p = 0;
  while (p < used) {
    const uint8_t op = code[p];
    switch (op) {
      // Success requires reaching CodeEnd. Loops already rewritten stay rewritten if a later one
      // fails.
      case CodeEnd: return true;
      case CodeLineStart:
      case CodeLineEnd:
      case CodeAnyChar:
      case CodeTextStart:
      case CodeTextEnd:
      case CodeWordStart:
      case CodeWordEnd:
      case CodeWordBound:
      case CodeNotWordBound: p += 1; break;
      case CodeSet: p += 33; break;
      case CodeExact:
      case CodeGroupStart:
      case CodeGroupEnd:
      case CodeGroupRef:
      case CodeSyntax:
      case CodeNotSyntax: p += 2; break;
      case CodeJump:
      case CodeFailureJump:
      case CodeUpdateFailureJump:
      case CodeDummyFailureJump:
      case CodeRepeatOne: p += 3; break;
      case CodeStarJump:
        // OptimizeStarJump changes only the opcode and operand, so the instruction length stays 3.
        if (!OptimizeStarJump(buffer, p + 1)) return false;
        p += 3;
        break;
      default: return false;
    }
  }
  // Running off the code without meeting CodeEnd counts as failure.
  return false;
}
