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
constexpr int kFirstGroupNumber = 1;
constexpr int kJumpSize = 3;  // opcode and a 16-bit displacement
constexpr int kSetSize = 32;  // the bits of a CodeSet

// Precedence levels. An operator of a level applies to what was emitted since that
// level's start in the current frame; a lower level closes the levels above it.
constexpr uint8_t kLevelEnd = 0;         // the end of the pattern closes everything
constexpr uint8_t kLevelCloseGroup = 1;  // closes the group's frame
constexpr uint8_t kLevelLoose = 2;       // alternation (the anchors with MRE_TIGHT_BAR)
constexpr uint8_t kLevelTight = 3;       // the anchors (alternation with MRE_TIGHT_BAR)
constexpr uint8_t kLevelOperand = 4;     // everything else: one operand each

// The state of one compile: code area writer, level frames, pending alternatives, groups.
class Compiler {
 public:
  Compiler(const clsMyRegExp& re, const uint8_t* pattern, int32_t count, clsMRE_PatternBuffer& buffer)
      : re_(re), pattern_(pattern), count_(count), buf_(buffer) {}

  const char* Run();

 private:
  // One handler per operator kind, given the token's byte; each answers an error
  // message or null.
  using Handler = const char* (Compiler::*)(uint8_t c);
  static const Handler kHandlers[];

  const char* Start();
  const char* ReadToken(uint8_t& kind, uint8_t& c);
  const char* StepLevel(uint8_t kind);
  const char* Finish(const char* error);

  const char* OnEnd(uint8_t c);
  const char* OnNormal(uint8_t c);
  const char* OnAnyChar(uint8_t c);
  const char* OnLineStart(uint8_t c);
  const char* OnLineEnd(uint8_t c);
  const char* OnOptional(uint8_t c);
  const char* OnStar(uint8_t c);
  const char* OnPlus(uint8_t c);
  const char* OnOr(uint8_t c);
  const char* OnOpenGroup(uint8_t c);
  const char* OnCloseGroup(uint8_t c);
  const char* OnGroupRef(uint8_t c);
  const char* OnGroupRef2(uint8_t c);
  const char* OnOpenSet(uint8_t c);
  const char* OnTextStart(uint8_t c);
  const char* OnTextEnd(uint8_t c);
  const char* OnWordChar(uint8_t c);
  const char* OnNotWordChar(uint8_t c);
  const char* OnWordStart(uint8_t c);
  const char* OnWordEnd(uint8_t c);
  const char* OnWordBound(uint8_t c);
  const char* OnNotWordBound(uint8_t c);

  // Shared by the handlers.
  const char* Misplaced(uint8_t c) { return re_.StrictOperators ? kBadSpecial : OnNormal(c); }
  const char* Repeat(uint8_t kind, uint8_t c);
  const char* RecordAndEmit(uint8_t opcode);
  const char* RecordAndEmit(uint8_t opcode, uint8_t operand);
  // The message for an emission that failed: no memory, or a jump too far.
  const char* EmitFailed() const { return outOfMemory_ ? kOutOfMemory : kTooComplex; }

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
  int nextGroup_ = kFirstGroupNumber;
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
  if (!Reserve(kJumpSize)) return false;
  buf_.Code[pc_] = opcode;
  if (!StoreDisplacement(buf_.Code + pc_ + 1, target - (pc_ + kJumpSize))) {
    tooFar_ = true;
    return false;
  }
  pc_ += kJumpSize;
  return true;
}

// Opens three bytes at `at` for a jump whose target is given in the layout after the
// insertion.
bool Compiler::Insert(int32_t at, uint8_t opcode, int32_t target) {
  if (!Reserve(kJumpSize)) return false;
  std::memmove(buf_.Code + at + kJumpSize, buf_.Code + at, static_cast<size_t>(pc_ - at));
  buf_.Code[at] = opcode;
  if (!StoreDisplacement(buf_.Code + at + 1, target - (at + kJumpSize))) {
    tooFar_ = true;
    return false;
  }
  pc_ += kJumpSize;
  // Alternatives waiting for their jump target never lie behind a level start, but keep
  // them pointing at their bytes should one ever move.
  for (int i = 0; i < pendingCount_; ++i)
    if (pending_[i] >= at) pending_[i] += kJumpSize;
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
  if (!Emit(CodeSet) || !Reserve(kSetSize)) return kOutOfMemory;
  std::memset(buf_.Code + pc_, 0, kSetSize);
  pc_ += kSetSize;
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
    for (int i = 0; i < kSetSize; ++i) set[i] = static_cast<uint8_t>(~set[i]);
  return nullptr;
}

// In the order of the kinds. A quote never reaches the table (the byte after it is the
// token), so its place holds the ordinary byte's handler.
const Compiler::Handler Compiler::kHandlers[] = {
    &Compiler::OnEnd,       &Compiler::OnNormal,    &Compiler::OnAnyChar,      &Compiler::OnNormal,
    &Compiler::OnLineStart, &Compiler::OnLineEnd,   &Compiler::OnOptional,     &Compiler::OnStar,
    &Compiler::OnPlus,      &Compiler::OnOr,        &Compiler::OnOpenGroup,    &Compiler::OnCloseGroup,
    &Compiler::OnGroupRef,  &Compiler::OnGroupRef2, &Compiler::OnOpenSet,      &Compiler::OnTextStart,
    &Compiler::OnTextEnd,   &Compiler::OnWordChar,  &Compiler::OnNotWordChar,  &Compiler::OnWordStart,
    &Compiler::OnWordEnd,   &Compiler::OnWordBound, &Compiler::OnNotWordBound,
};

// One pass over the pattern: read a token, settle the levels, act on the operator.
const char* Compiler::Run() {
  static_assert(sizeof kHandlers / sizeof *kHandlers == OpKindCount, "one handler per kind");
  const char* error = Start();
  while (error == nullptr) {
    uint8_t kind = OpEnd, c = 0;
    if ((error = ReadToken(kind, c)) != nullptr || (error = StepLevel(kind)) != nullptr) break;
    if ((error = (this->*kHandlers[kind < OpKindCount ? kind : uint8_t{OpNormal}])(c)) != nullptr) break;
    atContextStart_ = kind == OpOr || kind == OpOpenGroup;
    if (kind == OpEnd) break;
  }
  return Finish(error);
}

// A fresh buffer state, and a code area: the one the buffer has, or a new one.
const char* Compiler::Start() {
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
  return nullptr;
}

// The next operator kind and its byte; OpEnd at the end of the pattern.
const char* Compiler::ReadToken(uint8_t& kind, uint8_t& c) {
  kind = OpEnd;
  if (!NextByte(c)) return nullptr;
  kind = re_.PlainOps[c];
  if (kind != OpQuote) return nullptr;
  if (!NextByte(c)) return kPremature;
  kind = re_.QuotedOps[c];
  return kind == OpNormal && re_.EscapesOn ? TranslateEscape(c) : nullptr;
}

// Rising to the operator's level opens the levels in between at pc; falling to it closes
// the levels above, and the alternatives pending in them jump to pc.
const char* Compiler::StepLevel(uint8_t kind) {
  const int target = re_.Precedence[kind];
  if (target > level_) {
    for (int l = level_ + 1; l <= target; ++l) levelStart_[frameBase_ + l] = pc_;
    level_ = target;
  } else if (target < level_) {
    level_ = target;
    while (pendingCount_ > 0 && pending_[pendingCount_ - 1] >= LevelStart()) {
      const int32_t at = pending_[--pendingCount_];
      if (!StoreDisplacement(buf_.Code + at, pc_ - (at + 2))) return kTooComplex;
    }
  }
  return nullptr;
}

// After the last token: the closing CodeEnd, or the buffer as the error left it.
const char* Compiler::Finish(const char* error) {
  if (tooFar_ && error == nullptr) error = kTooComplex;
  if (error == nullptr && frameBase_ != 0) error = kBadParen;
  if (error == nullptr) {
    if (Emit(CodeEnd)) {
      buf_.UsedSize = pc_;
      return nullptr;
    }
    error = kOutOfMemory;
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

const char* Compiler::RecordAndEmit(uint8_t opcode) {
  Record();
  return Emit(opcode) ? nullptr : EmitFailed();
}

const char* Compiler::RecordAndEmit(uint8_t opcode, uint8_t operand) {
  Record();
  return Emit(opcode) && Emit(operand) ? nullptr : EmitFailed();
}

const char* Compiler::OnEnd(uint8_t) { return nullptr; }
const char* Compiler::OnNormal(uint8_t c) { return RecordAndEmit(CodeExact, c); }
const char* Compiler::OnAnyChar(uint8_t) { return RecordAndEmit(CodeAnyChar); }

const char* Compiler::OnLineStart(uint8_t c) {
  return atContextStart_ ? RecordAndEmit(CodeLineStart) : Misplaced(c);
}

const char* Compiler::OnLineEnd(uint8_t c) {
  return LineEndAllowed() ? RecordAndEmit(CodeLineEnd) : Misplaced(c);
}

const char* Compiler::OnOptional(uint8_t c) { return Repeat(OpOptional, c); }
const char* Compiler::OnStar(uint8_t c) { return Repeat(OpStar, c); }
const char* Compiler::OnPlus(uint8_t c) { return Repeat(OpPlus, c); }

// "?", "*" and "+" apply to what the current level holds. An optional operand gets a
// failure jump past it; a loop also a star jump back to that failure jump; one or more
// also a dummy failure jump before it into the operand, so that the first pass is
// required.
const char* Compiler::Repeat(uint8_t kind, uint8_t c) {
  if (atContextStart_) return Misplaced(c);
  const int32_t s = LevelStart();
  if (s == pc_) return nullptr;  // nothing to repeat
  bool ok;
  if (kind == OpOptional) {
    ok = Insert(s, CodeFailureJump, pc_ + kJumpSize);
  } else {
    ok = Insert(s, CodeFailureJump, pc_ + 2 * kJumpSize) && EmitJump(CodeStarJump, s);
    if (ok && kind == OpPlus) ok = Insert(s, CodeDummyFailureJump, s + 2 * kJumpSize);
  }
  return ok ? nullptr : EmitFailed();
}

// The alternative so far gets a failure jump to the next one and a jump to the end of
// the alternation, filled in when its level closes.
const char* Compiler::OnOr(uint8_t) {
  if (!Insert(LevelStart(), CodeFailureJump, pc_ + 2 * kJumpSize)) return EmitFailed();
  if (pendingCount_ == kMaxPending) return kTooComplex;
  if (!Reserve(kJumpSize)) return EmitFailed();
  buf_.Code[pc_] = CodeJump;
  buf_.Code[pc_ + 1] = 0;
  buf_.Code[pc_ + 2] = 0;
  pending_[pendingCount_++] = pc_ + 1;
  pc_ += kJumpSize;
  LevelStart() = pc_;
  return nullptr;
}

// A group past the last number nests and frames like any other but records nothing.
const char* Compiler::OnOpenGroup(uint8_t) {
  Record();
  if (nextGroup_ <= kMaxGroupNumber) {
    if (!Emit(CodeGroupStart) || !Emit(static_cast<uint8_t>(nextGroup_))) return EmitFailed();
    openGroups_[openCount_++] = static_cast<uint8_t>(nextGroup_);
    ++buf_.GroupCount;
    ++nextGroup_;
  }
  ++depth_;
  if (frameBase_ >= kLastFrameBase) return kTooComplex;
  frameBase_ += kLevels;
  level_ = kLevelEnd;  // a new frame starts at its bottom level
  Record();
  return nullptr;
}

const char* Compiler::OnCloseGroup(uint8_t) {
  if (depth_ == 0) return kBadParen;
  frameBase_ -= kLevels;
  level_ = re_.Precedence[OpOpenGroup];
  --depth_;
  if (depth_ < openCount_ && !(Emit(CodeGroupEnd) && Emit(openGroups_[--openCount_]))) return EmitFailed();
  return nullptr;
}

const char* Compiler::OnGroupRef(uint8_t c) {
  if (c == '0') return kBadRegister;
  return RecordAndEmit(CodeGroupRef, static_cast<uint8_t>(c - '0'));
}

// Two digits, the second one the tens: "\v" "2" "1" refers to group 12.
const char* Compiler::OnGroupRef2(uint8_t) {
  uint8_t first, second;
  if (!NextByte(first) || !NextByte(second)) return kPremature;
  if (first < '0' || first > '9' || second < '0' || second > '9') return kBadRegister;
  const int number = 10 * (second - '0') + (first - '0');
  if (number == 0) return kBadRegister;
  return RecordAndEmit(CodeGroupRef, static_cast<uint8_t>(number));
}

const char* Compiler::OnOpenSet(uint8_t) {
  Record();
  return ParseSet();
}

const char* Compiler::OnTextStart(uint8_t) { return RecordAndEmit(CodeTextStart); }
const char* Compiler::OnTextEnd(uint8_t) { return RecordAndEmit(CodeTextEnd); }
const char* Compiler::OnWordChar(uint8_t) { return RecordAndEmit(CodeSyntax, SynWord); }
const char* Compiler::OnNotWordChar(uint8_t) { return RecordAndEmit(CodeNotSyntax, SynWord); }
const char* Compiler::OnWordStart(uint8_t) { return RecordAndEmit(CodeWordStart); }
const char* Compiler::OnWordEnd(uint8_t) { return RecordAndEmit(CodeWordEnd); }
const char* Compiler::OnWordBound(uint8_t) { return RecordAndEmit(CodeWordBound); }
const char* Compiler::OnNotWordBound(uint8_t) { return RecordAndEmit(CodeNotWordBound); }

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

  std::memset(Precedence, kLevelOperand, sizeof Precedence);
  bool tight = (SyntaxFlags & MRE_TIGHT_BAR) != 0;
  Precedence[OpOr] = tight ? kLevelTight : kLevelLoose;
  Precedence[OpLineStart] = Precedence[OpLineEnd] = tight ? kLevelLoose : kLevelTight;
  Precedence[OpCloseGroup] = kLevelCloseGroup;
  Precedence[OpEnd] = kLevelEnd;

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
