// The system side of SysUtils: clock, separators, ANSI lead bytes and case mapping.
#include "SysUtils.h"

#ifdef _WIN32
#include <windows.h>

// Adds the local date as whole days to the time of day as a fraction of a day, giving one
// TDateTime to the millisecond.
TDateTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeDate(st.wYear, st.wMonth, st.wDay) +
         EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// Keeps only the first byte of the user's locale setting. A failed query or an empty setting gives
// the fallback, so a separator of several characters is cut to its first one.
static char LocaleChar(LCTYPE type, char fallback) {
  char buf[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf) > 0 && buf[0]) return buf[0];
  return fallback;
}

char DateSeparator() { return LocaleChar(LOCALE_SDATE, '/'); }
char TimeSeparator() { return LocaleChar(LOCALE_STIME, ':'); }

bool IsAnsiLeadByte(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0; }

std::string AnsiUpperCase(const std::string& s) {
  std::string r = s;
  // Maps the copy in place over its full length, so an embedded NUL byte does not stop the
  // mapping.
  if (!r.empty()) CharUpperBuffA(&r[0], static_cast<DWORD>(r.size()));
  return r;
}

std::string AnsiLowerCase(const std::string& s) {
  std::string r = s;
  if (!r.empty()) CharLowerBuffA(&r[0], static_cast<DWORD>(r.size()));
  return r;
}

bool FileExists(const std::string& path) {
  DWORD attrs = GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  DWORD attrs = GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buf[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(f, buf, sizeof buf, &got, nullptr) != 0) && got > 0) bytes.append(buf, got);
  CloseHandle(f);
  return ok;
}

#else
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <utility>

// tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1. Microseconds are cut to
// milliseconds, so a tv_usec of 123456 gives 123.
TDateTime Now() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  time_t secs = tv.tv_sec;
  tm local;
  localtime_r(&secs, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

// No locale is asked natively: the separators are fixed.
char DateSeparator() { return '/'; }
char TimeSeparator() { return ':'; }

namespace {
// Null means the code page has no lead bytes. Only SetAnsiLeadBytes changes it.
AnsiLeadBytes g_leadBytes = nullptr;
}

bool IsAnsiLeadByte(char c) { return g_leadBytes && g_leadBytes(static_cast<unsigned char>(c)); }
// std::exchange stores the new test and hands back the old one, so a caller can put it back
// afterwards.
AnsiLeadBytes SetAnsiLeadBytes(AnsiLeadBytes leadBytes) { return std::exchange(g_leadBytes, leadBytes); }

// Natively the ANSI case mapping is the ASCII one.
std::string AnsiUpperCase(const std::string& s) { return UpperCase(s); }
std::string AnsiLowerCase(const std::string& s) { return LowerCase(s); }

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows symbolic links; S_ISREG turns away folders, devices and pipes.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
  // fread gives 0 both at end of file and on an error, and ferror tells the two apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}
#endif
