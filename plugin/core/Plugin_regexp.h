// clsMyRegExp: the plug-in's own byte-oriented regular-expression engine. A pattern is
// compiled once into byte code (Plugin_regexp.cpp), loops are rewritten into cheaper
// forms (Plugin_regexp_optimize.cpp), and the code is run by a backtracking matcher
// (Plugin_regexp_match.cpp, with its stack in Plugin_regexp_stack) that passes over start
// positions where no match can begin (Plugin_regexp_starts.cpp). Portable: no system
// headers.
#pragma once

#include <cstdint>
#include <string>

#include "Classes.h"

class clsMRE_Stack;
struct clsMRE_RunCache;

// Syntax flags (bits of SyntaxFlags).
enum : int32_t {
  MRE_BARE_PARENS = 1,        // "(" ")" group without a backslash
  MRE_BARE_BAR = 2,           // "|" separates alternatives without a backslash
  MRE_QUOTED_PLUS_QM = 4,     // "\+" "\?" are the operators, bare "+" "?" ordinary
  MRE_TIGHT_BAR = 8,          // alternation binds tighter than "^" and "$"
  MRE_NEWLINE_BAR = 16,       // a newline in the pattern also separates alternatives
  MRE_STRICT_OPERATORS = 32,  // a misplaced operator is an error, not an ordinary byte
  MRE_ESCAPES = 64,           // "\n", "\x41" ... and the two-digit reference "\v12"
  MRE_NO_WORD_OPS = 128,      // "\w" "\<" "\b" ... are ordinary bytes
};

// Operator kinds: what a pattern byte stands for (PlainOps, QuotedOps, Precedence).
enum : uint8_t {
  OpEnd,
  OpNormal,
  OpAnyChar,
  OpQuote,
  OpLineStart,
  OpLineEnd,
  OpOptional,
  OpStar,
  OpPlus,
  OpOr,
  OpOpenGroup,
  OpCloseGroup,
  OpGroupRef,
  OpGroupRef2,
  OpOpenSet,
  OpTextStart,
  OpTextEnd,
  OpWordChar,
  OpNotWordChar,
  OpWordStart,
  OpWordEnd,
  OpWordBound,
  OpNotWordBound,
  OpKindCount
};

// Byte code. A displacement is a signed 16-bit number, low byte first, counted from the
// byte after it; a set is 32 bytes, bit (c & 7) of byte (c >> 3) for byte value c.
enum : uint8_t {
  CodeEnd,                // the match succeeds
  CodeLineStart,          // at the text start or after a newline
  CodeLineEnd,            // at the text end or before a newline
  CodeSet,                // + 32-byte set: one member byte
  CodeExact,              // + byte: that byte
  CodeAnyChar,            // one byte other than newline
  CodeGroupStart,         // + group number
  CodeGroupEnd,           // + group number
  CodeGroupRef,           // + group number: the group's text again
  CodeJump,               // + displacement
  CodeStarJump,           // + displacement: closes a loop, rewritten by the optimiser
  CodeFailureJump,        // + displacement: failure point at the target
  CodeUpdateFailureJump,  // + displacement: moves the loop's failure point, jumps
  CodeDummyFailureJump,   // + displacement: failure point without text position, jumps
  CodeTextStart,
  CodeTextEnd,
  CodeWordStart,
  CodeWordEnd,
  CodeWordBound,
  CodeNotWordBound,
  CodeSyntax,     // + class bits: a byte having one of them
  CodeNotSyntax,  // + class bits: a byte having none of them
  CodeRepeatOne,  // + displacement: repeats the one instruction at the target greedily
};

// Syntax classes (bits of SyntaxTable).
enum : uint8_t { SynWord = 1, SynSpace = 2, SynDigit = 4, SynOctal = 8, SynHex = 16 };

// Compiled pattern: the owned code area and its counts.
class clsMRE_PatternBuffer {
 public:
  clsMRE_PatternBuffer() = default;
  ~clsMRE_PatternBuffer();
  clsMRE_PatternBuffer(const clsMRE_PatternBuffer&) = delete;
  clsMRE_PatternBuffer& operator=(const clsMRE_PatternBuffer&) = delete;

  uint8_t* Code = nullptr;
  int32_t AllocatedSize = 0;
  int32_t UsedSize = 0;    // code bytes including the final CodeEnd
  int32_t GroupCount = 0;  // 1 for the whole match plus one per numbered group
  // Set by a successful compile when no match can begin with a byte outside StartBytes
  // (the pattern cannot match the empty text): the search passes over such positions.
  bool StartBytesKnown = false;
  bool StartBytes[256] = {};
  // A byte that every match consumes, or -1: no match can begin after its last occurrence.
  int RequiredByte = -1;
  // The greedy loops over one byte test that open the pattern, each but the last
  // optional, with the bytes each takes. An attempt that lands on one of them runs the
  // same way from every position of the same run of its bytes: after a failed attempt
  // the search goes on at the end of that run.
  static constexpr int kLeadingLoopLimit = 4;
  int LeadingLoopCount = 0;
  bool LeadingLoopBytes[kLeadingLoopLimit][256] = {};
};

// Start and end offsets of the whole match (entry 0) and of each group; -1 in both for a
// group that took no part.
struct clsMRE_Registers {
  static constexpr int kCount = 100;
  int32_t Starts[kCount] = {};
  int32_t Ends[kCount] = {};
};

class clsMyRegExp {
 public:
  clsMyRegExp();
  ~clsMyRegExp() = default;
  clsMyRegExp(const clsMyRegExp&) = delete;
  clsMyRegExp& operator=(const clsMyRegExp&) = delete;

  // Stores the flags, rebuilds the operator tables; answers the previous flags.
  int32_t SetSyntax(int32_t flags);
  // Compiles Pattern: 0, or -2 with the message in ErrorText.
  int Compile();
  // Position of the first match from Start over Range further positions (backwards when
  // Range is negative), -1 when none, -2 on an error; fills GroupPositions and Matches.
  int Search();

  // The steps behind Compile and Search, open for the tests.
  void InitTables();
  static int HexDigitValue(uint8_t c);
  std::string CompilePattern(const uint8_t* pattern, int32_t count, clsMRE_PatternBuffer& buffer);
  int SearchBuffer(const clsMRE_PatternBuffer& buffer, const uint8_t* text, int32_t length,
                   clsMRE_Registers& positions, int32_t start, int32_t range);
  int MatchAt(const clsMRE_PatternBuffer& buffer, const uint8_t* text, int32_t length,
              clsMRE_Registers& positions, int32_t start);

  // Loop optimiser.
  bool OptimizePattern(clsMRE_PatternBuffer& buffer);
  bool OptimizeStarJump(clsMRE_PatternBuffer& buffer, int32_t displacementPos);
  bool FirstCharMap(const uint8_t* code, int32_t used, bool map[256], int32_t start);

  int32_t SyntaxFlags = 0;
  clsMRE_PatternBuffer PatternBuffer;
  clsMRE_Registers GroupPositions;
  bool TablesBuilt = false;
  bool SyntaxTableBuilt = false;
  bool StrictOperators = false;
  bool EscapesOn = false;
  uint8_t PlainOps[256] = {};
  uint8_t QuotedOps[256] = {};
  uint8_t Precedence[OpKindCount] = {};
  uint8_t SyntaxTable[256] = {};
  TStringList Matches;
  std::string Pattern;
  std::string SearchText;
  std::string ErrorText;
  int32_t Start = 0;
  int32_t Range = 0;

 private:
  // One attempt at `start` on a stack made ready for it (Reset); MatchAt without the
  // checks, so that a search can reuse one stack for all its attempts.
  int RunAttempt(clsMRE_Stack& stack, clsMRE_RunCache& runs, const clsMRE_PatternBuffer& buffer,
                 const uint8_t* text, int32_t length, clsMRE_Registers& positions, int32_t start);
  void FirstCharMapFrom(const uint8_t* code, int32_t used, int32_t pos, bool map[256], uint8_t* visited,
                        int32_t* work, bool* reachesEnd);
  bool WalkFirstChars(const uint8_t* code, int32_t used, bool map[256], int32_t start, bool* reachesEnd);
  void FindStartBytes(clsMRE_PatternBuffer& buffer);
  static void FindRequiredByte(clsMRE_PatternBuffer& buffer);
  void FindLeadingLoops(clsMRE_PatternBuffer& buffer);
  bool OneByteTest(const uint8_t* code, int32_t used, int32_t at, bool members[256]) const;
  bool IsWord(uint8_t c) const { return (SyntaxTable[c] & SynWord) != 0; }
};
