// Encodings the SMTP client needs for its commands and default header:
// base64 (RFC 4648), the CRAM-MD5 answer digest (HMAC-MD5, RFC 2104 and
// RFC 2195) and RFC 822 date texts. Portable.
#pragma once

#include <string>

#include "SysUtils.h"

// Standard alphabet, "=" padding, no line breaks.
std::string Base64Encode(const std::string& text);
// Groups of four characters; "=" counts as 64 and any character outside
// the alphabet as 63. An incomplete last group yields the bytes its
// characters carry (2 characters: 1 byte, 3 characters: 2 bytes).
std::string Base64Decode(const std::string& text);

// HMAC-MD5 of `challenge` under `key`, as 32 lower-case hexadecimal digits.
std::string CramMD5Digest(const std::string& key, const std::string& challenge);

// Zone text from a bias in minutes counted as UTC minus local time:
// -120 (two hours east) gives "+0200", 0 gives "-0000".
std::string FormatZoneOffset(int biasMinutes);

// "ddd, d mmm yyyy hh:mm:ss " + zone, with English names.
std::string FormatRfc822DateTime(TDateTime t, const std::string& zone);
