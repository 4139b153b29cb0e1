// Body line cutters (plain, ISO-2022-JP, quoted-printable), space stuffing and the text search.
#include <cstring>

#include "Smtp_encode.h"
#include "Smtp_encode_internal.h"

using namespace smtp_encode;

namespace {

// True when the bytes at `pos` equal `what`; near the end of `text` the compared part is shorter
// than `what` and so never matches.
bool At(const std::string& text, size_t pos, const char* what) {
  return text.compare(pos, std::strlen(what), what) == 0;
}

}  // namespace

// Past the end of the text, an empty line, there is nothing to stuff.
bool NeedsSpaceStuffing(const std::string& text, size_t pos) {
  if (pos >= text.size()) return false;
  return text[pos] == ' ' || text[pos] == '>' || text.compare(pos, 5, "From ") == 0;
}

// Returns the 1-based start of the first match, or -1; an empty pattern matches at 1. Only ASCII a
// to z fold, e.g. "Hello" and "LL" with ignoreCase give 3.
int FindText(const std::string& text, const std::string& pattern, bool ignoreCase) {
  if (pattern.empty()) return 1;
  if (pattern.size() > text.size()) return -1;
  auto fold = [ignoreCase](unsigned char c) {
    return (ignoreCase && c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
  };
  for (size_t start = 0; start + pattern.size() <= text.size(); ++start) {
    size_t i = 0;
    while (i < pattern.size() &&
           fold(static_cast<unsigned char>(text[start + i])) == fold(static_cast<unsigned char>(pattern[i])))
      ++i;
    if (i == pattern.size()) return static_cast<int>(start) + 1;
  }
  return -1;
}

std::string SMTPLineClass::CutLine(std::string& text, int width) {
  std::string line;
  CutLine(text, width, line);
  return line;
}

// Blanks stay at the end of the cut line. Example: "ab cd ef" at width 4 has no blank at index 3,
// the last blank before it is at 2, so the line is "ab " and "cd ef" remains.
void SMTPLineClass::CutLine(std::string& text, int width, std::string& line) {
  if (width < 1) width = 1;
  const size_t w = static_cast<size_t>(width);
  // Swapping then clearing hands the whole text over without a copy and leaves `text` empty.
  if (text.size() <= w) {
    line.swap(text);
    text.clear();
    return;
  }
  size_t end;
  if (text[w - 1] == ' ') {
    end = w;
  } else {
    size_t lastBlank = text.rfind(' ', w - 1);
    if (lastBlank != std::string::npos) {
      end = lastBlank + 1;
    } else {
      size_t next = text.find(' ', w);
      end = next == std::string::npos ? text.size() : next + 1;
    }
  }
  line.assign(text, 0, end);
  text.erase(0, end);
}

std::string SMTPLineClass::CutLineJIS(std::string& text, int width) {
  std::string line;
  CutLineJIS(text, width, line);
  return line;
}

// Breaks after an ASCII blank or a two-byte 0x21 0x21, else after the last character that starts
// within the width; escapes take bytes but are never cut.
void SMTPLineClass::CutLineJIS(std::string& text, int width, std::string& line) {
  const size_t n = text.size();
  // Compared as long long so that a negative width cannot turn into a huge unsigned one.
  if (static_cast<long long>(n) <= width) {
    line.swap(text);
    text.clear();
    return;
  }
  const size_t w = width < 1 ? 1 : static_cast<size_t>(width);
  bool twoByte = false;
  size_t breakEnd = std::string::npos, boundary = 0;
  bool breakTwoByte = false, boundaryTwoByte = false;
  size_t pos = 0;
  while (pos < n) {
    if (!twoByte && At(text, pos, kJisIn)) {
      twoByte = true;
      pos += 3;
      continue;
    }
    if (twoByte && (At(text, pos, kJisOut) || At(text, pos, kJisRoman))) {
      twoByte = false;
      pos += 3;
      continue;
    }
    // A lone last byte in two-byte mode is taken as one byte.
    const size_t size = twoByte && pos + 1 < n ? 2 : 1;
    // A character that starts within the width goes on the line; the first
    // always does, so that every call makes progress.
    if (pos >= w && boundary > 0) break;
    const bool isBreak = twoByte ? size == 2 && text[pos] == 0x21 && text[pos + 1] == 0x21 : text[pos] == ' ';
    pos += size;
    boundary = pos;
    boundaryTwoByte = twoByte;
    if (isBreak) {
      breakEnd = pos;
      breakTwoByte = twoByte;
    }
  }
  // The scan never stopped early, so everything fits on this line.
  if (pos >= n) {
    line.swap(text);
    text.clear();
    return;
  }
  size_t cut = boundary;
  bool open = boundaryTwoByte;
  if (breakEnd != std::string::npos) {
    cut = breakEnd;
    open = breakTwoByte;
  }
  line.assign(text, 0, cut);
  text.erase(0, cut);
  // The line ends in two-byte mode: it is closed in ASCII and the rest reopened, unless the rest
  // starts with a way out, which then cancels and is dropped.
  if (open) {
    line += kJisOut;
    if (At(text, 0, kJisOut) || At(text, 0, kJisRoman))
      text.erase(0, 3);
    else if (!text.empty())
      text.insert(0, kJisIn);
  }
}

std::string SMTPLineClass::CutLineQP(std::string& text, int width) {
  std::string line;
  CutLineQP(text, width, line);
  return line;
}

// The width is at least 3 so a whole "=XX" escape fits. Without a blank, the end moves back so no
// escape is split, e.g. at width 10 an '=' at index 8 makes the cut 8.
void SMTPLineClass::CutLineQP(std::string& text, int width, std::string& line) {
  const size_t w = width < 3 ? 3 : static_cast<size_t>(width);
  if (text.size() <= w) {
    line.swap(text);
    text.clear();
    return;
  }
  size_t end;
  const size_t blank = text.rfind(' ', w - 1);
  if (blank != std::string::npos) {
    end = blank + 1;
  } else {
    end = w;
    if (text[end - 1] == '=')
      end -= 1;
    else if (text[end - 2] == '=')
      end -= 2;
  }
  line.assign(text, 0, end);
  text.erase(0, end);
}
