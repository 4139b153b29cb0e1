// MD5 message digest (RFC 1321), used by the CRAM-MD5 login's HMAC.
// Portable: no system headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The running state of one digest; the caller owns it.
struct TMD5Context {
  uint32_t ChainValues[4];   // A, B, C, D
  uint32_t BitCount[2];      // bits fed so far, low word first
  uint8_t PendingBlock[64];  // the part of the current block fed so far
};

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* data, size_t length);
// Pads, runs the last block(s), writes A, B, C, D (least significant byte
// first) into `digest` and clears the whole context.
void MD5Final(uint8_t digest[16], TMD5Context& context);
// One 64-byte block, as 16 little-endian words, into the chaining values.
void MD5Transform(uint32_t chain[4], const uint32_t block[16]);
// Feeds `buffer` through a 16384-byte work buffer.
void MD5UpdateBuffer(TMD5Context& context, const void* buffer, size_t length);

// Two hexadecimal digits per byte, high nibble first.
std::string HexDigits(const uint8_t* bytes, size_t count, bool upperCase);

// 32 upper-case hexadecimal digits.
std::string GetMD5(const void* buffer, size_t length);
std::string StrMD5(const std::string& text);
