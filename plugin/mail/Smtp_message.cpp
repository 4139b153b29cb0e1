// The message object: its hooks, status and counters, and the data handler that walks the send plan.
#include "Smtp_message.h"

#include <cmath>
#include <cstring>

#include "Smtp_message_internal.h"

using namespace smtp_message;

SMTPMessage::SMTPMessage() : lstEmailHeaders(new TStringList), lstTranscript(new TStringList) {}

// Without a CharConvType hook the type is 0, ISO-8859-1.
void SMTPMessage::SetCharsetName() { strCharset = MailCharsetName(CharConvType ? CharConvType() : 0); }

std::string SMTPMessage::EncodeHeaderText(const std::string& text, size_t used) {
  return ::EncodeHeaderText(text, CharConvType ? CharConvType() : 0, used);
}

std::string SMTPMessage::FormatRFC822Date(TDateTime local) {
  return ::FormatRFC822Date(local, ZoneBias ? ZoneBias() : 0);
}

// A total of 0 gives 0 and a negative one 50; otherwise the share is truncated and capped at 100,
// e.g. 2 of 3 gives 66.
int SMTPMessage::StatusPercent(int done, int total) {
  if (total == 0) return 0;
  if (total < 0) return 50;
  double percent = static_cast<double>(done) / total * 100.0;
  if (percent >= 100) return 100;
  return static_cast<int>(std::trunc(percent));
}

void SMTPMessage::UpdateStatus(const std::string& text, int done, int total) {
  if (OnStatus) OnStatus(text, StatusPercent(done, total));
}

void SMTPMessage::CountLines() {
  intTextLineCount = LinesOf(lstTextHeader) + LinesOf(lstTextBody) + LinesOf(lstTextFooter);
  intHTMLLineCount = LinesOf(lstHTMLHeader) + LinesOf(lstHTMLBody) + LinesOf(lstHTMLFooter);
  intAttachmentCount = LinesOf(lstAttachments) + LinesOf(lstDefaultAttachments);
  intInlineImageCount = LinesOf(lstHTMLImages) + LinesOf(lstDefaultHTMLImages);
  intTextLinesSent = 0;
  intHTMLLinesSent = 0;
}

// Gives one line per call: a leftover first, else the next item at the back of lstSendPlan.
// One-line items are popped at once; body and file items set `keep` and stay until done. An empty
// plan ends the data with More false.
void SMTPMessage::SmtpGetData(TObject*, int, char* MsgLine, int MaxLen, bool& More) {
  blnSuppressTranscript = true;
  std::string& line = strLine;  // its storage serves every line
  line.clear();
  More = true;
  // The rest of a line longer than MaxLen from the previous call goes out before any new item.
  if (!strOverflow.empty()) {
    line.swap(strOverflow);
    strOverflow.clear();
  } else if (lstSendPlan.empty()) {
    More = false;
  } else {
    SendDataItem& item = *lstSendPlan.back();
    bool keep = true;
    switch (item.intItemKind) {
      case kPreamble:
        line.append("This is a multipart MIME Message").append(kCRLF);
        keep = false;
        break;
      case kSeparator:
        line.append("--").append(item.strBoundary);
        keep = false;
        break;
      case kClosingBoundary:
        line.append("--").append(item.strBoundary).append("--").append(kCRLF);
        keep = false;
        break;
      case kContentType:
        line.append("Content-Type: ").append(item.strContentType);
        keep = false;
        break;
      case kTransferEncoding:
        if (!item.strTransferEncoding.empty())
          line.append("Content-Transfer-Encoding: ").append(item.strTransferEncoding);
        line.append(kCRLF);
        keep = false;
        break;
      case kTextBody: NextBodyLine(item, keep, false, line); break;
      case kHTMLBody: NextBodyLine(item, keep, true, line); break;
      case kMessageImages:
        NextFileLine(lstHTMLImages, LinesOf(lstDefaultHTMLImages), true, keep, item, line);
        break;
      case kSettingImages: NextFileLine(lstDefaultHTMLImages, 0, true, keep, item, line); break;
      case kMessageAttachments: NextFileLine(lstAttachments, 0, false, keep, item, line); break;
      case kSettingAttachments: NextFileLine(lstDefaultAttachments, 0, false, keep, item, line); break;
      default: More = false; break;
    }
    // The default case ends the data without popping, so the unknown item stays on the plan.
    if (More && !keep) lstSendPlan.pop_back();
  }
  // The client's buffer holds MaxLen characters: a longer line goes on in
  // the next call rather than past the buffer's end.
  const size_t room = MaxLen > 0 ? static_cast<size_t>(MaxLen) : 0;
  if (line.size() > room) {
    strOverflow.assign(line, room, std::string::npos);
    line.resize(room);
  }
  // Up to MaxLen characters and a terminating zero are written, so MsgLine needs MaxLen + 1 bytes.
  std::memcpy(MsgLine, line.data(), line.size());
  MsgLine[line.size()] = '\0';
  // At the end of the data the transcript is written to again.
  if (!More) {
    blnSuppressTranscript = false;
    lstTranscript->Add("< *** Sent Email Body");
  }
}

// One entry per LF-ended line, a CR before the LF dropped; later lines get the first two
// characters of `displayed` as prefix, so "> a\r\nb" gives "> a" and "> b".
void SMTPMessage::AddToTranscript(const std::string& displayed) {
  for (size_t start = 0;;) {
    const size_t lf = displayed.find('\n', start);
    size_t stop = lf == std::string::npos ? displayed.size() : lf;
    if (lf != std::string::npos && stop > start && displayed[stop - 1] == '\r') --stop;
    lstTranscript->Add((start == 0 ? std::string() : displayed.substr(0, 2)) +
                       displayed.substr(start, stop - start));
    if (lf == std::string::npos) return;
    start = lf + 1;
  }
}
