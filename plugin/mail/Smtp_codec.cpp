#include "Smtp_codec.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Md5.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return 64;
  return 63;
}

std::string TwoDigits(int n) { return n < 10 ? "0" + IntToStr(n) : IntToStr(n); }

}  // namespace

std::string Base64Encode(const std::string& text) {
  std::string out;
  out.reserve((text.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(text[i]) << 16 | static_cast<uint8_t>(text[i + 1]) << 8 |
                 static_cast<uint8_t>(text[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = text.size() - i;
  if (rest > 0) {
    uint32_t v = static_cast<uint8_t>(text[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(text[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Decode(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  for (size_t i = 0; i < text.size(); i += 4) {
    size_t have = text.size() - i < 4 ? text.size() - i : 4;
    if (have < 2) break;  // one character carries no whole byte
    int v0 = DecodeValue(text[i]);
    int v1 = DecodeValue(text[i + 1]);
    int v2 = have > 2 ? DecodeValue(text[i + 2]) : 64;
    int v3 = have > 3 ? DecodeValue(text[i + 3]) : 64;
    out += static_cast<char>((v0 << 2 | v1 >> 4) & 255);
    if (have > 2 && text[i + 2] != '=') {
      out += static_cast<char>((v1 << 4 | v2 >> 2) & 255);
      if (have > 3 && text[i + 3] != '=') out += static_cast<char>((v2 << 6 | v3) & 255);
    }
  }
  return out;
}

std::string CramMD5Digest(const std::string& key, const std::string& challenge) {
  uint8_t block[64] = {};
  if (key.size() > 64) {
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, key.data(), key.size());
    MD5Final(block, context);  // the digest fills the first 16 bytes
  } else {
    for (size_t i = 0; i < key.size(); ++i) block[i] = static_cast<uint8_t>(key[i]);
  }
  uint8_t innerPad[64], outerPad[64];
  for (int i = 0; i < 64; ++i) {
    innerPad[i] = block[i] ^ 0x36;
    outerPad[i] = block[i] ^ 0x5C;
  }

  TMD5Context context;
  uint8_t inner[16], digest[16];
  MD5Init(context);
  MD5Update(context, innerPad, sizeof innerPad);
  MD5UpdateBuffer(context, challenge.data(), challenge.size());
  MD5Final(inner, context);
  MD5Init(context);
  MD5Update(context, outerPad, sizeof outerPad);
  MD5Update(context, inner, sizeof inner);
  MD5Final(digest, context);

  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::string FormatZoneOffset(int biasMinutes) {
  int magnitude = std::abs(biasMinutes);
  return std::string(biasMinutes < 0 ? "+" : "-") + TwoDigits(magnitude / 60) + TwoDigits(magnitude % 60);
}

std::string FormatRfc822DateTime(TDateTime t, const std::string& zone) {
  static const char* const kDays[] = {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year, month, day, hour, minute, second, msec;
  DecodeDate(t, year, month, day);
  DecodeTime(t, hour, minute, second, msec);
  // Day 0 (30 December 1899) was a Saturday.
  long long dayNumber = static_cast<long long>(std::floor(t));
  int weekday = static_cast<int>(((dayNumber % 7) + 7) % 7);
  return std::string(kDays[weekday]) + ", " + IntToStr(day) + " " + kMonths[month - 1] + " " +
         IntToStr(year) + " " + TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second) + " " +
         zone;
}
