// Base64 attachment files and TSmtpCli, the client with generated lines.
#include <algorithm>
#include <cstdio>

#include "Smtpprot.h"
#include "Smtpprot_internal.h"
#include "SysUtils.h"

using namespace smtpprot;

namespace {

// Only the text's letters are raised to upper case, so the prefix must be written in upper case.
// The text's closing zero never matches a prefix character, so a short text fails rather than
// being read past its end.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (a != b) return false;  // also stops at the end of a short text
  }
  return true;
}

}  // namespace

// Attachment files ------------------------------------------------------------

void TCustomSmtpClient::InitUUEncode(TByteFile& file, const std::string& path) {
  file.Handle = std::fopen(path.c_str(), "rb");
  if (!file.Handle) throw Exception("I/O error: cannot open '" + path + "'");
}

// Reads at most 45 bytes and encodes them, so a 90-byte file gives two calls. After the first call
// 45 bytes remain and more is true; after the second, the probe meets EOF and more is false.
void TCustomSmtpClient::DoUUEncode(TByteFile& file, std::string& line, bool& more) {
  // 45 bytes make one line of 60 characters.
  unsigned char block[45];
  size_t got = std::fread(block, 1, sizeof block, file.Handle);
  if (std::ferror(file.Handle)) throw Exception("I/O error: cannot read an attachment");
  // Grows the line to hold the encoder's output before it writes, then cuts the line to the length
  // the encoder returns.
  line.resize(64);
  line.resize(static_cast<size_t>(Base64EncodeBuffer(block, static_cast<int>(got), &line[0])));
  // Probes one byte and pushes it back, so that more is false on the call that takes the last
  // bytes and not one call later.
  int c = std::fgetc(file.Handle);
  more = c != EOF;
  if (more) std::ungetc(c, file.Handle);
}

void TCustomSmtpClient::EndUUEncode(TByteFile& file) {
  if (!file.Handle) return;
  int result = std::fclose(file.Handle);
  // The handle is cleared before a failed close raises, so nothing closes it a second time.
  file.Handle = nullptr;
  if (result != 0) throw Exception("I/O error: cannot close an attachment");
}

// ---------------------------------------------------------------------------
// Client with generated lines and attachments

TSmtpCli::TSmtpCli(TComponent* owner) : TCustomSmtpClient(owner) {
  FLineQueue = std::make_unique<TStringList>();
  FEmailFiles = std::make_unique<TStringList>();
}

TSmtpCli::~TSmtpCli() {
  // An attachment still open (a message cut short) is closed, not leaked.
  if (FAttachFile.Handle) std::fclose(FAttachFile.Handle);
  FAttachFile.Handle = nullptr;
  FLineQueue.reset();
  FEmailFiles.reset();
}

// Clears the list first, so a null list leaves no files. After a raise, the list keeps the paths
// taken before the missing one.
void TSmtpCli::SetEMailFiles(const TStrings* files) {
  FEmailFiles->Clear();
  if (!files) return;
  for (const auto& line : *files) {
    std::string path = Trim(line);
    if (path.empty()) continue;
    if (!FileExists(path)) throw SmtpException("File not found '" + path + "'");
    FEmailFiles->Add(path);
  }
}

void TSmtpCli::TriggerAttachContentType(int fileNumber, std::string& fileName, std::string& contentType) {
  if (OnAttachContentType) OnAttachContentType(this, fileNumber, fileName, contentType);
}

void TSmtpCli::TriggerAttachHeader(int fileNumber, const std::string& fileName, TStrings* hdrLines) {
  if (OnAttachHeader) OnAttachHeader(this, fileNumber, fileName, hdrLines);
}

void TSmtpCli::Data() {
  PrepareEMail();
  TCustomSmtpClient::Data();
}

// Resets the line generator for a new message. With attachments it queues the MIME preamble and
// the text part's header, with a boundary built from the current time to the minute. The message
// lines always follow in the queue.
void TSmtpCli::PrepareEMail() {
  if (FAttachFile.Handle) {
    std::fclose(FAttachFile.Handle);  // left open by a message cut short
    FAttachFile.Handle = nullptr;
  }
  FBodyPending = true;
  FCurrentFile = 0;
  FBodyLineNum = 0;
  FFileOpen = false;
  FLineQueue->Clear();
  FQueueHead = 0;
  if (FEmailFiles->Count() > 0) {
    FBoundary = "= Multipart Boundary " + FormatDateTime("mmddyyhhnn", Now());
    QueueLine("This is a multipart MIME message.");
    QueueLine("");
    QueueLine("--" + FBoundary);
    QueueLine("Content-Type: " + FContentTypeText + "; charset=\"" + CharSet + "\"");
    QueueLine("Content-Transfer-Encoding: 7bit");
    QueueLine("");
  } else {
    FBoundary.clear();
  }
  for (const auto& line : *FMailMessage) QueueLine(line);
}

void TSmtpCli::TriggerHeaderLine(char* line, int size) {
  // Only with attachments: the message's Content-Type header becomes multipart/mixed, folded over
  // two lines and cut to the line's size less one.
  if (!FBoundary.empty() && size > 0 && StartsWithNoCase(line, "CONTENT-TYPE:")) {
    std::string folded = "Content-Type: multipart/mixed;\r\n\tboundary=\"" + FBoundary + "\"";
    CopyLine(folded, line, size - 1);
  }
  TCustomSmtpClient::TriggerHeaderLine(line, size);
}

// Serves one line per call in this order: queued lines, the base class's body lines, the open
// file's base64 lines, then the part header of the next file. more turns false only when all of
// these are spent.
void TSmtpCli::TriggerGetData(int, char* msgLine, int maxLen, bool& more) {
  int limit = std::min(maxLen, kMaxDataLine);
  if (limit < 0) limit = 0;

  // Served by position: removing the first line of a long queue each time
  // would cost the whole rest of the queue per line.
  if (FQueueHead < FLineQueue->Count()) {
    CopyLine((*FLineQueue)[FQueueHead++], msgLine, limit);
    if (FQueueHead == FLineQueue->Count()) {
      FLineQueue->Clear();
      FQueueHead = 0;
    }
    more = true;
    return;
  }

  if (FBodyPending) {
    ++FBodyLineNum;
    TCustomSmtpClient::TriggerGetData(FBodyLineNum, msgLine, maxLen, more);
    if (more) return;
    FBodyPending = false;
  }

  if (FFileOpen) {
    bool fileHasMore = false;
    DoUUEncode(FAttachFile, FUULine, fileHasMore);
    CopyLine(FUULine, msgLine, limit);
    if (!fileHasMore) {
      FFileOpen = false;
      EndUUEncode(FAttachFile);
      ++FCurrentFile;
      // After the last file, the closing boundary is queued; later calls serve it before the end.
      if (FCurrentFile >= FEmailFiles->Count()) {
        QueueLine("");
        QueueLine("--" + FBoundary + "--");
      }
    }
    more = true;
    return;
  }

  if (FCurrentFile < FEmailFiles->Count()) {
    // The call that opens a file sends an empty line; the part header lines it queues go out on
    // the following calls.
    msgLine[0] = '\0';
    const std::string path = (*FEmailFiles)[FCurrentFile];
    InitUUEncode(FAttachFile, path);
    std::string fileName = ExtractFileName(path);
    std::string contentType = "application/octet-stream";
    TriggerAttachContentType(FCurrentFile, fileName, contentType);
    QueueLine("--" + FBoundary);
    QueueLine("Content-Type: " + contentType + ";");
    QueueLine("\tname=\"" + fileName + "\"");
    QueueLine("Content-Transfer-Encoding: base64");
    QueueLine("Content-Disposition: attachment;");
    // Built from the path itself, so a name changed by OnAttachContentType changes only the name
    // parameter.
    QueueLine("\tfilename=\"" + ExtractFileName(path) + "\"");
    // The handler may add lines to the queue; they come after the standard part header and before
    // its blank line.
    TriggerAttachHeader(FCurrentFile, fileName, FLineQueue.get());
    QueueLine("");
    FFileOpen = true;
    more = true;
    return;
  }

  more = false;
}
