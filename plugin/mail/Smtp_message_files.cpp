// The file parts (inline images, attachments): their part header lines, then base64 lines.
#include <algorithm>
#include <cstdio>

#include "Smtp_message.h"
#include "Smtp_message_internal.h"

using namespace smtp_message;

void SetPartState(SendDataItem& item, FilePartState state) { item.intPartState = state; }

namespace {

const size_t kPartLineMax = 78;

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : kCRLF) + line;
  return text;
}

// An image's type by its extension; any other goes out as JPEG.
const char* ImageType(const std::string& path) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {{".GIF", "image/gif"},  {".JPG", "image/jpeg"},  {".JPEG", "image/jpeg"},
                {".JPE", "image/jpeg"}, {".PNG", "image/png"},   {".BMP", "image/bmp"},
                {".TIF", "image/tiff"}, {".TIFF", "image/tiff"}, {".WEBP", "image/webp"}};
  const std::string extension = UpperCase(ExtractFileExt(path));
  for (const auto& t : kTypes)
    if (extension == t.extension) return t.type;
  return "image/jpeg";
}

}  // namespace

// The disposition's file name: a plain parameter for an ASCII name, else
// RFC 2231 (charset and percent-encoded bytes), which readers decode as typed;
// continued over several lines when it is long.
std::string SMTPMessage::FileNameParameters(const std::string& name, bool image) const {
  std::string text = image ? "Content-Disposition: inline;" : "Content-Disposition: attachment;";
  text += kCRLF;
  text += JoinLines(FileNameParameterLines("filename", name, CharConvType ? CharConvType() : 0));
  return text + kCRLF;
}

// Beside the disposition's RFC 2231 name, an encoded word for the readers
// that look only here. A long one folds between its words (or at the blanks
// of an ASCII name): unfolding leaves one blank, and readers join encoded
// words across it.
std::string SMTPMessage::TypeNameParameter(const std::string& name) {
  const std::string line = "    name=" + Quoted(EncodeHeaderText(name));
  if (line.size() <= kPartLineMax) return line;
  const size_t keep = 10;  // "    name=" and the quote
  return JoinLines(FoldHeaderLine("    name=" + Quoted(EncodeHeaderText(name, keep)), keep, true, false));
}

void SMTPMessage::NextFileLine(const TStrings* list, int offset, bool image, bool& blnKeepItem,
                               SendDataItem& item, std::string& line) {
  static const std::string kImageStatus = "Sending HTML Image...",
                           kAttachmentStatus = "Sending Attachment...";
  static const std::string kNoPath;
  const bool exists = item.intFileIndex < LinesOf(list);
  const std::string& path = exists ? (*list)[item.intFileIndex] : kNoPath;
  const std::string& statusText = image ? kImageStatus : kAttachmentStatus;
  line.clear();
  switch (item.intPartState) {
    case kPartContentType:
      if (image) {
        SetPartState(item, kPartContentId);
        line = std::string("Content-Type: ") + ImageType(path);
        return;
      }
      SetPartState(item, kPartTransferEncoding);
      line = std::string("Content-Type: application/octet-stream;") + kCRLF +
             TypeNameParameter(ExtractFileName(path));
      return;
    case kPartContentId:
      SetPartState(item, kPartTransferEncoding);
      line = "Content-ID: <part" + IntToStr(item.intFileIndex + offset + 1) + strContentIdSuffix + ">";
      return;
    case kPartTransferEncoding:
      SetPartState(item, kPartDisposition);
      line = "Content-Transfer-Encoding: base64";
      return;
    case kPartDisposition:
      SetPartState(item, kPartOpenFile);
      line = FileNameParameters(ExtractFileName(path), image);
      return;
    case kPartNextFile:
      SetPartState(item, kPartContentType);
      line.append(kCRLF).append("--").append(item.strBoundary);
      return;
    case kPartOpenFile: {
      UpdateStatus(statusText, 0, 0);
      item.intBytesRead = 0;
      if (!exists) {
        blnKeepItem = false;
        return;
      }
      std::FILE* file = std::fopen(path.c_str(), "rb");
      if (!file) throw Exception("Cannot open file \"" + path + "\"");
      // The file is still read 45 bytes at a time; a larger stream buffer
      // only saves system calls (the default one is 4 KB).
      std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
      item.objFileStream.reset(file);
      long size = -1;
      if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
      if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) throw Exception("Read error in \"" + path + "\"");
      item.intFileSize = static_cast<int>(std::min<long>(size, 0x7fffffff));
      break;
    }
    case kPartNextBlock: break;
    default: blnKeepItem = false; return;
  }

  unsigned char block[45];
  const size_t got = std::fread(block, 1, sizeof block, item.objFileStream.get());
  if (got < sizeof block && std::ferror(item.objFileStream.get()))
    throw Exception("Read error in \"" + path + "\"");
  if (got > 0) {
    item.intBytesRead += static_cast<int>(got);
    UpdateStatus(statusText, item.intBytesRead, item.intFileSize);
    line.resize(64);  // 60 characters and the terminator
    line.resize(static_cast<size_t>(Base64EncodeBuffer(block, static_cast<int>(got), &line[0])));
  }
  if (got == sizeof block) {
    SetPartState(item, kPartNextBlock);
  } else {
    item.objFileStream.reset();
    ++item.intFileIndex;
    if (item.intFileIndex < LinesOf(list))
      SetPartState(item, kPartNextFile);
    else
      blnKeepItem = false;
  }
}
