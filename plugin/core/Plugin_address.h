// Splitting texts into pieces at a delimiter, shared by the address cleaner
// and the functions that take lists of name=value pieces.
#pragma once

#include <cstdint>
#include <string>

#include "Classes.h"
#include "Plugin_regexp.h"

// Clears `pieces` and fills it with the pieces of `text` (trimmed first)
// split at `delimiter`. With honourQuotes, delimiters inside double quotes
// do not split and empty pieces are dropped; without, empty pieces between
// delimiters are kept but a final delimiter adds none.
void SplitString(const std::string& text, char delimiter, TStrings& pieces, bool honourQuotes,
                 bool trimPieces);

// The pattern every address must contain, and the flags it compiles under:
// bare groups and alternatives, and a misplaced operator is an error.
extern const char kAddressPattern[];
constexpr int32_t kAddressSyntax = MRE_BARE_PARENS | MRE_BARE_BAR | MRE_STRICT_OPERATORS;
