/*
 * Checks a set of mail helpers, one table of inputs and expected results per test: base64 in both
 * directions, the CRAM-MD5 response digest, the time-zone text derived from a bias in minutes, the
 * date line, and the test for a fully qualified domain name. Each failure prints its case, or the
 * reason the case was chosen.
 */
#include "Smtp_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Base64Case {
  std::string bytes;
  std::string code;
};

// RFC 4648, section 10, and bytes that need all of an octet.
const Base64Case kBase64[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("user\0user\0secret", 16), "dXOgwiI0l3PdFGYeC0FpmG=="},
    {"\xFF\xFE\xFD", "//79"},
};

TEST(Base64, EncodesAndDecodesRfc4648Vectors) {
  for (const auto& c : kBase64) {
    // Each pair is checked both ways, so encoding and decoding must agree on padding; the entry
    // with NUL bytes keeps them because it is built with an explicit length of 16.
    EXPECT_EQ(Base64Encode(c.bytes), c.code);
    EXPECT_EQ(Base64Decode(c.code), c.bytes) << c.code;
  }
}

TEST(Base64, DecodesOddInput) {
  struct Case {
    const char* code;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"Zm9vYg", "foob", "an unpadded last group gives the bytes it carries"},
      {"Zm9vY", "foo", "a single last character carries no byte"},
      {"Zm8", "fo", "three characters give two bytes"},
      {"**==", std::string(1, '\xFF'), "characters outside the alphabet count as 63"},
  };
  // Decoding accepts input that the encoder never produces; the why strings say what each case
  // relies on.
  for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.code), c.bytes) << c.why;
}

struct DigestCase {
  std::string key;
  std::string message;
  const char* digest;
  const char* why;
};

TEST(CramMD5, DigestIsHmacMd5) {
  const DigestCase cases[] = {
      {"tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>", "b913a602c7eda7a495b4e6e7334d3890",
       "the worked example of RFC 2195"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738", "RFC 2104 test case 2"},
      {std::string(80, '\xAA'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd", "a key longer than 64 bytes is hashed first (RFC 2202)"},
      {std::string(64, 'k'), "challenge", "b1d40f06e9a412f6babcb72929c41903",
       "a key of exactly 64 bytes is used as it is"},
  };
  // Digests are compared as lowercase hex, unlike the uppercase text of StrMD5.
  for (const auto& c : cases) EXPECT_EQ(CramMD5Digest(c.key, c.message), c.digest) << c.why;
}

TEST(DateText, ZoneOffsetFromSystemBias) {
  struct Case {
    int bias;
    const char* text;
  } cases[] = {{-120, "+0200"}, {0, "-0000"},  {300, "-0500"},
               {-330, "+0530"}, {60, "-0100"}, {-765, "+1245"}};
  // The sign is flipped in the text: -120 gives +0200, 300 gives -0500, and -765 (12 hours 45
  // minutes) gives +1245. A bias of 0 gives -0000.
  for (const auto& c : cases) EXPECT_EQ(FormatZoneOffset(c.bias), c.text) << c.bias;
}

TEST(DateText, Rfc822DateHasEnglishNamesAndNoLeadingZeroDay) {
  // With false as the last argument the day has no leading zero, so 5 March gives "5 Mar"; a date
  // with no time part gives 00:00:00.
  EXPECT_EQ(FormatRFC822Date(EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0), -120, false),
            "Tue, 5 Mar 2024 07:08:09 +0200");
  EXPECT_EQ(FormatRFC822Date(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0), 0, false),
            "Fri, 31 Dec 1999 23:59:59 -0000");
  EXPECT_EQ(FormatRFC822Date(EncodeDate(2023, 1, 1), 300, false), "Sun, 1 Jan 2023 00:00:00 -0500");
}

// What EHLO and the identifiers take for a full name, and what they pass over.
TEST(QualifiedDomainName, Cases) {
  const struct {
    std::string name;
    bool qualified;
  } cases[] = {
      {"mail.example.org", true},
      {"pc_042.corp.example", true},
      {"1und1.de", true},
      {"mailhost", false},
      {"192.168.1.10", false},
      {"mail.example.org.", false},
      {".example.org", false},
      {"a..example", false},
      {"-pc.example", false},
      {"pc-.example", false},
      {"caf\xe9.example", false},
      {"[127.0.0.1]", false},
      {"", false},
      {std::string(63, 'a') + ".example", true},
      {std::string(64, 'a') + ".example", false},
  };
  // As the cases show, a name needs at least two labels of letters, digits, '_' or inner '-', each
  // of 1 to 63 characters. A dotted IP address, a trailing or doubled dot, an 8-bit byte, a
  // bracketed literal and the empty name are all refused.
  for (const auto& c : cases) EXPECT_EQ(c.qualified, IsQualifiedDomainName(c.name)) << c.name;
}

}  // namespace
