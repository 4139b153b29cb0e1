/*
 * Converts text between UTF-8 and a Windows code page by going through UTF-16. Each direction
 * widens with MultiByteToWideChar and then narrows with WideCharToMultiByte.
 */
#include "CodePage.h"

namespace {

std::wstring Wide(const std::string& bytes, UINT codePage) {
  // One UTF-16 unit per input byte is the buffer's size. A failed conversion returns 0, which
  // leaves the result empty.
  std::wstring wide(bytes.size(), L'\0');
  wide.resize(MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage) {
  // Four output bytes per UTF-16 unit make room for the longest UTF-8 form of a character. The
  // string is then cut to the count written.
  std::string bytes(wide.size() * 4, '\0');
  bytes.resize(WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &bytes[0],
                                   static_cast<int>(bytes.size()), nullptr, nullptr));
  return bytes;
}

}  // namespace

std::string ToCodePage(const std::string& utf8, UINT codePage) {
  return Narrow(Wide(utf8, CP_UTF8), codePage);
}
std::string ToUtf8(const std::string& bytes, UINT codePage) { return Narrow(Wide(bytes, codePage), CP_UTF8); }
