// The MIME tree as a send plan, and how each text part goes out (charset, encoding).
#include <algorithm>

#include "Smtp_message.h"
#include "Smtp_message_internal.h"

using namespace smtp_message;

namespace {

std::string MultipartType(const char* subtype, const std::string& boundary) {
  return std::string("multipart/") + subtype + ";" + kCRLF + "    boundary=" + Quoted(boundary);
}

}  // namespace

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
      // A word that no cut brings under the SMTP line limit, or one that
      // goes on a line after "-- " and its blank (CutPlainLine).
      size_t run = 0, longest = 0;
      for (char c : line) {
        run = c == ' ' ? 0 : run + 1;
        longest = std::max(longest, run);
      }
      if (longest > 996 || (longest >= 995 && !html && !jis && PassesLineLimit(line))) longWord = true;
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
