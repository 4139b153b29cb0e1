#include "Smtp_message.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Quorix_version.h"

namespace {

const char kCRLF[] = "\r\n";

int LinesOf(const TStrings* list) { return list ? list->Count() : 0; }

// One generator for the process, seeded at its first message and never
// again, so that messages of one second do not share their numbers; the
// message identifier takes a counter of its own, which no two messages of
// the process share.
class ProcessRandom {
 public:
  static ProcessRandom& Instance() {
    static ProcessRandom random;
    return random;
  }
  void SeedOnce(TDateTime now) {
    if (seeded_) return;
    seeded_ = true;
    state_ = static_cast<unsigned>(std::fmod(now, 1.0) * 86400000.0) ^
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(this));
    counter_ = (state_ >> 8) & 0xffff;
  }
  long long Next() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7fff;
  }
  long long NextMessage() { return counter_++; }

 private:
  bool seeded_ = false;
  unsigned state_ = 0;
  long long counter_ = 0;
};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Quoted-printable lets no ESC stand as it is: the escapes of ISO-2022-JP
// go out as =1B.
void EscapeControls(std::string& text) {
  for (size_t at; (at = text.find('\x1b')) != std::string::npos;) text.replace(at, 1, "=1B");
}

std::string MultipartType(const char* subtype, const std::string& boundary) {
  return std::string("multipart/") + subtype + ";" + kCRLF + "    boundary=" + Quoted(boundary);
}

}  // namespace

void SetPartState(SendDataItem& item, FilePartState state) { item.intPartState = state; }

SMTPMessage::SMTPMessage() : lstEmailHeaders(new TStringList), lstTranscript(new TStringList) {}

void SMTPMessage::SetCharsetName() { strCharset = MailCharsetName(CharConvType ? CharConvType() : 0); }

std::string SMTPMessage::EncodeHeaderText(const std::string& text, size_t used) {
  return ::EncodeHeaderText(text, CharConvType ? CharConvType() : 0, used);
}

std::string SMTPMessage::FormatRFC822Date(TDateTime local) {
  return ::FormatRFC822Date(local, ZoneBias ? ZoneBias() : 0);
}

std::string SMTPMessage::StripAngles(const std::string& text) { return ::StripAngles(text); }

int SMTPMessage::Base64EncodeBuffer(const void* source, int length, char* dest) {
  return ::Base64EncodeBuffer(source, length, dest);
}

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

// Header ----------------------------------------------------------------------

std::string SMTPMessage::AddressText(const std::string& line, size_t used) {
  std::string name, address, comment;
  SplitAddress(line, name, address, comment);
  std::string text;
  if (!name.empty()) text = EncodeHeaderText(name, used) + " ";
  text += address;
  if (!comment.empty()) text += " " + EncodeHeaderText(comment);
  return text;
}

void SMTPMessage::SmtpProcessHeader(TObject*, TStrings* HdrLines) {
  UpdateStatus("Sending Header...", 0, 0);
  auto status = [this](int k) { UpdateStatus("Sending Header...", k, 12); };
  HdrLines->Clear();
  strOverflow.clear();  // what a message cut short left behind
  // A line that passes the limits goes out folded; `keep` is the part that
  // names the field (or indents an address), never folded.
  auto addFolded = [HdrLines](const std::string& line, size_t keep, bool encoded, bool words) {
    for (const auto& piece : FoldHeaderLine(line, keep, encoded, words)) HdrLines->Add(piece);
  };
  const TDateTime now = Clock ? Clock() : Now();
  ProcessRandom& random = ProcessRandom::Instance();
  random.SeedOnce(now);
  strContentIdSuffix.clear();
  const std::string stamp = FormatDateTime("yymmddhhnnss", now);
  const long long n1 = random.Next(), n2 = random.Next();
  long long n3 = random.Next();
  if (n3 == n2) n3 = (n3 + 1) & 0x7fff;  // the two nested levels must differ
  const std::string b1 = "= Multipart Boundary " + stamp + IntToStr(n1);
  const std::string b2 = "= Nested Part Boundary " + stamp + IntToStr(n2);
  const std::string b3 = "= Nested Part Boundary " + stamp + IntToStr(n3);
  status(1);

  HdrLines->Add("Message-ID: <" + FormatDateTime("yyyymmddhhnnss", now) + IntToStr(random.NextMessage()) +
                "@" + strHost + ">");
  status(2);

  int index = lstEmailHeaders->IndexOfName("X-Mailer");
  if (index >= 0) {
    const std::string value = lstEmailHeaders->ValueFromIndex(index);
    if (!value.empty()) addFolded("X-Mailer: " + EncodeHeaderText(value, 10), 10, HasHighByte(value), true);
    lstEmailHeaders->Delete(index);
  } else {
    HdrLines->Add("X-Mailer: Quorix - FileMaker Pro Email Plugin (win ver. " QUORIX_VERSION ")");
  }
  status(3);

  if (intPriority < 1 || intPriority > 5) intPriority = 3;
  static const char* const kPriorities[] = {"", "1 (Highest)", "2 (High)", "", "4 (Low)", "5 (Lowest)"};
  if (intPriority != 3) HdrLines->Add(std::string("X-Priority: ") + kPriorities[intPriority]);
  status(4);

  std::string mimeVersion = "1.0";
  index = lstEmailHeaders->IndexOfName("Mime-Version");
  if (index >= 0 && !lstEmailHeaders->ValueFromIndex(index).empty()) {
    mimeVersion = lstEmailHeaders->ValueFromIndex(index);
    lstEmailHeaders->Delete(index);
  }
  HdrLines->Add("Mime-Version: " + mimeVersion);

  strCustomTransferEncoding.clear();
  index = lstEmailHeaders->IndexOfName("Content-Transfer-Encoding");
  if (index >= 0) {
    strCustomTransferEncoding = lstEmailHeaders->ValueFromIndex(index);
    if (strCustomTransferEncoding.empty()) strCustomTransferEncoding = "*";
    lstEmailHeaders->Delete(index);
  }
  status(5);

  lstSendPlan.clear();
  strCustomContentType.clear();
  index = lstEmailHeaders->IndexOfName("Content-Type");
  if (index >= 0) {
    strCustomContentType = lstEmailHeaders->ValueFromIndex(index);
    if (!strCustomContentType.empty()) lstEmailHeaders->Delete(index);
  }

  textPart = DecidePart(false);
  htmlPart = DecidePart(true);
  std::string topType;
  bool multipart = false;
  BuildPlan(b1, b2, b3, topType, multipart);
  if (intInlineImageCount > 0) strContentIdSuffix = stamp + IntToStr(random.Next()) + "@" + strHost;
  HdrLines->Add("Content-Type: " + topType);
  status(6);

  if (!multipart) {
    if (strCustomTransferEncoding.empty()) {
      const char* encoding = textPart.quoted || intHTMLLineCount > 0 ? "quoted-printable" : "7bit";
      HdrLines->Add(std::string("Content-Transfer-Encoding: ") + encoding);
    } else if (strCustomTransferEncoding != "*") {
      HdrLines->Add("Content-Transfer-Encoding: " + strCustomTransferEncoding);
    }
  }
  status(7);

  HdrLines->Add("Date: " + FormatRFC822Date(now));
  status(8);

  auto addressLines = [&](const char* label, const TStrings* list) {
    for (int i = 0; i < list->Count(); ++i) {
      const std::string lead = i == 0 ? std::string(label) : std::string("    ");
      std::string line = lead + AddressText((*list)[i], lead.size());
      if (i + 1 < list->Count()) line += ",";
      addFolded(line, lead.size(), HasHighByte((*list)[i]), false);
    }
  };
  if (LinesOf(lstTo) > 0)
    addressLines("To: ", lstTo);
  else if (LinesOf(lstBCC) > 0)
    HdrLines->Add("To: undisclosed recipients;");
  status(9);
  if (LinesOf(lstCC) > 0) addressLines("CC: ", lstCC);
  status(10);
  addFolded("From: " + AddressText(strFrom, 6), 6, HasHighByte(strFrom), false);
  status(11);
  addFolded("Subject: " + EncodeHeaderText(strSubject, 9), 9, HasHighByte(strSubject), true);
  status(12);

  // Each line carries its own value, also when a name comes twice (the
  // setting's line and the message's).
  for (int i = 0; i < lstEmailHeaders->Count(); ++i) {
    const std::string name = lstEmailHeaders->Names(i);
    if (name.empty()) continue;
    const std::string value = lstEmailHeaders->ValueFromIndex(i);
    const size_t keep = name.size() + 2;
    if (!value.empty())
      addFolded(name + ": " + EncodeHeaderText(value, keep), keep, HasHighByte(value), true);
  }
}

void SMTPMessage::BuildPlan(const std::string& b1, const std::string& b2, const std::string& b3,
                            std::string& topType, bool& multipart) {
  const bool A = intAttachmentCount > 0, R = intInlineImageCount > 0, T = intTextLineCount > 0,
             H = intHTMLLineCount > 0;
  std::vector<std::unique_ptr<SendDataItem>> order;  // in send order
  auto add = [&](int kind, const std::string& boundary = std::string()) -> SendDataItem& {
    order.push_back(std::make_unique<SendDataItem>());
    SendDataItem& item = *order.back();
    item.intItemKind = kind;
    item.strBoundary = boundary;
    SetPartState(item, kPartContentType);
    return item;
  };
  auto bodyItem = [&](int kind, const TStrings* header, const TStrings* body, const TStrings* footer) {
    SendDataItem& item = add(kind);
    item.intLineIndex = -1;
    item.intSection = LinesOf(header) > 0 ? 1 : LinesOf(body) > 0 ? 2 : LinesOf(footer) > 0 ? 3 : 0;
  };
  auto contentType = [&](const std::string& type) { add(kContentType).strContentType = type; };
  auto transferEncoding = [&](const std::string& encoding) {
    add(kTransferEncoding).strTransferEncoding = encoding;
  };
  const bool jis = strCharset == "ISO-2022-JP";
  // ISO-2022-JP text is cut between characters where it has no blank: its
  // soft breaks add a blank that readers take off again (DelSp).
  const std::string textType = !strCustomContentType.empty()
                                   ? strCustomContentType
                                   : "text/plain; charset=" + Quoted(textPart.charset) + "; format=flowed" +
                                         (jis ? "; delsp=yes" : "");
  const std::string htmlType = "text/html; charset=" + Quoted(htmlPart.charset);
  auto text = [&] {
    contentType(textType);
    if (strCustomTransferEncoding == "*")
      transferEncoding("");
    else if (!strCustomTransferEncoding.empty())
      transferEncoding(strCustomTransferEncoding);
    else
      transferEncoding(jis ? "7bit" : textPart.quoted ? "quoted-printable" : "7bit");
    bodyItem(kTextBody, lstTextHeader, lstTextBody, lstTextFooter);
  };
  auto html = [&] {
    contentType(htmlType);
    transferEncoding("quoted-printable");
    bodyItem(kHTMLBody, lstHTMLHeader, lstHTMLBody, lstHTMLFooter);
  };
  auto alt = [&](const std::string& b) {
    contentType(MultipartType("alternative", b) + kCRLF);
    add(kSeparator, b);
    text();
    add(kSeparator, b);
    html();
    add(kClosingBoundary, b);
  };
  // The body of a related part: without HTML lines the plain text goes
  // there, so that it is not lost.
  auto relatedBody = [&](const std::string& b) {
    if (T && H)
      alt(b);
    else if (H)
      html();
    else
      text();
  };
  auto images = [&](const std::string& b) {
    if (LinesOf(lstDefaultHTMLImages) > 0) add(kSettingImages, b);
    if (LinesOf(lstDefaultHTMLImages) > 0 && LinesOf(lstHTMLImages) > 0) add(kSeparator, b);
    if (LinesOf(lstHTMLImages) > 0) add(kMessageImages, b);
  };
  auto rel = [&](const std::string& b, const std::string& inner) {
    contentType(MultipartType("related", b) + kCRLF);
    add(kSeparator, b);
    relatedBody(inner);
    add(kSeparator, b);
    images(b);
    add(kClosingBoundary, b);
  };

  multipart = true;
  if (A) {
    topType = MultipartType("mixed", b1);
    add(kPreamble);
    add(kSeparator, b1);
    if (R)
      rel(b2, b3);
    else if (T && H)
      alt(b2);
    else if (H)
      html();
    else
      text();
    add(kSeparator, b1);
    if (LinesOf(lstDefaultAttachments) > 0) add(kSettingAttachments, b1);
    if (LinesOf(lstDefaultAttachments) > 0 && LinesOf(lstAttachments) > 0) add(kSeparator, b1);
    if (LinesOf(lstAttachments) > 0) add(kMessageAttachments, b1);
    add(kClosingBoundary, b1);
  } else if (R) {
    topType = MultipartType("related", b1);
    add(kPreamble);
    add(kSeparator, b1);
    relatedBody(b2);
    add(kSeparator, b1);
    images(b1);
    add(kClosingBoundary, b1);
  } else if (T && H) {
    topType = MultipartType("alternative", b1);
    add(kPreamble);
    add(kSeparator, b1);
    text();
    add(kSeparator, b1);
    html();
    add(kClosingBoundary, b1);
  } else if (H) {
    multipart = false;
    topType = htmlType;
    bodyItem(kHTMLBody, lstHTMLHeader, lstHTMLBody, lstHTMLFooter);
  } else {
    multipart = false;
    topType = textType;
    bodyItem(kTextBody, lstTextHeader, lstTextBody, lstTextFooter);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) lstSendPlan.push_back(std::move(*it));
}

// Body ------------------------------------------------------------------------

SMTPMessage::PartText SMTPMessage::DecidePart(bool html) const {
  PartText part;
  const int type = CharConvType ? CharConvType() : 0;
  const bool jis = strCharset == "ISO-2022-JP";
  bool high = false, iso = true, longWord = false;
  std::string bytes;
  for (int section = 1; section <= 3; ++section) {
    const TStrings* list = SectionList(html, section);
    for (int i = 0; i < LinesOf(list); ++i) {
      const std::string& line = (*list)[i];
      if (HasHighByte(line)) {
        high = true;
        bytes = line;
        if (iso && (type == 0 || type == 1)) iso = RecodeToIso(bytes, type);
      }
      // A word that no cut brings under the SMTP line limit.
      size_t run = 0;
      for (char c : line) {
        run = c == ' ' ? 0 : run + 1;
        if (run > 996) longWord = true;
      }
    }
  }
  // A part of a content type of the user's own keeps the bytes as typed.
  const bool custom = !html && !strCustomContentType.empty();
  part.iso = high && iso && !custom && (type == 0 || type == 1);
  part.charset = high && !custom ? TextCharsetName(type, iso) : strCharset;
  // HTML is always quoted-printable: its soft breaks cut a Japanese line
  // where a line break would show as a blank.
  part.quoted = html || (!jis && (blnQuotedPrintable || high || longWord));
  return part;
}

void SMTPMessage::SmtpGetData(TObject*, int, char* MsgLine, int MaxLen, bool& More) {
  blnSuppressTranscript = true;
  std::string& line = strLine;  // its storage serves every line
  line.clear();
  More = true;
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
    if (More && !keep) lstSendPlan.pop_back();
  }
  // The client's buffer holds MaxLen characters: a longer line goes on in
  // the next call rather than past the buffer's end.
  const size_t room = MaxLen > 0 ? static_cast<size_t>(MaxLen) : 0;
  if (line.size() > room) {
    strOverflow.assign(line, room, std::string::npos);
    line.resize(room);
  }
  std::memcpy(MsgLine, line.data(), line.size());
  MsgLine[line.size()] = '\0';
  if (!More) {
    blnSuppressTranscript = false;
    lstTranscript->Add("< *** Sent Email Body");
  }
}

const TStrings* SMTPMessage::SectionList(bool html, int section) const {
  switch (section) {
    case 1: return html ? lstHTMLHeader : lstTextHeader;
    case 2: return html ? lstHTMLBody : lstTextBody;
    case 3: return html ? lstHTMLFooter : lstTextFooter;
    default: return nullptr;
  }
}

std::string SMTPMessage::CompleteImageReferences(const std::string& line) const {
  std::string rest = line, out;
  for (;;) {
    const int found = FindText(rest, "CID:PART", true);
    if (found < 0) return out + rest;
    size_t end = rest.find_first_of("\" ", static_cast<size_t>(found - 1));
    if (end == std::string::npos) end = rest.size();
    out += rest.substr(0, end) + strContentIdSuffix;
    rest.erase(0, end);
  }
}

bool SMTPMessage::FlowedText() const { return strCustomContentType.empty(); }

void SMTPMessage::PrepareLine(const std::string& source, bool html, std::string& out) {
  std::string& line = strScratch;
  line.assign(source);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
  if (html && !strContentIdSuffix.empty()) line = CompleteImageReferences(line);
  const PartText& part = html ? htmlPart : textPart;
  if (part.iso) RecodeToIso(line, CharConvType ? CharConvType() : 0);
  // Quoted-printable pieces join again at their soft breaks: only the start
  // of the source line starts a flowed line. The other encodings stuff each
  // cut line (NextBodyLine).
  if (!html && part.quoted && FlowedText() && NeedsSpaceStuffing(line)) line.insert(0, 1, ' ');
  if (strCharset == "ISO-2022-JP" && html) {
    objLine.SJIStoJIS(line, strScratch2);
    objLine.QPEncode(strScratch2, out);
    EscapeControls(out);
  } else if (strCharset == "ISO-2022-JP") {
    objLine.SJIStoJIS(line, out);
  } else if (part.quoted) {
    objLine.QPEncode(line, out);
  } else {
    out.assign(line);
  }
}

std::string SMTPMessage::NextTextLine(SendDataItem& item, bool& blnKeepItem) {
  std::string line;
  NextBodyLine(item, blnKeepItem, false, line);
  return line;
}

std::string SMTPMessage::NextHTMLLine(SendDataItem& item, bool& blnKeepItem) {
  std::string line;
  NextBodyLine(item, blnKeepItem, true, line);
  return line;
}

void SMTPMessage::NextBodyLine(SendDataItem& item, bool& blnKeepItem, bool html, std::string& line) {
  line.clear();
  if (item.intSection == 0) {
    blnKeepItem = false;
    return;
  }
  const TStrings* list = SectionList(html, item.intSection);
  std::string& pending = item.strPendingText;
  if (item.intLineIndex < 0) {
    if (LinesOf(list) > 0)
      PrepareLine((*list)[0], html, pending);
    else
      pending.clear();
    item.intLineIndex = 0;
  }
  // A column below 6 leaves no room for the soft break and its escape.
  const int lineBreak = std::max(intLineBreak, 6);
  const bool jis = strCharset == "ISO-2022-JP";
  if (pending.empty()) {
  } else if (html) {
    if (static_cast<int>(pending.size()) <= lineBreak - 2) {
      line.swap(pending);
      pending.clear();
    } else {
      size_t p = static_cast<size_t>(lineBreak - 3);
      if (pending[p - 1] == '=')
        p -= 1;
      else if (pending[p - 2] == '=')
        p -= 2;
      line.assign(pending, 0, p);
      line += '=';
      pending.erase(0, p);
    }
  } else if (textPart.quoted) {
    objLine.CutLineQP(pending, lineBreak - 3, line);
    if (!pending.empty()) line += '=';
  } else {
    // Every cut line is a line of the flowed text; the stuffed blank is no
    // place to cut at, so it is put in front after the cut.
    const int stuff = FlowedText() && NeedsSpaceStuffing(pending) ? 1 : 0;
    if (jis) {
      // Every cut gets the soft-break blank after its closing escape, also
      // one at a blank, which then ends in two (DelSp takes off only one).
      objLine.CutLineJIS(pending, lineBreak - 5 - stuff, line);
      if (!pending.empty() && FlowedText()) line += ' ';
    } else {
      objLine.CutLine(pending, lineBreak - 2 - stuff, line);
    }
    if (stuff) line.insert(0, 1, ' ');
  }

  if (pending.empty()) {
    int& sent = html ? intHTMLLinesSent : intTextLinesSent;
    ++sent;
    static const std::string kTextStatus = "Sending Text Body...", kHTMLStatus = "Sending HTML Body...";
    UpdateStatus(html ? kHTMLStatus : kTextStatus, sent, html ? intHTMLLineCount : intTextLineCount);
    ++item.intLineIndex;
    if (item.intLineIndex < LinesOf(list)) {
      PrepareLine((*list)[item.intLineIndex], html, pending);
    } else {
      item.intLineIndex = -1;
      int next = 0;
      for (int s = item.intSection + 1; s <= 3 && next == 0; ++s)
        if (LinesOf(SectionList(html, s)) > 0) next = s;
      if (next == 0)
        blnKeepItem = false;
      else
        item.intSection = next;
    }
  }
}

// File parts ------------------------------------------------------------------

std::string SMTPMessage::NextInlineImageLine(const TStrings* list, int offset, bool& blnKeepItem,
                                             SendDataItem& item) {
  std::string line;
  NextFileLine(list, offset, true, blnKeepItem, item, line);
  return line;
}

std::string SMTPMessage::NextAttachmentLine(const TStrings* list, SendDataItem& item, bool& blnKeepItem) {
  std::string line;
  NextFileLine(list, 0, false, blnKeepItem, item, line);
  return line;
}

// The disposition's file name: a plain parameter for an ASCII name, else
// RFC 2231 (charset and percent-encoded bytes), which readers decode as typed.
std::string SMTPMessage::FileNameParameters(const std::string& name, bool image) const {
  std::string text = image ? "Content-Disposition: inline;" : "Content-Disposition: attachment;";
  text += kCRLF;
  if (HasHighByte(name))
    text += "    filename*=" + EncodeParameterValue(name, CharConvType ? CharConvType() : 0);
  else
    text += "    filename=" + Quoted(name);
  return text + kCRLF;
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
        line = UpperCase(ExtractFileExt(path)) == ".GIF" ? "Content-Type: image/gif"
                                                         : "Content-Type: image/jpeg";
        return;
      }
      SetPartState(item, kPartTransferEncoding);
      {
        // Beside the disposition's RFC 2231 name, an encoded word for the
        // readers that look only here.
        const std::string name = ExtractFileName(path);
        line = std::string("Content-Type: application/octet-stream;") + kCRLF +
               "    name=" + Quoted(EncodeHeaderText(name));
      }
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
