// Reading SMTP reply lines (RFC 5321): the status code in front of a line
// and whether the line continues a multi-line reply. Portable.
#pragma once

#include <cstddef>
#include <string>

// Reads an optional sign and decimal digits after leading blanks (TAB, LF,
// CR, space) into `code` (0 when there are none; saturates far above any
// reply code) and returns the position right after the digits.
size_t ParseStatusCode(const std::string& text, int& code);

// True when the character after the code is "-": more lines follow.
bool IsContinuationLine(const std::string& line, size_t afterCode);

// Reply codes are three digits; anything else (an empty line, text
// without a code) is not a reply the client may judge as one.
bool IsReplyCode(int code);
