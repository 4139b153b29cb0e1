/*
 * String, number, date and path helpers. A TDateTime counts whole days from 1899-12-30, with the
 * fraction of a day as the time. EncodeDate and DecodeDate convert through a day count from
 * 0001-01-01, using the Gregorian leap rule for every year. FormatDateTime decodes the value once
 * and then walks its pattern. Failed integer conversions raise EConvertError, and the path helpers
 * skip the byte after any byte for which IsAnsiLeadByte holds, so that byte is never taken as a
 * delimiter.
 */
#include "SysUtils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

// Every byte up to and including a space counts as blank, which covers control characters; the
// unsigned cast keeps bytes of 0x80 and above.
std::string TrimLeft(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return s.substr(b);
}

std::string TrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(0, e);
}

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

// Only ASCII letters change; every other byte is kept as it is.
std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string IntToStr(long long value) { return std::to_string(value); }

int StrToInt(const std::string& s) {
  std::string t = Trim(s);
  if (t.empty()) throw EConvertError("'" + s + "' is not a valid integer value");
  const char* p = t.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = 0;
  // A leading '$' means hexadecimal, so "$1F" gives 31; a lone "$" goes to the decimal branch and
  // fails because end stays on the '$'.
  if (t.size() > 1 && t[0] == '$') {
    v = std::strtoll(p + 1, &end, 16);
  } else {
    v = std::strtoll(p, &end, 10);
  }
  // The trimmed text must be used up entirely and must fit in an int, so "12x" and "3000000000"
  // both raise.
  if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
    throw EConvertError("'" + s + "' is not a valid integer value");
  return static_cast<int>(v);
}

int StrToIntDef(const std::string& s, int fallback) {
  try {
    return StrToInt(s);
  } catch (const EConvertError&) {
    return fallback;
  }
}

static bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

static const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                      {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// For example, 1899-12-30 gives 30 + 334 days for January to November, plus 693230 for the years 1
// to 1898, which makes 693594, so the result is 0.
TDateTime EncodeDate(int year, int month, int day) {
  // Days from 0001-01-01 to the date, then shifted to the 1899-12-30 epoch.
  long long days = day;
  for (int m = 1; m < month; ++m) days += kMonthDays[IsLeap(year)][m - 1];
  long long y = year - 1;
  days += y * 365 + y / 4 - y / 100 + y / 400;
  return static_cast<TDateTime>(days - 693594);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  // 12:00:00.000 gives 0.5.
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime t, int& year, int& month, int& day) {
  // floor rather than truncation, so a time before the epoch still falls on the day before it.
  long long days = static_cast<long long>(std::floor(t)) + 693594;  // days since 0001-01-01, day 1
  long long d = days - 1;
  long long y400 = d / 146097;
  d %= 146097;
  long long y100 = d / 36524;
  // A count of 4 occurs only on 31 December of a year divisible by 400; capping it at 3 keeps that
  // day in the cycle's last century.
  if (y100 == 4) y100 = 3;
  d -= y100 * 36524;
  long long y4 = d / 1461;
  d %= 1461;
  long long y1 = d / 365;
  // In the same way, d = 1460 in a four-year block gives 4, which becomes 3 with 365 days left,
  // that is 31 December of the leap year.
  if (y1 == 4) y1 = 3;
  d -= y1 * 365;
  year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  month = 1;
  while (d >= kMonthDays[IsLeap(year)][month - 1]) {
    d -= kMonthDays[IsLeap(year)][month - 1];
    ++month;
  }
  day = static_cast<int>(d + 1);
}

void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec) {
  double frac = t - std::floor(t);
  long long ms = std::llround(frac * 86400000.0);
  // A fraction that rounds up to a whole day would show as 24:00, so it is held at 23:59:59.999.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

static std::string Pad2(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string FormatDateTime(const std::string& format, TDateTime t) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(t, year, month, day);
  DecodeTime(t, hour, minute, second, msec);
  std::string out;
  bool afterHour = false;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    char lc = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    // A token is a run of one letter in either case, so "yyyy" is a single token; any non-letter
    // forms a run of 1.
    size_t run = 1;
    while (i + run < format.size() && (format[i + run] | 0x20) == lc && lc >= 'a' && lc <= 'z') ++run;
    // Quoted text is copied without its quotes, and an unclosed quote runs to the end of the
    // pattern.
    if (c == '"' || c == '\'') {
      size_t close = format.find(c, i + 1);
      if (close == std::string::npos) close = format.size();
      out += format.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    switch (lc) {
      case 'y': out += run >= 3 ? std::to_string(year) : Pad2(year % 100); break;
      // After an 'h' token, the next 'm' token means minutes, and only that one; "yy" gives two
      // digits, while three or more 'y' give the full year.
      case 'm':
        if (afterHour)
          out += run >= 2 ? Pad2(minute) : std::to_string(minute);
        else
          out += run >= 2 ? Pad2(month) : std::to_string(month);
        afterHour = false;
        break;
      case 'd': out += run >= 2 ? Pad2(day) : std::to_string(day); break;
      case 'h':
        out += run >= 2 ? Pad2(hour) : std::to_string(hour);
        afterHour = true;
        break;
      case 'n': out += run >= 2 ? Pad2(minute) : std::to_string(minute); break;
      case 's': out += run >= 2 ? Pad2(second) : std::to_string(second); break;
      default:
        if (c == '/')
          out += DateSeparator();
        else if (c == ':')
          out += TimeSeparator();
        else
          out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

// Returns npos when s holds none of the delimiters.
size_t LastDelimiter(const std::string& delimiters, const std::string& s) {
  size_t found = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsAnsiLeadByte(s[i]) && i + 1 < s.size())
      ++i;
    else if (delimiters.find(s[i]) != std::string::npos)
      found = i;
  }
  return found;
}

std::string ExtractFileName(const std::string& path) {
  size_t p = LastDelimiter("\\/:", path);
  return p == std::string::npos ? path : path.substr(p + 1);
}

// The extension starts at the last dot of the file name, dot included, so "a.tar.gz" gives ".gz";
// dots in folder names do not count.
std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  size_t p = name.rfind('.');
  return p == std::string::npos ? std::string() : name.substr(p);
}

std::string IncludeTrailingBackslash(const std::string& path) {
  // A path already ending in '\' or '/' is returned unchanged; an empty path becomes "\".
  if (!path.empty() && LastDelimiter("\\/", path) == path.size() - 1) return path;
  return path + "\\";
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : IncludeTrailingBackslash(folder) + name;
}
