// clsMyRegExp: construction, the operator and syntax tables, and the one-pass compiler
// from pattern bytes to byte code.
#include "Plugin_regexp.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* const kOutOfMemory = "Out of Memory";
const char* const kBadSpecial = "Badly placed special character";
const char* const kTooComplex = "Regular Expression too complex";
const char* const kBadParen = "Badly placed parenthesis";
const char* const kBadRegister = "Bad match register number";
const char* const kOptimization = "Optimization error";
const char* const kPremature = "Regular Expression ends prematurely";
const char* const kBadHex = "Bad hexidecimal number";

constexpr int kInitialArea = 2048;
constexpr int kAreaStep = 256;
constexpr int kLevels = 5;           // levels 0 to 4 per frame
constexpr int kLastFrameBase = 495;  // 100 frames of 5 levels
constexpr int kMaxPending = 100;
constexpr int kMaxGroupNumber = 99;

// The state of one compile: code area writer, level frames, pending alternatives, groups.
class Compiler {
 public:
  Compiler(const clsMyRegExp& re, const uint8_t* pattern, int32_t count, clsMRE_PatternBuffer& buffer)
      : re_(re), pattern_(pattern), count_(count), buf_(buffer) {}

  const char* Run();

 private:
  bool Reserve(int32_t n);
  bool Emit(uint8_t byte);
  bool EmitJump(uint8_t opcode, int32_t target);
  bool Insert(int32_t at, uint8_t opcode, int32_t target);
  static bool StoreDisplacement(uint8_t* where, int32_t displacement);
  bool NextByte(uint8_t& c) {
    if (pos_ >= count_) return false;
    c = pattern_[pos_++];
    return true;
  }
  const char* TranslateEscape(uint8_t& c);
  const char* ParseSet();
  bool LineEndAllowed() const;
  int32_t& LevelStart() { return levelStart_[frameBase_ + level_]; }
  void Record() { LevelStart() = pc_; }

  const clsMyRegExp& re_;
  const uint8_t* pattern_;
  int32_t count_;
  int32_t pos_ = 0;
  clsMRE_PatternBuffer& buf_;

  int32_t pc_ = 0;
  int32_t levelStart_[kLastFrameBase + kLevels] = {};
  int frameBase_ = 0;
  int level_ = 0;
  int32_t pending_[kMaxPending] = {};
  int pendingCount_ = 0;
  uint8_t openGroups_[kMaxGroupNumber] = {};
  int openCount_ = 0;
  int nextGroup_ = 1;
  int depth_ = 0;
  bool atContextStart_ = true;
  bool outOfMemory_ = false;
  bool tooFar_ = false;  // a displacement that does not fit in 16 bits
};

bool Compiler::Reserve(int32_t n) {
  if (static_cast<int64_t>(pc_) + n <= buf_.AllocatedSize) return true;
  int64_t size = static_cast<int64_t>(buf_.AllocatedSize) + kAreaStep + n;
  uint8_t* area = size <= INT32_MAX ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size))) : nullptr;
  if (area == nullptr) {
    outOfMemory_ = true;
    return false;
  }
  if (pc_ > 0) std::memcpy(area, buf_.Code, static_cast<size_t>(pc_));
  std::free(buf_.Code);
  buf_.Code = area;
  buf_.AllocatedSize = static_cast<int32_t>(size);
  return true;
}

bool Compiler::Emit(uint8_t byte) {
  if (!Reserve(1)) return false;
  buf_.Code[pc_++] = byte;
  return true;
}

bool Compiler::StoreDisplacement(uint8_t* where, int32_t displacement) {
  if (displacement < INT16_MIN || displacement > INT16_MAX) return false;
  uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(displacement));
  where[0] = static_cast<uint8_t>(bits & 0xFF);
  where[1] = static_cast<uint8_t>(bits >> 8);
  return true;
}

bool Compiler::EmitJump(uint8_t opcode, int32_t target) {
  if (!Reserve(3)) return false;
  buf_.Code[pc_] = opcode;
  if (!StoreDisplacement(buf_.Code + pc_ + 1, target - (pc_ + 3))) {
    tooFar_ = true;
    return false;
  }
  pc_ += 3;
  return true;
}

// Opens three bytes at `at` for a jump whose target is given in the layout after the
// insertion.
bool Compiler::Insert(int32_t at, uint8_t opcode, int32_t target) {
  if (!Reserve(3)) return false;
  std::memmove(buf_.Code + at + 3, buf_.Code + at, static_cast<size_t>(pc_ - at));
  buf_.Code[at] = opcode;
  if (!StoreDisplacement(buf_.Code + at + 1, target - (at + 3))) {
    tooFar_ = true;
    return false;
  }
  pc_ += 3;
  // Alternatives waiting for their jump target never lie behind a level start, but keep
  // them pointing at their bytes should one ever move.
  for (int i = 0; i < pendingCount_; ++i)
    if (pending_[i] >= at) pending_[i] += 3;
  return true;
}

const char* Compiler::TranslateEscape(uint8_t& c) {
  switch (c) {
    case 'a':
    case 'A': c = 7; break;
    case 'b':
    case 'B': c = 8; break;
    case 'f':
    case 'F': c = 12; break;
    case 'n':
    case 'N': c = 10; break;
    case 'r':
    case 'R': c = 13; break;
    case 't':
    case 'T': c = 9; break;
    case 'v':
    case 'V': c = 11; break;
    case 'x':
    case 'X': {
      uint8_t high, low;
      if (!NextByte(high) || !NextByte(low)) return kPremature;
      int h = clsMyRegExp::HexDigitValue(high), l = clsMyRegExp::HexDigitValue(low);
      if (h > 15 || l > 15) return kBadHex;
      c = static_cast<uint8_t>(16 * h + l);
      break;
    }
    default: break;
  }
  return nullptr;
}

// "$" is an anchor only where the branch ends: at the pattern's end, or before the
// alternation or close-group operator of the current syntax.
bool Compiler::LineEndAllowed() const {
  if (pos_ >= count_) return true;
  auto followedBy = [this](uint8_t c, bool bare) {
    if (bare) return pattern_[pos_] == c;
    return pattern_[pos_] == '\\' && pos_ + 1 < count_ && pattern_[pos_ + 1] == c;
  };
  return followedBy('|', (re_.SyntaxFlags & MRE_BARE_BAR) != 0) ||
         followedBy(')', (re_.SyntaxFlags & MRE_BARE_PARENS) != 0);
}

const char* Compiler::ParseSet() {
  int32_t setAt = pc_;
  if (!Emit(CodeSet) || !Reserve(32)) return kOutOfMemory;
  std::memset(buf_.Code + pc_, 0, 32);
  pc_ += 32;
  uint8_t* set = buf_.Code + setAt + 1;
  auto add = [set](int c) { set[c >> 3] = static_cast<uint8_t>(set[c >> 3] | (1 << (c & 7))); };

  uint8_t c;
  if (!NextByte(c)) return kPremature;
  bool complement = false;
  if (c == '^') {
    complement = true;
    if (!NextByte(c)) return kPremature;
  }
  int previous = -1;
  bool rangePending = false;
  bool first = true;
  while (c != ']' || first) {
    first = false;
    if (re_.EscapesOn && c == '\\') {
      if (!NextByte(c)) return kPremature;
      if (const char* error = TranslateEscape(c)) return error;
    }
    if (rangePending) {
      int low = previous < c ? previous : c, high = previous < c ? c : previous;
      for (int b = low; b <= high; ++b) add(b);
      previous = -1;
      rangePending = false;
    } else if (previous >= 0 && c == '-') {
      rangePending = true;
    } else {
      add(c);
      previous = c;
    }
    if (!NextByte(c)) return kPremature;
  }
  if (rangePending) add('-');
  if (complement)
    for (int i = 0; i < 32; ++i) set[i] = static_cast<uint8_t>(~set[i]);
  return nullptr;
}

const char* Compiler::Run() {
  buf_.UsedSize = 0;
  buf_.GroupCount = 1;
  buf_.StartBytesKnown = false;
  buf_.RequiredByte = -1;
  buf_.LeadingLoopCount = 0;
  if (buf_.Code == nullptr || buf_.AllocatedSize == 0) {
    std::free(buf_.Code);
    buf_.Code = static_cast<uint8_t*>(std::malloc(kInitialArea));
    buf_.AllocatedSize = buf_.Code != nullptr ? kInitialArea : 0;
    if (buf_.Code == nullptr) return kOutOfMemory;
  }
  levelStart_[0] = 0;

  const char* error = nullptr;
  for (;;) {
    uint8_t c = 0;
    uint8_t kind = OpEnd;
    if (NextByte(c)) {
      kind = re_.PlainOps[c];
      if (kind == OpQuote) {
        if (!NextByte(c)) {
          error = kPremature;
          break;
        }
        kind = re_.QuotedOps[c];
        if (kind == OpNormal && re_.EscapesOn && (error = TranslateEscape(c)) != nullptr) break;
      }
    }

    int target = re_.Precedence[kind];
    if (target > level_) {
      for (int l = level_ + 1; l <= target; ++l) levelStart_[frameBase_ + l] = pc_;
      level_ = target;
    } else if (target < level_) {
      level_ = target;
      while (pendingCount_ > 0 && pending_[pendingCount_ - 1] >= LevelStart()) {
        int32_t at = pending_[--pendingCount_];
        if (!StoreDisplacement(buf_.Code + at, pc_ - (at + 2))) {
          tooFar_ = true;
          break;
        }
      }
      if (tooFar_) break;
    }

    bool ok = true;
    bool asNormal = false;
    switch (kind) {
      case OpEnd: break;
      case OpNormal: asNormal = true; break;
      case OpAnyChar:
        Record();
        ok = Emit(CodeAnyChar);
        break;
      case OpLineStart:
        if (atContextStart_) {
          Record();
          ok = Emit(CodeLineStart);
        } else if (re_.StrictOperators) {
          error = kBadSpecial;
        } else {
          asNormal = true;
        }
        break;
      case OpLineEnd:
        if (LineEndAllowed()) {
          Record();
          ok = Emit(CodeLineEnd);
        } else if (re_.StrictOperators) {
          error = kBadSpecial;
        } else {
          asNormal = true;
        }
        break;
      case OpOptional:
      case OpStar:
      case OpPlus: {
        if (atContextStart_) {
          if (re_.StrictOperators)
            error = kBadSpecial;
          else
            asNormal = true;
          break;
        }
        int32_t s = LevelStart();
        if (s == pc_) break;  // nothing to repeat
        if (kind == OpOptional) {
          ok = Insert(s, CodeFailureJump, pc_ + 3);
          break;
        }
        ok = Insert(s, CodeFailureJump, pc_ + 6) && EmitJump(CodeStarJump, s);
        if (ok && kind == OpPlus) ok = Insert(s, CodeDummyFailureJump, s + 6);
        break;
      }
      case OpOr: {
        if (!Insert(LevelStart(), CodeFailureJump, pc_ + 6)) {
          ok = false;
          break;
        }
        if (pendingCount_ == kMaxPending) {
          error = kTooComplex;
          break;
        }
        if (!Reserve(3)) {
          ok = false;
          break;
        }
        buf_.Code[pc_] = CodeJump;
        buf_.Code[pc_ + 1] = 0;
        buf_.Code[pc_ + 2] = 0;
        pending_[pendingCount_++] = pc_ + 1;
        pc_ += 3;
        LevelStart() = pc_;
        break;
      }
      case OpOpenGroup:
        Record();
        if (nextGroup_ <= kMaxGroupNumber) {
          if (!Emit(CodeGroupStart) || !Emit(static_cast<uint8_t>(nextGroup_))) {
            ok = false;
            break;
          }
          openGroups_[openCount_++] = static_cast<uint8_t>(nextGroup_);
          ++buf_.GroupCount;
          ++nextGroup_;
        }
        ++depth_;
        if (frameBase_ < kLastFrameBase) {
          frameBase_ += kLevels;
        } else {
          error = kTooComplex;
          break;
        }
        level_ = 0;
        Record();
        break;
      case OpCloseGroup:
        if (depth_ == 0) {
          error = kBadParen;
          break;
        }
        frameBase_ -= kLevels;
        level_ = re_.Precedence[OpOpenGroup];
        --depth_;
        if (depth_ < openCount_) ok = Emit(CodeGroupEnd) && Emit(openGroups_[--openCount_]);
        break;
      case OpGroupRef:
        if (c == '0') {
          error = kBadRegister;
          break;
        }
        Record();
        ok = Emit(CodeGroupRef) && Emit(static_cast<uint8_t>(c - '0'));
        break;
      case OpGroupRef2: {
        uint8_t first, second;
        if (!NextByte(first) || !NextByte(second)) {
          error = kPremature;
          break;
        }
        if (first < '0' || first > '9' || second < '0' || second > '9') {
          error = kBadRegister;
          break;
        }
        int number = 10 * (second - '0') + (first - '0');
        if (number == 0) {
          error = kBadRegister;
          break;
        }
        Record();
        ok = Emit(CodeGroupRef) && Emit(static_cast<uint8_t>(number));
        break;
      }
      case OpOpenSet:
        Record();
        error = ParseSet();
        break;
      case OpTextStart:
      case OpTextEnd:
        Record();
        ok = Emit(kind == OpTextStart ? CodeTextStart : CodeTextEnd);
        break;
      case OpWordChar:
      case OpNotWordChar:
        Record();
        ok = Emit(kind == OpWordChar ? CodeSyntax : CodeNotSyntax) && Emit(SynWord);
        break;
      case OpWordStart:
        Record();
        ok = Emit(CodeWordStart);
        break;
      case OpWordEnd:
        Record();
        ok = Emit(CodeWordEnd);
        break;
      case OpWordBound:
        Record();
        ok = Emit(CodeWordBound);
        break;
      case OpNotWordBound:
        Record();
        ok = Emit(CodeNotWordBound);
        break;
      default: asNormal = true; break;
    }
    if (asNormal) {
      Record();
      ok = Emit(CodeExact) && Emit(c);
    }
    if (!ok && error == nullptr) error = outOfMemory_ ? kOutOfMemory : kTooComplex;
    if (error != nullptr) break;

    atContextStart_ = kind == OpOr || kind == OpOpenGroup;
    if (kind == OpEnd) break;
  }
  if (tooFar_ && error == nullptr) error = kTooComplex;

  if (error == nullptr && frameBase_ != 0) error = kBadParen;
  if (error == nullptr) {
    if (!Emit(CodeEnd)) {
      error = kOutOfMemory;
    } else {
      buf_.UsedSize = pc_;
      return nullptr;
    }
  }
  if (outOfMemory_ || error == kOutOfMemory) {
    std::free(buf_.Code);
    buf_.Code = nullptr;
    buf_.AllocatedSize = 0;
    buf_.UsedSize = 0;
    return kOutOfMemory;
  }
  buf_.UsedSize = pc_;
  return error;
}

}  // namespace

clsMRE_PatternBuffer::~clsMRE_PatternBuffer() { std::free(Code); }

clsMyRegExp::clsMyRegExp() { InitTables(); }

int32_t clsMyRegExp::SetSyntax(int32_t flags) {
  int32_t previous = SyntaxFlags;
  SyntaxFlags = flags;
  InitTables();
  return previous;
}

void clsMyRegExp::InitTables() {
  if (!SyntaxTableBuilt) {
    std::memset(SyntaxTable, 0, sizeof SyntaxTable);
    for (int c = 'a'; c <= 'z'; ++c) SyntaxTable[c] |= SynWord;
    for (int c = 'A'; c <= 'Z'; ++c) SyntaxTable[c] |= SynWord;
    for (int c = '0'; c <= '9'; ++c) SyntaxTable[c] |= SynWord | SynDigit | SynHex;
    for (int c = '0'; c <= '7'; ++c) SyntaxTable[c] |= SynOctal;
    for (int c = 'a'; c <= 'f'; ++c) SyntaxTable[c] |= SynHex;
    for (int c = 'A'; c <= 'F'; ++c) SyntaxTable[c] |= SynHex;
    SyntaxTable[static_cast<uint8_t>('_')] |= SynWord;
    for (int c = 9; c <= 13; ++c) SyntaxTable[c] |= SynSpace;
    SyntaxTable[static_cast<uint8_t>(' ')] |= SynSpace;
    SyntaxTableBuilt = true;
  }

  TablesBuilt = true;
  std::memset(PlainOps, OpNormal, sizeof PlainOps);
  std::memset(QuotedOps, OpNormal, sizeof QuotedOps);
  for (int c = '0'; c <= '9'; ++c) QuotedOps[c] = OpGroupRef;
  PlainOps[static_cast<uint8_t>('\\')] = OpQuote;

  uint8_t* parens = (SyntaxFlags & MRE_BARE_PARENS) ? PlainOps : QuotedOps;
  parens[static_cast<uint8_t>('(')] = OpOpenGroup;
  parens[static_cast<uint8_t>(')')] = OpCloseGroup;
  ((SyntaxFlags & MRE_BARE_BAR) ? PlainOps : QuotedOps)[static_cast<uint8_t>('|')] = OpOr;
  PlainOps[static_cast<uint8_t>('*')] = OpStar;
  uint8_t* plusQm = (SyntaxFlags & MRE_QUOTED_PLUS_QM) ? QuotedOps : PlainOps;
  plusQm[static_cast<uint8_t>('+')] = OpPlus;
  plusQm[static_cast<uint8_t>('?')] = OpOptional;
  if (SyntaxFlags & MRE_NEWLINE_BAR) PlainOps[static_cast<uint8_t>('\n')] = OpOr;
  PlainOps[static_cast<uint8_t>('[')] = OpOpenSet;
  PlainOps[static_cast<uint8_t>('^')] = OpLineStart;
  PlainOps[static_cast<uint8_t>('$')] = OpLineEnd;
  PlainOps[static_cast<uint8_t>('.')] = OpAnyChar;

  if (!(SyntaxFlags & MRE_NO_WORD_OPS)) {
    QuotedOps[static_cast<uint8_t>('w')] = OpWordChar;
    QuotedOps[static_cast<uint8_t>('W')] = OpNotWordChar;
    QuotedOps[static_cast<uint8_t>('<')] = OpWordStart;
    QuotedOps[static_cast<uint8_t>('>')] = OpWordEnd;
    QuotedOps[static_cast<uint8_t>('b')] = OpWordBound;
    QuotedOps[static_cast<uint8_t>('B')] = OpNotWordBound;
    QuotedOps[static_cast<uint8_t>('`')] = OpTextStart;
    QuotedOps[static_cast<uint8_t>('\'')] = OpTextEnd;
  }
  if (SyntaxFlags & MRE_ESCAPES) QuotedOps[static_cast<uint8_t>('v')] = OpGroupRef2;

  std::memset(Precedence, 4, sizeof Precedence);
  bool tight = (SyntaxFlags & MRE_TIGHT_BAR) != 0;
  Precedence[OpOr] = tight ? 3 : 2;
  Precedence[OpLineStart] = Precedence[OpLineEnd] = tight ? 2 : 3;
  Precedence[OpCloseGroup] = 1;
  Precedence[OpEnd] = 0;

  StrictOperators = (SyntaxFlags & MRE_STRICT_OPERATORS) != 0;
  EscapesOn = (SyntaxFlags & MRE_ESCAPES) != 0;
}

int clsMyRegExp::HexDigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 16;
}

int clsMyRegExp::Compile() {
  Matches.Clear();
  ErrorText.clear();
  if (!TablesBuilt) InitTables();
  ErrorText = CompilePattern(reinterpret_cast<const uint8_t*>(Pattern.data()),
                             static_cast<int32_t>(Pattern.size()), PatternBuffer);
  return ErrorText.empty() ? 0 : -2;
}

std::string clsMyRegExp::CompilePattern(const uint8_t* pattern, int32_t count, clsMRE_PatternBuffer& buffer) {
  Compiler compiler(*this, pattern, count < 0 ? 0 : count, buffer);
  if (const char* error = compiler.Run()) return error;
  if (!OptimizePattern(buffer)) return kOptimization;
  FindStartBytes(buffer);
  FindRequiredByte(buffer);
  FindLeadingLoops(buffer);
  return std::string();
}
