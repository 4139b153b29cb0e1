// RFC 2047 encoded words of header texts, and the folding of header lines.
#include <algorithm>

#include "Smtp_codec.h"
#include "Smtp_encode.h"
#include "Smtp_encode_internal.h"

using namespace smtp_encode;

namespace {

const size_t kWordMax = 75;       // an encoded word, delimiters included
const size_t kWordLineMax = 76;   // a header line that holds encoded words
const size_t kHeaderFoldAt = 78;  // a folded line of plain text
const size_t kHeaderLineMax = 998;

// The first word beside `used` characters; a name too long to leave room
// for a word beside it gets a full one.
size_t FirstWordMax(size_t used) {
  return used + 30 <= kWordLineMax ? std::min(kWordMax, kWordLineMax - used) : kWordMax;
}

// Encoded words of `bytes` joined by blanks, the first within `firstMax`
// characters, the others within kWordMax less the `tail` that may follow
// one on its line. Shift_JIS text is cut between characters and each word
// converted on its own, so that each one starts and ends in ASCII.
std::string EncodedWords(const std::string& bytes, const std::string& charset, bool jis, size_t firstMax,
                         size_t tail = 0) {
  const std::string open = "=?" + charset + "?B?";
  const size_t overhead = open.size() + 2;
  std::string out;
  size_t max = firstMax;
  SMTPLineClass line;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t room = max > overhead + 4 ? (max - overhead) / 4 * 3 : 3;  // source bytes per word
    size_t end = pos;
    std::string chunk;
    if (jis) {
      // The escapes count too: grow the piece while its conversion fits.
      for (;;) {
        const size_t next = end + SJISCharLength(bytes, end);
        std::string converted = line.SJIStoJIS(bytes.substr(pos, next - pos));
        if (end > pos && converted.size() > room) break;
        chunk.swap(converted);
        end = next;
        if (end >= bytes.size()) break;
      }
    } else {
      end = std::min(bytes.size(), pos + room);
      chunk = bytes.substr(pos, end - pos);
    }
    if (!out.empty()) out += ' ';
    out += open + Base64Encode(chunk) + "?=";
    pos = end;
    max = kWordMax - tail;
  }
  return out;
}

}  // namespace

std::string EncodeHeaderText(const std::string& text, int charConvType, size_t used, size_t tail) {
  if (!HasHighByte(text)) return text;
  const size_t firstMax = std::min(FirstWordMax(used + tail), kWordMax - tail);
  if (charConvType == 2) return EncodedWords(text, MailCharsetName(2), true, firstMax, tail);
  std::string charset;
  const std::string bytes = HeaderBytes(text, charConvType, charset);
  return EncodedWords(bytes, charset, false, firstMax, tail);
}

std::vector<std::string> FoldHeaderLine(const std::string& line, size_t keep, bool encoded, bool words) {
  if (line.size() <= (encoded ? kWordLineMax : kHeaderLineMax)) return {line};
  std::string text = line;
  if (words) {
    // Runs that no fold brings under the limit become words of their own.
    text.assign(line, 0, std::min(keep, line.size()));
    for (size_t pos = text.size(); pos < line.size();) {
      const size_t runEnd = std::min(line.find(' ', pos), line.size());
      const size_t column = pos == keep ? keep : 1;
      if (column + runEnd - pos > kHeaderLineMax) {
        text += EncodedWords(line.substr(pos, runEnd - pos), "us-ascii", false,
                             pos == keep ? FirstWordMax(keep) : kWordMax);
        encoded = true;
      } else {
        text.append(line, pos, runEnd - pos);
      }
      pos = runEnd;
      while (pos < line.size() && line[pos] == ' ') text += line[pos++];
    }
  }
  const size_t width = encoded ? kWordLineMax : kHeaderFoldAt;
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  const size_t lastContent = text.find_last_not_of(" \t");
  std::vector<std::string> out;
  size_t start = 0;
  while (text.size() - start > width) {
    // Fold before the last blank of a run, so that no line is blanks only;
    // inside a run only where no such fold fits.
    size_t runEnd = std::string::npos, inRun = std::string::npos, beyond = std::string::npos;
    const size_t content = text.find_first_not_of(" \t", start);
    for (size_t i = std::max(start + 1, keep); i + 1 < text.size() && i < lastContent; ++i) {
      if (!isBlank(text[i]) || i <= content) continue;
      const bool ends = !isBlank(text[i + 1]);
      if (i - start > width) {
        if (!ends) continue;
        beyond = i;
        break;
      }
      (ends ? runEnd : inRun) = i;
    }
    const size_t best = runEnd != std::string::npos ? runEnd : inRun != std::string::npos ? inRun : beyond;
    if (best == std::string::npos) break;
    out.push_back(text.substr(start, best - start));
    start = best;
  }
  out.push_back(text.substr(start));
  return out;
}
