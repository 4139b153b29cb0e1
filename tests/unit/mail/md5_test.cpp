/*
 * Checks the MD5 functions against known digests: the one-shot StrMD5 and GetMD5, which return
 * uppercase hex, and the streaming sequence MD5Init, MD5Update or MD5UpdateBuffer, then MD5Final,
 * which fills a 16-byte digest. The streaming tests feed a generated byte pattern in many piece
 * sizes and compare the result, turned into the same hex, with the one-shot digest of the whole
 * input. A last test checks that MD5Final zeroes the context.
 */
#include "Md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One input and its expected digest, in the uppercase hex the one-shot functions return.
struct DigestCase {
  const char* text;
  const char* digest;
};

// RFC 1321, appendix A.5.
const DigestCase kRfc1321[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

TEST(Md5, Rfc1321VectorsInUpperCaseHex) {
  for (const auto& c : kRfc1321) {
    std::string text = c.text;
    EXPECT_EQ(StrMD5(text), c.digest) << '"' << text << '"';
    // GetMD5 takes a pointer and a length, so the empty case passes size 0.
    EXPECT_EQ(GetMD5(text.data(), text.size()), c.digest) << '"' << text << '"';
  }
}

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  // 131 is odd, so i * 131 runs through all 256 byte values every 256 bytes; adding i / 251 shifts
  // that cycle so the pattern does not simply repeat. For example, i = 2 gives 262 & 0xFF = 6.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return s;
}

std::string Hex(const uint8_t digest[16]) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    s += kHex[digest[i] >> 4];
    s += kHex[digest[i] & 15];
  }
  return s;
}

std::string DigestInPieces(const std::string& data, const std::vector<size_t>& pieces) {
  TMD5Context context;
  MD5Init(context);
  size_t at = 0;
  for (size_t i = 0; at < data.size(); ++i) {
    // Piece sizes are reused in turn and the last piece is cut to what remains; with {0, 7}, every
    // other call passes zero bytes.
    size_t n = std::min(pieces[i % pieces.size()], data.size() - at);
    MD5Update(context, data.data() + at, n);
    at += n;
  }
  uint8_t digest[16];
  MD5Final(digest, context);
  return Hex(digest);
}

// Pieces that end inside a block, exactly on one, across several, and
// zero-length ones in between.
TEST(Md5, SplitUpdatesGiveTheWholeDigest) {
  const std::string data = Pattern(5000);
  const std::string whole = GetMD5(data.data(), data.size());
  const std::vector<std::vector<size_t>> splits = {
      {1}, {63}, {64}, {65}, {0, 7}, {55, 1, 8}, {128, 3, 200}, {4999}, {5000},
  };
  for (const auto& pieces : splits) EXPECT_EQ(DigestInPieces(data, pieces), whole) << pieces[0];
}

// 55 and 56 bytes left over are the two sides of the one-or-two block padding.
TEST(Md5, PaddingEdgesMatchKnownDigests) {
  EXPECT_EQ(StrMD5(std::string(55, 'a')), "EF1772B6DFF9A122358552954AD0DF65");
  EXPECT_EQ(StrMD5(std::string(56, 'a')), "3B0C8AC703F828B04C6C197006D17218");
  EXPECT_EQ(StrMD5(std::string(64, 'a')), "014842D480B571495A4A0363793F7367");
}

TEST(Md5, UpdateBufferAtWorkBufferBoundaries) {
  for (size_t size : {size_t{16383}, size_t{16384}, size_t{16385}, size_t{32768}}) {
    const std::string data = Pattern(size);
    TMD5Context a, b;
    MD5Init(a);
    MD5Init(b);
    MD5UpdateBuffer(a, data.data(), data.size());
    MD5Update(b, data.data(), data.size());
    uint8_t da[16], db[16];
    MD5Final(da, a);
    MD5Final(db, b);
    EXPECT_EQ(Hex(da), Hex(db)) << size;
  }
}

TEST(Md5, FinalClearsTheContext) {
  TMD5Context context;
  MD5Init(context);
  // The 28 bytes are fewer than one 64-byte block, so they are still held in the context when
  // MD5Final runs.
  MD5Update(context, "some bytes that stay pending", 28);
  uint8_t digest[16];
  MD5Final(digest, context);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
  for (size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

}  // namespace
