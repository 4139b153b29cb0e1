// Encodings the SMTP client needs for its commands and default header:
// base64 (RFC 4648), the CRAM-MD5 answer digest (HMAC-MD5, RFC 2104 and
// RFC 2195), RFC 822 date texts and the test for a fully-qualified domain
// name. Portable.
#pragma once

#include <string>

#include "SysUtils.h"

// Writes the base64 of `length` bytes and a terminating zero into `dest`
// (at least 4 * ceil(length / 3) + 1 characters); answers the characters
// written without the terminator.
int Base64EncodeBuffer(const void* source, int length, char* dest);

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

// "Tue, 05 Mar 2024 14:07:09 +0100" with English names whatever the
// system's language; biasMinutes counts UTC minus local. Without
// `twoDigitDay` the day has no leading zero ("Tue, 5 Mar ...").
std::string FormatRFC822Date(TDateTime local, int biasMinutes, bool twoDigitDay = true);

// A fully-qualified domain name, as a server wants it after EHLO and a
// filter after the "@" of a message identifier: two labels or more of
// letters, digits, "-" and "_" (Windows allows it in computer names), no
// label starting or ending in "-", within the DNS lengths, and the last
// label not all digits, so that no IPv4 address passes.
bool IsQualifiedDomainName(const std::string& name);
