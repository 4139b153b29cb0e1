// Checks of one text or HTML part as a reader decodes it: the transfer
// encoding holds what it says, the lines keep their widths, the charset
// label fits the bytes, and the decoded text is the typed text.
#pragma once

#include <string>
#include <vector>

#include "Mime_parse.h"

struct TypedText {
  std::vector<std::string> lines;  // header, body and footer lines as typed
  int charConvType = 0;
  int lineBreak = 80;  // the setting
  bool html = false;
};

void CheckTextPart(const MimeEntity& part, const TypedText& typed);

// Subject and other header values: the encoded words decode to the typed
// text. Plain ASCII values are left to the header-word target.
void CheckHeaderValue(const std::string& value, const std::string& typed, int charConvType);
