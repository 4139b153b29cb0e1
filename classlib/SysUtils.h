// Text, number, date and file-name helpers of the class library.
// Portable; the system's date and time separators, the clock and the ANSI
// code page's lead bytes come from SysUtilsSystem.cpp (Win32 or POSIX).
#pragma once

#include <string>

#include "Classes.h"

std::string Trim(const std::string& s);  // drops bytes <= ' ' at both ends
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
std::string UpperCase(const std::string& s);  // ASCII letters only
std::string LowerCase(const std::string& s);
std::string AnsiUpperCase(const std::string& s);  // the system's ANSI rules
std::string AnsiLowerCase(const std::string& s);

std::string IntToStr(long long value);
int StrToInt(const std::string& s);  // raises EConvertError
int StrToIntDef(const std::string& s, int fallback);

// Days since 30 December 1899, the fraction being the time of day.
using TDateTime = double;
TDateTime Now();
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec);

char DateSeparator();
char TimeSeparator();

// Patterns: yyyy, yy, mm (month, or minutes right after an hour), m, dd, d,
// hh, h, nn, n, ss, s; "/" and ":" become the system's separators; text in
// double or single quotes is copied.
std::string FormatDateTime(const std::string& format, TDateTime t);

// Whether the byte starts a two-byte character of the system's ANSI code
// page (Shift_JIS and the other East Asian ones; none natively).
bool IsAnsiLeadByte(char c);
#ifndef _WIN32
// Natively there is no ANSI code page: a test stands in the lead bytes of
// one (null: none again) and gets back the previous ones.
using AnsiLeadBytes = bool (*)(unsigned char byte);
AnsiLeadBytes SetAnsiLeadBytes(AnsiLeadBytes leadBytes);
#endif
// The position of the last byte of the text that is one of the delimiters
// and a character of its own, not the second byte of a two-byte character
// (in Shift_JIS the backslash 0x5C also ends 表 and ソ); npos when none.
size_t LastDelimiter(const std::string& delimiters, const std::string& s);

std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);
// The path with a closing "\" unless it ends in "\" or "/" already.
std::string IncludeTrailingBackslash(const std::string& path);
// A name inside a folder, one delimiter between them whether or not the
// folder ends in one; an empty folder gives the bare name.
std::string JoinPath(const std::string& folder, const std::string& name);

// A file, not a folder, exists at the path.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The whole file as bytes; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::string& bytes);
