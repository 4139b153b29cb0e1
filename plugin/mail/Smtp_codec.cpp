/*
 * Base64 coding, the HMAC-MD5 answer of a CRAM-MD5 login, RFC 822 date and zone texts and the
 * domain-name test, each a pure function of its arguments. CramMD5Digest calls the Md5.h functions
 * as Init, Update, Final twice, first for the inner hash and then for the outer. Base64Encode
 * sizes a string that Base64EncodeBuffer fills, and FormatRFC822Date ends with FormatZoneOffset's
 * text.
 */
#include "Smtp_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Md5.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its six-bit value. "=" gives 64 and every other character outside the
// alphabet gives 63, so decoding goes on through bad input.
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

int Base64EncodeBuffer(const void* source, int length, char* dest) {
  const uint8_t* in = static_cast<const uint8_t*>(source);
  char* out = dest;
  int i = 0;
  // Whole three-byte groups only: the loop stops while fewer than three bytes remain, so in[i + 2]
  // stays inside the source.
  for (; i + 2 < length; i += 3) {
    const uint32_t v = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  // One or two bytes are left. For example, the single byte 0x4D gives v = 0x4D0000, whose digits
  // 19 and 16 yield "TQ==".
  if (i < length) {
    const bool two = i + 1 < length;
    const uint32_t v = static_cast<uint32_t>(in[i]) << 16 | (two ? static_cast<uint32_t>(in[i + 1]) << 8 : 0);
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = two ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
  return static_cast<int>(out - dest);
}

std::string Base64Encode(const std::string& text) {
  // Room for 4 * ceil(n / 3) digits plus the terminator, e.g. 9 for four bytes; the resize then
  // drops the terminator.
  std::string out((text.size() + 2) / 3 * 4 + 1, '\0');
  out.resize(static_cast<size_t>(Base64EncodeBuffer(text.data(), static_cast<int>(text.size()), &out[0])));
  return out;
}

std::string Base64Decode(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  for (size_t i = 0; i < text.size(); i += 4) {
    size_t have = text.size() - i < 4 ? text.size() - i : 4;
    // Two characters carry one byte: "TQ" gives v0 = 19 and v1 = 16, so 19 << 2 | 16 >> 4 = 77,
    // which is "M".
    if (have < 2) break;  // one character carries no whole byte
    int v0 = DecodeValue(text[i]);
    int v1 = DecodeValue(text[i + 1]);
    int v2 = have > 2 ? DecodeValue(text[i + 2]) : 64;
    int v3 = have > 3 ? DecodeValue(text[i + 3]) : 64;
    out += static_cast<char>((v0 << 2 | v1 >> 4) & 255);
    // A "=" in the third place ends the group after one byte, and a "=" in the fourth place ends
    // it after two.
    if (have > 2 && text[i + 2] != '=') {
      out += static_cast<char>((v1 << 4 | v2 >> 2) & 255);
      if (have > 3 && text[i + 3] != '=') out += static_cast<char>((v2 << 6 | v3) & 255);
    }
  }
  return out;
}

std::string CramMD5Digest(const std::string& key, const std::string& challenge) {
  uint8_t block[64] = {};
  // A key over 64 bytes is replaced by its 16-byte MD5 digest. Any key is zero-padded to the
  // 64-byte block before the pads are formed.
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

  // The inner hash covers the inner pad and the challenge, and the outer hash covers the outer pad
  // and the 16-byte inner result; the context is reinitialised between them.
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
  return HexDigits(digest, sizeof digest, false);
}

std::string FormatZoneOffset(int biasMinutes) {
  int magnitude = std::abs(biasMinutes);
  // The bias is UTC minus local, so its sign is flipped: -90 gives "+0130".
  return std::string(biasMinutes < 0 ? "+" : "-") + TwoDigits(magnitude / 60) + TwoDigits(magnitude % 60);
}

std::string FormatRFC822Date(TDateTime t, int biasMinutes, bool twoDigitDay) {
  static const char* const kDays[] = {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year, month, day, hour, minute, second, msec;
  DecodeDate(t, year, month, day);
  DecodeTime(t, hour, minute, second, msec);
  // Day 0 (30 December 1899) was a Saturday.
  long long dayNumber = static_cast<long long>(std::floor(t));
  // Adding 7 before the second modulo keeps days before day 0 in range: day -1 gives 6 (Friday),
  // and day 1 gives Sunday.
  int weekday = static_cast<int>(((dayNumber % 7) + 7) % 7);
  char text[64];
  std::snprintf(
      text, sizeof text, twoDigitDay ? "%s, %02u %s %04u %02u:%02u:%02u " : "%s, %u %s %04u %02u:%02u:%02u ",
      kDays[weekday], static_cast<unsigned>(day), kMonths[(month - 1) % 12], static_cast<unsigned>(year),
      static_cast<unsigned>(hour), static_cast<unsigned>(minute), static_cast<unsigned>(second));
  return text + FormatZoneOffset(biasMinutes);
}

bool IsQualifiedDomainName(const std::string& name) {
  if (name.size() > 253) return false;
  size_t start = 0, labels = 0;
  for (;;) {
    // A missing dot is clamped to the size, so the last label runs to the end.
    const size_t dot = std::min(name.find('.', start), name.size());
    const std::string label = name.substr(start, dot - start);
    // An empty label rejects an empty name, a leading or trailing dot and two dots in a row.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '-' &&
          c != '_')
        return false;
    ++labels;
    if (dot == name.size()) return labels > 1 && label.find_first_not_of("0123456789") != std::string::npos;
    start = dot + 1;
  }
}
