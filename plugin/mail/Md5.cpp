/*
 * Computes MD5 digests in steps. MD5Init sets the starting chain values and clears the bit count.
 * MD5Update feeds bytes, keeps any partial 64-byte block in PendingBlock and hashes each full
 * block through DecodeBlock and MD5Transform. MD5Final pads the data, appends the bit length,
 * writes the 16-byte digest and zeroes the context, so the context needs MD5Init again before
 * reuse. GetMD5 and StrMD5 run the whole sequence on one buffer and return 32 uppercase hex
 * digits.
 */
#include "Md5.h"

#include <cstring>
#include <vector>

namespace {

// Size of the pieces MD5UpdateBuffer feeds. Any size works, because MD5Update buffers partial
// blocks.
constexpr size_t kWorkBufferSize = 16384;

// Callers pass shifts of 4 to 23 only, so neither shift amount reaches 32.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four round steps: a = b + ((a + f(b, c, d) + x + t) <<< s).
inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
  a = b + RotateLeft(a + ((b & c) | (~b & d)) + x + t, s);
}
inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
  a = b + RotateLeft(a + ((b & d) | (c & ~d)) + x + t, s);
}
inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
  a = b + RotateLeft(a + (b ^ c ^ d) + x + t, s);
}
inline void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
  a = b + RotateLeft(a + (c ^ (b | ~d)) + x + t, s);
}

// Reads the 64 bytes as 16 little-endian words: the bytes 01 02 03 04 become 0x04030201.
void DecodeBlock(uint32_t words[16], const uint8_t* bytes) {
  for (int i = 0; i < 16; ++i)
    words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
               static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
}

// block must hold 64 readable bytes.
void TransformBytes(TMD5Context& context, const uint8_t* block) {
  uint32_t words[16];
  DecodeBlock(words, block);
  MD5Transform(context.ChainValues, words);
}

}  // namespace

void MD5Init(TMD5Context& context) {
  // Clears BitCount and PendingBlock before the four MD5 starting chain values are set.
  std::memset(&context, 0, sizeof context);
  context.ChainValues[0] = 0x67452301;
  context.ChainValues[1] = 0xefcdab89;
  context.ChainValues[2] = 0x98badcfe;
  context.ChainValues[3] = 0x10325476;
}

void MD5Update(TMD5Context& context, const void* data, size_t length) {
  // Leaves the counts untouched, so an empty update changes nothing.
  if (length == 0) return;
  const uint8_t* input = static_cast<const uint8_t*>(data);
  // Bytes already buffered, taken from the count before it is raised: after 70 bytes, BitCount[0]
  // is 560, 560 >> 3 is 70, and 70 & 63 is 6.
  size_t pending = (context.BitCount[0] >> 3) & 63;

  // 64-bit bit count kept as two words.
  uint64_t bits = (static_cast<uint64_t>(context.BitCount[1]) << 32 | context.BitCount[0]) +
                  (static_cast<uint64_t>(length) << 3);
  // The 64-bit sum carries overflow of the low word into BitCount[1].
  context.BitCount[0] = static_cast<uint32_t>(bits);
  context.BitCount[1] = static_cast<uint32_t>(bits >> 32);

  // A partly filled buffer is topped up first; if the input cannot complete it, the bytes are
  // stored and nothing is hashed.
  if (pending > 0) {
    size_t take = 64 - pending;
    if (length < take) {
      std::memcpy(context.PendingBlock + pending, input, length);
      return;
    }
    std::memcpy(context.PendingBlock + pending, input, take);
    TransformBytes(context, context.PendingBlock);
    input += take;
    length -= take;
  }
  // Whole blocks are hashed straight from the input without being copied.
  for (; length >= 64; input += 64, length -= 64) TransformBytes(context, input);
  // The leftover goes to the start of PendingBlock; the next call finds its length from the bit
  // count.
  if (length > 0) std::memcpy(context.PendingBlock, input, length);
}

void MD5Final(uint8_t digest[16], TMD5Context& context) {
  // The length is captured before padding, because the padding calls below raise BitCount.
  uint8_t count[8];
  for (int i = 0; i < 4; ++i) {
    count[i] = static_cast<uint8_t>(context.BitCount[0] >> (8 * i));
    count[4 + i] = static_cast<uint8_t>(context.BitCount[1] >> (8 * i));
  }
  size_t pending = (context.BitCount[0] >> 3) & 63;
  // Pads to 56 bytes into a block so that the 8 length bytes finish it. With 10 bytes pending, 46
  // bytes of padding make 56. With 60 pending, 60 bytes make 120, and the length then ends a
  // second block at 128.
  size_t padLength = pending < 56 ? 56 - pending : 120 - pending;
  // One 0x80 byte followed by zeros; padLength is always between 1 and 64.
  static const uint8_t kPadding[64] = {0x80};
  MD5Update(context, kPadding, padLength);
  MD5Update(context, count, 8);

  // Each chain word is written low byte first.
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(context.ChainValues[i] >> (8 * b));
  // Wipes the chain values and buffered data from the caller's context.
  std::memset(&context, 0, sizeof context);
}

// Runs four rounds of 16 steps on one decoded block. Each step rotates the roles of a, b, c and d,
// and the results are added into chain. Public, so callers with words already decoded can use it
// directly.
void MD5Transform(uint32_t chain[4], const uint32_t x[16]) {
  uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];

  FF(a, b, c, d, x[0], 7, 0xd76aa478);
  FF(d, a, b, c, x[1], 12, 0xe8c7b756);
  FF(c, d, a, b, x[2], 17, 0x242070db);
  FF(b, c, d, a, x[3], 22, 0xc1bdceee);
  FF(a, b, c, d, x[4], 7, 0xf57c0faf);
  FF(d, a, b, c, x[5], 12, 0x4787c62a);
  FF(c, d, a, b, x[6], 17, 0xa8304613);
  FF(b, c, d, a, x[7], 22, 0xfd469501);
  FF(a, b, c, d, x[8], 7, 0x698098d8);
  FF(d, a, b, c, x[9], 12, 0x8b44f7af);
  FF(c, d, a, b, x[10], 17, 0xffff5bb1);
  FF(b, c, d, a, x[11], 22, 0x895cd7be);
  FF(a, b, c, d, x[12], 7, 0x6b901122);
  FF(d, a, b, c, x[13], 12, 0xfd987193);
  FF(c, d, a, b, x[14], 17, 0xa679438e);
  FF(b, c, d, a, x[15], 22, 0x49b40821);

  GG(a, b, c, d, x[1], 5, 0xf61e2562);
  GG(d, a, b, c, x[6], 9, 0xc040b340);
  GG(c, d, a, b, x[11], 14, 0x265e5a51);
  GG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
  GG(a, b, c, d, x[5], 5, 0xd62f105d);
  GG(d, a, b, c, x[10], 9, 0x02441453);
  GG(c, d, a, b, x[15], 14, 0xd8a1e681);
  GG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
  GG(a, b, c, d, x[9], 5, 0x21e1cde6);
  GG(d, a, b, c, x[14], 9, 0xc33707d6);
  GG(c, d, a, b, x[3], 14, 0xf4d50d87);
  GG(b, c, d, a, x[8], 20, 0x455a14ed);
  GG(a, b, c, d, x[13], 5, 0xa9e3e905);
  GG(d, a, b, c, x[2], 9, 0xfcefa3f8);
  GG(c, d, a, b, x[7], 14, 0x676f02d9);
  GG(b, c, d, a, x[12], 20, 0x8d2a4c8a);

  HH(a, b, c, d, x[5], 4, 0xfffa3942);
  HH(d, a, b, c, x[8], 11, 0x8771f681);
  HH(c, d, a, b, x[11], 16, 0x6d9d6122);
  HH(b, c, d, a, x[14], 23, 0xfde5380c);
  HH(a, b, c, d, x[1], 4, 0xa4beea44);
  HH(d, a, b, c, x[4], 11, 0x4bdecfa9);
  HH(c, d, a, b, x[7], 16, 0xf6bb4b60);
  HH(b, c, d, a, x[10], 23, 0xbebfbc70);
  HH(a, b, c, d, x[13], 4, 0x289b7ec6);
  HH(d, a, b, c, x[0], 11, 0xeaa127fa);
  HH(c, d, a, b, x[3], 16, 0xd4ef3085);
  HH(b, c, d, a, x[6], 23, 0x04881d05);
  HH(a, b, c, d, x[9], 4, 0xd9d4d039);
  HH(d, a, b, c, x[12], 11, 0xe6db99e5);
  HH(c, d, a, b, x[15], 16, 0x1fa27cf8);
  HH(b, c, d, a, x[2], 23, 0xc4ac5665);

  II(a, b, c, d, x[0], 6, 0xf4292244);
  II(d, a, b, c, x[7], 10, 0x432aff97);
  II(c, d, a, b, x[14], 15, 0xab9423a7);
  II(b, c, d, a, x[5], 21, 0xfc93a039);
  II(a, b, c, d, x[12], 6, 0x655b59c3);
  II(d, a, b, c, x[3], 10, 0x8f0ccc92);
  II(c, d, a, b, x[10], 15, 0xffeff47d);
  II(b, c, d, a, x[1], 21, 0x85845dd1);
  II(a, b, c, d, x[8], 6, 0x6fa87e4f);
  II(d, a, b, c, x[15], 10, 0xfe2ce6e0);
  II(c, d, a, b, x[6], 15, 0xa3014314);
  II(b, c, d, a, x[13], 21, 0x4e0811a1);
  II(a, b, c, d, x[4], 6, 0xf7537e82);
  II(d, a, b, c, x[11], 10, 0xbd3af235);
  II(c, d, a, b, x[2], 15, 0x2ad7d2bb);
  II(b, c, d, a, x[9], 21, 0xeb86d391);

  chain[0] += a;
  chain[1] += b;
  chain[2] += c;
  chain[3] += d;
}

// Feeds the buffer through a heap work area in pieces of at most kWorkBufferSize bytes; a length
// of 0 does nothing.
void MD5UpdateBuffer(TMD5Context& context, const void* buffer, size_t length) {
  const uint8_t* input = static_cast<const uint8_t*>(buffer);
  std::vector<uint8_t> work(kWorkBufferSize);
  while (length > 0) {
    size_t piece = length < kWorkBufferSize ? length : kWorkBufferSize;
    std::memcpy(work.data(), input, piece);
    MD5Update(context, work.data(), piece);
    input += piece;
    length -= piece;
  }
}

std::string GetMD5(const void* buffer, size_t length) {
  TMD5Context context;
  MD5Init(context);
  MD5UpdateBuffer(context, buffer, length);
  uint8_t digest[16];
  MD5Final(digest, context);
  // The digest is always rendered in upper case here.
  return HexDigits(digest, sizeof digest, true);
}

// Writes each byte as two digits, high nibble first: 0x3C gives "3C". A count of 0 gives an empty
// string.
std::string HexDigits(const uint8_t* bytes, size_t count, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text(count * 2, '0');
  for (size_t i = 0; i < count; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  return text;
}

// Hashes size() bytes, so embedded zero bytes are included.
std::string StrMD5(const std::string& text) { return GetMD5(text.data(), text.size()); }
