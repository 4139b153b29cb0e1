// The text and HTML producers: each call hands out one encoded line, cut to the column.
#include <algorithm>

#include "Smtp_message.h"
#include "Smtp_message_internal.h"

using namespace smtp_message;

namespace {

// Quoted-printable lets no ESC stand as it is: the escapes of ISO-2022-JP
// go out as =1B.
void EscapeControls(std::string& text) {
  for (size_t at; (at = text.find('\x1b')) != std::string::npos;) text.replace(at, 1, "=1B");
}

// Trailing blanks and control characters never reach the wire.
void TrimEnd(std::string& line) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
}

}  // namespace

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
    // Whichever quote the attribute has, a blank, or the tag's end ends it.
    size_t end = rest.find_first_of("\"' >", static_cast<size_t>(found - 1));
    if (end == std::string::npos) end = rest.size();
    out += rest.substr(0, end) + strContentIdSuffix;
    rest.erase(0, end);
  }
}

bool SMTPMessage::FlowedText() const { return strCustomContentType.empty(); }

// A column below 6 leaves no room for the soft break and its escape; one past
// 997 (a setting edited by hand) would pass SMTP's 998 characters a line: a
// line after "-- " runs one past the column.
int SMTPMessage::LineBreakColumn() const { return std::min(std::max(intLineBreak, 6), 997); }

void SMTPMessage::CutPlainLine(SMTPLineClass& cutter, std::string& pending, int lineBreak,
                               std::string& line) const {
  // Every cut line is a line of the flowed text; the stuffed blank is no
  // place to cut at, so it is put in front after the cut.
  const int stuff = FlowedText() && NeedsSpaceStuffing(pending) ? 1 : 0;
  cutter.CutLine(pending, lineBreak - 2 - stuff, line);
  // A flowed line that reads "-- " is a signature separator to a flowed
  // reader, which then breaks the paragraph there: the word after it goes
  // on the same line.
  if (FlowedText() && line == "-- " && !pending.empty()) {
    std::string word;
    cutter.CutLine(pending, lineBreak - 2, word);
    line += word;
  }
  if (stuff) line.insert(0, 1, ' ');
}

bool SMTPMessage::PassesLineLimit(const std::string& source) const {
  std::string pending = source, line;
  TrimEnd(pending);
  SMTPLineClass cutter;
  while (!pending.empty()) {
    CutPlainLine(cutter, pending, LineBreakColumn(), line);
    if (line.size() > 998) return true;
  }
  return false;
}

void SMTPMessage::PrepareLine(const std::string& source, bool html, std::string& out) {
  std::string& line = strScratch;
  line.assign(source);
  TrimEnd(line);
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
  const int lineBreak = LineBreakColumn();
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
  } else if (jis) {
    const int stuff = FlowedText() && NeedsSpaceStuffing(pending) ? 1 : 0;
    // Every cut gets the soft-break blank after its closing escape, also
    // one at a blank, which then ends in two (DelSp takes off only one).
    objLine.CutLineJIS(pending, lineBreak - 5 - stuff, line);
    if (!pending.empty() && FlowedText()) line += ' ';
    // A flowed "-- " would read as a signature separator (above).
    if (FlowedText() && line == "-- " && !pending.empty()) {
      line = "- ";  // cut between the two dashes instead
      pending.insert(0, 1, '-');
    }
    if (stuff) line.insert(0, 1, ' ');
  } else {
    CutPlainLine(objLine, pending, lineBreak, line);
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
