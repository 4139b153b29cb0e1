// clsMyRegExp: the backtracking matcher that runs the compiled byte code over a text.
#include <cstring>

#include "Plugin_regexp.h"
#include "Plugin_regexp_stack.h"

namespace {

constexpr int kNoMatch = -1;
constexpr int kInternalError = -2;

inline bool InSet(const uint8_t* set, uint8_t c) { return ((set[c >> 3] >> (c & 7)) & 1) != 0; }

inline int32_t ReadDisplacement(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

// True when the instruction at `at` is a complete one-byte test that fails at t.
inline bool FailsHere(const uint8_t* at, int32_t room, const uint8_t* text, int32_t length, int32_t t) {
  switch (at[0]) {
    case CodeExact: return room >= 2 && (t >= length || text[t] != at[1]);
    case CodeSet: return room >= 33 && (t >= length || !InSet(at + 1, text[t]));
    case CodeAnyChar: return t >= length || text[t] == '\n';
    default: return false;
  }
}

}  // namespace

// Where each greedy repeat's last run began and ended, for one text. Keyed by the code
// position of the repeated test; a slot shared by two repeats only costs a new scan.
struct clsMRE_RunCache {
  struct Run {
    int32_t Body = -1;
    int32_t From = 0;
    int32_t To = 0;
  };
  static constexpr int kSlots = 8;
  Run Runs[kSlots];
  Run& For(int32_t body) { return Runs[static_cast<uint32_t>(body) % kSlots]; }
};

int clsMyRegExp::Search() {
  Matches.Clear();
  if (!ErrorText.empty()) return -2;
  if (SearchText.size() > static_cast<size_t>(INT32_MAX)) return -2;
  const int32_t length = static_cast<int32_t>(SearchText.size());
  int result = SearchBuffer(PatternBuffer, reinterpret_cast<const uint8_t*>(SearchText.data()), length,
                            GroupPositions, Start, Range);
  if (result >= 0) {
    int groups = PatternBuffer.GroupCount < clsMRE_Registers::kCount ? PatternBuffer.GroupCount
                                                                     : clsMRE_Registers::kCount;
    for (int i = 0; i < groups; ++i) {
      int32_t from = GroupPositions.Starts[i], to = GroupPositions.Ends[i];
      if (from < 0 || to < from || to > length)
        Matches.Add(std::string());
      else
        Matches[Matches.Add(std::string())].assign(SearchText, static_cast<size_t>(from),
                                                   static_cast<size_t>(to - from));
    }
  }
  return result;
}

int clsMyRegExp::SearchBuffer(const clsMRE_PatternBuffer& buffer, const uint8_t* text, int32_t length,
                              clsMRE_Registers& positions, int32_t start, int32_t range) {
  const int64_t last = static_cast<int64_t>(start) + range;
  if (length < 0 || start < 0 || last < 0 || last > length) return kInternalError;
  if (start > length) return kInternalError;  // a backwards search whose first attempt is outside
  if (buffer.Code == nullptr || buffer.UsedSize <= 0) return kInternalError;  // never compiled
  const int step = range < 0 ? -1 : 1;
  // Positions that cannot begin a match are passed over without an attempt: those whose
  // byte starts no match, those after the last byte that every match consumes, and,
  // going forwards, the rest of a run of a leading loop's bytes after a failed attempt.
  const bool* startBytes = buffer.StartBytesKnown ? buffer.StartBytes : nullptr;
  int64_t lastUseful = length;
  if (buffer.RequiredByte >= 0) {
    lastUseful = length - 1;
    while (lastUseful >= 0 && text[lastUseful] != buffer.RequiredByte) --lastUseful;
  }
  const int leadingLoops = step > 0 ? buffer.LeadingLoopCount : 0;
  const int64_t end = step > 0 ? (last < lastUseful ? last : lastUseful) : last;  // inclusive
  clsMRE_Stack stack(0);
  clsMRE_RunCache runs;
  for (int64_t pos = start; step > 0 ? pos <= end : pos >= end; pos += step) {
    if (pos > lastUseful) continue;  // only going backwards
    if (startBytes != nullptr) {
      if (step > 0) {
        const int64_t stop = end < length ? end : length;
        while (pos < stop && !startBytes[text[pos]]) ++pos;
      }
      if (pos < length && !startBytes[text[pos]]) continue;
    }
    stack.Reset(buffer.GroupCount);  // each attempt starts from a new stack
    int result = RunAttempt(stack, runs, buffer, text, length, positions, static_cast<int32_t>(pos));
    if (result >= 0) return static_cast<int>(pos);
    if (result == kInternalError) return kInternalError;
    if (pos < length) {
      for (int loop = 0; loop < leadingLoops; ++loop) {
        const bool* bytes = buffer.LeadingLoopBytes[loop];
        if (!bytes[text[pos]]) continue;
        while (pos + 1 < length && bytes[text[pos + 1]]) ++pos;
        break;
      }
    }
  }
  return kNoMatch;
}

int clsMyRegExp::MatchAt(const clsMRE_PatternBuffer& buffer, const uint8_t* text, int32_t length,
                         clsMRE_Registers& positions, int32_t start) {
  if (start < 0 || length < 0 || start > length) return kInternalError;
  // Never compiled: no code to run.
  if (buffer.Code == nullptr || buffer.UsedSize <= 0) return kInternalError;
  clsMRE_Stack stack(buffer.GroupCount);  // its pages are freed however the attempt ends
  clsMRE_RunCache runs;
  return RunAttempt(stack, runs, buffer, text, length, positions, start);
}

int clsMyRegExp::RunAttempt(clsMRE_Stack& stack, clsMRE_RunCache& runs, const clsMRE_PatternBuffer& buffer,
                            const uint8_t* text, int32_t length, clsMRE_Registers& positions, int32_t start) {
  const uint8_t* const code = buffer.Code;
  const int32_t used = buffer.UsedSize;
  const int groups = buffer.GroupCount;

  int32_t pc = 0;
  int32_t t = start;
  for (;;) {
    if (pc < 0 || pc >= used) return kInternalError;
    const uint8_t op = code[pc++];
    bool ok = true;
    switch (op) {
      case CodeEnd: {
        positions.Starts[0] = start;
        positions.Ends[0] = t;
        const int last = groups < clsMRE_Registers::kCount ? groups : clsMRE_Registers::kCount;
        for (int g = 1; g < last; ++g) {
          bool set = stack.GroupStarts[g] != clsMRE_Stack::kNone && stack.GroupEnds[g] != clsMRE_Stack::kNone;
          positions.Starts[g] = set ? stack.GroupStarts[g] : -1;
          positions.Ends[g] = set ? stack.GroupEnds[g] : -1;
        }
        for (int g = last < 1 ? 1 : last; g < clsMRE_Registers::kCount; ++g) positions.Starts[g] = -1;
        for (int g = last < 1 ? 1 : last; g < clsMRE_Registers::kCount; ++g) positions.Ends[g] = -1;
        return t - start;
      }
      case CodeLineStart: ok = t == 0 || text[t - 1] == '\n'; break;
      case CodeLineEnd: ok = t == length || text[t] == '\n'; break;
      case CodeSet:
        if (pc + 32 > used) return kInternalError;
        ok = t < length && InSet(code + pc, text[t]);
        ++t;
        pc += 32;
        break;
      case CodeExact:
        if (pc + 1 > used) return kInternalError;
        ok = t < length && text[t] == code[pc];
        ++t;
        ++pc;
        break;
      case CodeAnyChar:
        ok = t < length && text[t] != '\n';
        ++t;
        break;
      case CodeGroupStart:
      case CodeGroupEnd:
        if (pc + 1 > used || code[pc] >= groups) return kInternalError;  // a group the code does not have
        ok = op == CodeGroupStart ? stack.SetGroupStart(code[pc], t) : stack.SetGroupEnd(code[pc], t);
        ++pc;
        break;
      case CodeGroupRef: {
        if (pc + 1 > used) return kInternalError;
        const int g = code[pc++];
        if (g >= groups || stack.GroupStarts[g] == clsMRE_Stack::kNone ||
            stack.GroupEnds[g] == clsMRE_Stack::kNone) {
          ok = false;
          break;
        }
        const int32_t from = stack.GroupStarts[g];
        const int32_t count = stack.GroupEnds[g] - from;
        ok = count >= 0 && length - t >= count &&
             std::memcmp(text + from, text + t, static_cast<size_t>(count)) == 0;
        if (ok) t += count;
        break;
      }
      case CodeJump:
      case CodeStarJump: {
        if (pc + 2 > used) return kInternalError;
        const int32_t displacement = ReadDisplacement(code + pc);
        pc += 2;
        const int32_t target = pc + displacement;
        if (target < 0 || target >= used) return kInternalError;
        // A backward jump closes a loop; the newest failure point resuming after it was
        // left where the repetition began. A repetition that consumed nothing must not
        // go round again, which would repeat it without end. It fails instead, so that
        // backtracking leaves the loop once, through that point. The first repetition of
        // a one-or-more loop has no such point, only a dummy: it leaves the loop here.
        if (displacement < 0) {
          clsMRE_Stack::Repetition repetition = stack.RepetitionSince(pc, t);
          if (repetition == clsMRE_Stack::kEmptyFirst) break;
          if (repetition == clsMRE_Stack::kEmpty) {
            ok = false;
            break;
          }
        }
        pc = target;
        break;
      }
      case CodeFailureJump: {
        if (pc + 2 > used) return kInternalError;
        const int32_t target = pc + 2 + ReadDisplacement(code + pc);
        pc += 2;
        if (target < 0 || target >= used) return kInternalError;
        // Pushing the point only for the next byte test to fail and pop it again leaves
        // the stack as it was: go to the target at once.
        if (pc < used && FailsHere(code + pc, used - pc, text, length, t)) {
          pc = target;
          break;
        }
        ok = stack.PushFailure(target, t);
        break;
      }
      case CodeUpdateFailureJump: {
        if (pc + 2 > used) return kInternalError;
        const int32_t target = pc + 2 + ReadDisplacement(code + pc);
        if (target < 0 || target >= used) return kInternalError;
        ok = stack.UpdateFailure(t);
        pc = target;
        break;
      }
      case CodeDummyFailureJump: {
        if (pc + 2 > used) return kInternalError;
        const int32_t target = pc + 2 + ReadDisplacement(code + pc);
        const int32_t next = pc + 2;
        if (next + 3 > used || code[next] != CodeFailureJump) return kInternalError;
        const int32_t resume = next + 3 + ReadDisplacement(code + next + 1);
        if (target < 0 || target >= used || resume < 0 || resume >= used) return kInternalError;
        ok = stack.PushFailure(resume, clsMRE_Stack::kNone, t);
        pc = target;
        break;
      }
      case CodeTextStart: ok = t == 0; break;
      case CodeTextEnd: ok = t == length; break;
      case CodeWordStart: ok = t < length && IsWord(text[t]) && (t == 0 || !IsWord(text[t - 1])); break;
      case CodeWordEnd: ok = t > 0 && IsWord(text[t - 1]) && (t == length || !IsWord(text[t])); break;
      case CodeWordBound: ok = t == 0 || t == length || IsWord(text[t - 1]) != IsWord(text[t]); break;
      case CodeNotWordBound: ok = t != 0 && t != length && IsWord(text[t - 1]) == IsWord(text[t]); break;
      case CodeSyntax:
      case CodeNotSyntax: {
        if (pc + 1 > used) return kInternalError;
        const uint8_t bits = code[pc++];
        ok = t < length && ((SyntaxTable[text[t]] & bits) != 0) == (op == CodeSyntax);
        ++t;
        break;
      }
      case CodeRepeatOne: {
        if (pc + 2 > used) return kInternalError;
        const int32_t target = pc + 2 + ReadDisplacement(code + pc);
        if (target < 0 || target >= used) return kInternalError;
        const uint8_t* body = code + target;
        const uint8_t kind = body[0];
        if (kind != CodeAnyChar && kind != CodeSet && kind != CodeExact && kind != CodeSyntax &&
            kind != CodeNotSyntax)
          return kInternalError;
        if (target + (kind == CodeSet ? 33 : kind == CodeAnyChar ? 1 : 2) > used) return kInternalError;
        // A run is the same from any position inside it: a later attempt that repeats
        // the same test from inside the last run it went through ends where that did.
        clsMRE_RunCache::Run& run = runs.For(target);
        if (run.Body == target && run.From <= t && t <= run.To) {
          t = run.To;
        } else {
          run.Body = target;
          run.From = t;
          switch (kind) {
            case CodeSet:
              while (t < length && InSet(body + 1, text[t])) ++t;
              break;
            case CodeExact:
              while (t < length && text[t] == body[1]) ++t;
              break;
            case CodeAnyChar:
              while (t < length && text[t] != '\n') ++t;
              break;
            case CodeSyntax:
              while (t < length && (SyntaxTable[text[t]] & body[1]) != 0) ++t;
              break;
            default:
              while (t < length && (SyntaxTable[text[t]] & body[1]) == 0) ++t;
              break;
          }
          run.To = t;
        }
        // Resume after the loop at the new position by way of the moved failure point.
        if (stack.ResumeAfterRepeat(pc)) break;
        stack.UpdateFailure(t);
        ok = false;
        break;
      }
      default: return kInternalError;
    }
    if (!ok && !stack.Backtrack(pc, t)) return kNoMatch;
  }
}
