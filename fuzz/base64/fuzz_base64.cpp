// Fuzz target for the two base64 users: the file parts' block encoder and
// the SMTP client's encoder and decoder (login data, CRAM-MD5 challenges).
// Properties: the block encoder writes exactly 4 * ceil(n / 3) characters
// and its terminator into a buffer of that size, and a strict decoder gets
// the bytes back; both encoders agree; the client's decoder inverts its
// encoder, agrees with the strict decoder on well-formed text, and reads
// any text (a server's challenge) without passing its bounds.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Fuzz_check.h"
#include "Mail_decode.h"
#include "Smtp_codec.h"
#include "Smtp_encode.h"

namespace {

int EncodeBlock(const void* source, int length, char* dest) {
  return Base64EncodeBuffer(source, length, dest);
}
std::string ClientEncode(const std::string& bytes) { return Base64Encode(bytes); }
std::string ClientDecode(const std::string& text) { return Base64Decode(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t want = (size + 2) / 3 * 4;
  std::unique_ptr<char[]> dest(new char[want + 1]);
  const int written = EncodeBlock(data, static_cast<int>(size), dest.get());
  EXPECT(written == static_cast<int>(want), "base64-length",
         std::to_string(written) + " for " + std::to_string(size));
  EXPECT(dest[want] == '\0', "base64-length", "no terminator after the characters");
  const std::string block(dest.get(), want);
  std::string decoded;
  EXPECT(Base64DecodeStrict(block, decoded) && decoded == bytes, "base64-roundtrip", Visible(block));

  const std::string client = ClientEncode(bytes);
  EXPECT(client == block, "base64-agree", Visible(client) + " and " + Visible(block));
  EXPECT(ClientDecode(client) == bytes, "base64-client-roundtrip", Visible(client));

  // The same bytes as a text a server sent.
  const std::string read = ClientDecode(bytes);
  EXPECT(read.size() <= (size + 3) / 4 * 3, "base64-decode-bounds", std::to_string(read.size()) + " bytes");
  if (Base64DecodeStrict(bytes, decoded))
    EXPECT(read == decoded, "base64-decode-agree", "got " + Visible(read) + " want " + Visible(decoded));
  return 0;
}
