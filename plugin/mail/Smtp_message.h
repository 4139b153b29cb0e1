// The outgoing message as the mail session driver sends it: the header
// writer (Smtp_message_header) that also plans the MIME tree (_plan), and
// the producers that hand out the body one line at a time: text and HTML
// (_body), inline images and attachments (_files).
// Portable: settings, clock, time zone and progress come in as hooks.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Smtp_encode.h"
#include "SysUtils.h"

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// One item of the send plan.
struct SendDataItem {
  int intItemKind = 0;
  std::string strBoundary;
  std::string strContentType;
  std::string strTransferEncoding;
  std::string strPendingText;
  int intSection = 0;
  int intLineIndex = 0;
  int intPartState = 0;
  int intFileIndex = 0;
  std::unique_ptr<std::FILE, FileCloser> objFileStream;
  int intBytesRead = 0;
  int intFileSize = 0;
};

// Steps of a file item (images and attachments): the line each hands out.
// Images run 1, 3, 2, 4, 5, 6; attachments 1, 2, 4, 5, 6; 7 between files.
enum FilePartState {
  kPartContentType = 1,
  kPartTransferEncoding = 2,
  kPartContentId = 3,
  kPartDisposition = 4,
  kPartOpenFile = 5,
  kPartNextBlock = 6,
  kPartNextFile = 7
};

// Every change of a file item's step passes here.
void SetPartState(SendDataItem& item, FilePartState state);

enum SendItemKind {
  kPreamble = 1,
  kSeparator,
  kClosingBoundary,
  kContentType,
  kTransferEncoding,
  kTextBody,
  kHTMLBody,
  kMessageImages,
  kMessageAttachments,
  kSettingImages,
  kSettingAttachments
};

class SMTPMessage {
 public:
  SMTPMessage();
  SMTPMessage(const SMTPMessage&) = delete;
  SMTPMessage& operator=(const SMTPMessage&) = delete;

  // Hooks; each has a default (type 0, the local clock, UTC, no progress).
  std::function<int()> CharConvType;
  std::function<TDateTime()> Clock;
  std::function<int()> ZoneBias;  // minutes, UTC minus local time
  std::function<void(const std::string& text, int percent)> OnStatus;

  // Client events.
  void SmtpProcessHeader(TObject* Sender, TStrings* HdrLines);
  void SmtpGetData(TObject* Sender, int LineNum, char* MsgLine, int MaxLen, bool& More);

  void SetCharsetName();
  std::string EncodeHeaderText(const std::string& text, size_t used = 0);
  std::string FormatRFC822Date(TDateTime local);

  void UpdateStatus(const std::string& text, int done, int total);
  // A line the client displayed, into the transcript: one that holds line
  // ends (a folded header line) as the lines it makes on the wire, each
  // after the mark the first one has ("< "), so that no line feed reaches
  // the host.
  void AddToTranscript(const std::string& displayed);
  static int StatusPercent(int done, int total);

  // Sets the counters from the lists, as before every message.
  void CountLines();

  std::string strCustomContentType;
  std::string strCustomTransferEncoding;
  std::string strContentIdSuffix;
  int intAttachmentCount = 0;
  int intTextLineCount = 0;
  int intHTMLLineCount = 0;
  int intInlineImageCount = 0;
  int intTextLinesSent = 0;
  int intHTMLLinesSent = 0;
  std::vector<std::unique_ptr<SendDataItem>> lstSendPlan;  // the last item goes next
  std::string strCharset;
  bool blnSuppressTranscript = false;

  std::string strHost;
  std::string strHeloName;  // what the greeting carried, once connected
  std::string strFrom;
  std::string strSubject;
  std::string strPort;
  std::string strUsername;
  std::string strPassword;
  int intAuthType = 0;
  int intPriority = 0;
  int intTimeout = 0;
  int intLineBreak = 0;
  const TStrings* lstTo = nullptr;
  const TStrings* lstCC = nullptr;
  const TStrings* lstBCC = nullptr;
  const TStrings* lstTextBody = nullptr;
  const TStrings* lstTextHeader = nullptr;
  const TStrings* lstTextFooter = nullptr;
  const TStrings* lstHTMLBody = nullptr;
  const TStrings* lstHTMLHeader = nullptr;
  const TStrings* lstHTMLFooter = nullptr;
  const TStrings* lstAttachments = nullptr;
  const TStrings* lstHTMLImages = nullptr;
  std::unique_ptr<TStringList> lstEmailHeaders;
  const TStrings* lstDefaultAttachments = nullptr;
  const TStrings* lstDefaultHTMLImages = nullptr;
  std::unique_ptr<TStringList> lstTranscript;
  bool blnQuotedPrintable = true;

 private:
  // How one text part goes out, decided from its lines at the header.
  struct PartText {
    std::string charset;  // the label
    bool iso = false;     // Windows bytes recoded to the ISO set of the label
    bool quoted = false;  // quoted-printable
  };
  PartText DecidePart(bool html) const;
  // A plain text line that, cut for 7bit, would give a line past 998.
  bool PassesLineLimit(const std::string& source) const;
  const TStrings* SectionList(bool html, int section) const;
  bool FlowedText() const;      // the text part is labelled format=flowed
  int LineBreakColumn() const;  // intLineBreak as the cutters take it
  // The next 7bit line of a plain text line (not ISO-2022-JP) at `lineBreak`.
  void CutPlainLine(SMTPLineClass& cutter, std::string& pending, int lineBreak, std::string& line) const;
  void PrepareLine(const std::string& source, bool html, std::string& out);
  std::string CompleteImageReferences(const std::string& line) const;
  // The producers write the line into `out`, whose storage is reused.
  void NextBodyLine(SendDataItem& item, bool& blnKeepItem, bool html, std::string& out);
  void NextFileLine(const TStrings* list, int offset, bool image, bool& blnKeepItem, SendDataItem& item,
                    std::string& out);
  std::string FileNameParameters(const std::string& name, bool image) const;
  std::string TypeNameParameter(const std::string& name);
  // An address list of a header field after `used` characters; `tail`: what
  // follows on the line unbroken (the "," before the next address).
  std::string AddressListText(const std::string& value, size_t used, size_t tail = 0) const;
  std::string IdentifierDomain() const;
  void BuildPlan(const std::string& b1, const std::string& b2, const std::string& b3, std::string& topType,
                 bool& multipart);

  std::string strOverflow;  // rest of a line longer than the client's buffer
  std::string strLine;      // the line being handed out
  std::string strScratch;   // a source line on its way to strPendingText
  std::string strScratch2;  // the same, between two encoders
  SMTPLineClass objLine;    // encoders and cutters, one for all lines
  PartText textPart, htmlPart;
};
