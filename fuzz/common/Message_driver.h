// Sends an SMTPMessage the way the SMTP client does, without a socket: the
// header handler on the client's header list, the header lines as they
// stand, the empty line, then one OnGetData call per body line into the
// client's 1023-character buffer, a leading dot doubled, CR LF after every
// line, and "." at the end. A receiver's reading of those bytes comes back
// too. Header-only: a target that includes it builds the message sources.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Fuzz_check.h"
#include "Mime_parse.h"
#include "Smtp_message.h"

// The lists and settings of one message, owned here; Bind points the
// message at them. Hooks: a fixed clock, UTC, and the given CharConvType.
struct MessageLists {
  TStringList to, cc, bcc, textHeader, textBody, textFooter, htmlHeader, htmlBody, htmlFooter;
  TStringList attachments, images, defaultAttachments, defaultImages;

  void Bind(SMTPMessage& m, int charConvType) {
    m.CharConvType = [charConvType] { return charConvType; };
    m.Clock = [] { return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0); };
    m.ZoneBias = [] { return 0; };
    m.strHost = "mail.example.org";
    m.lstTo = &to;
    m.lstCC = &cc;
    m.lstBCC = &bcc;
    m.lstTextHeader = &textHeader;
    m.lstTextBody = &textBody;
    m.lstTextFooter = &textFooter;
    m.lstHTMLHeader = &htmlHeader;
    m.lstHTMLBody = &htmlBody;
    m.lstHTMLFooter = &htmlFooter;
    m.lstAttachments = &attachments;
    m.lstHTMLImages = &images;
    m.lstDefaultAttachments = &defaultAttachments;
    m.lstDefaultHTMLImages = &defaultImages;
  }
};

inline void AddLines(TStringList& list, const std::vector<std::string>& lines) {
  for (const auto& line : lines) list.Add(line);
}

struct SentMessage {
  std::vector<std::string> header;  // entries of the client's header list
  std::vector<std::string> body;    // lines as OnGetData handed them out
  std::string wire;                 // the data as sent after DATA
  bool ended = false;               // the body ended within the call bound
};

constexpr int kClientLineMax = 1023;  // MaxLen of every OnGetData call

// The steps the session driver runs before DATA, then the data phase.
inline SentMessage SendThroughClient(SMTPMessage& m, size_t callBound) {
  SentMessage sent;
  m.CountLines();
  m.SetCharsetName();
  TStringList header;
  // The client's default header, which the handler replaces.
  header.Add("From: ");
  header.Add("MIME-Version: 1.0");
  header.Add("Content-Type: text/plain; charset=\"iso-8859-1\"");
  m.SmtpProcessHeader(nullptr, &header);
  for (const auto& line : header) {
    sent.header.push_back(line);
    sent.wire += (line[0] == '.' ? "." : "") + line + "\r\n";  // the client doubles a leading dot
  }
  sent.wire += "\r\n";

  // Exactly the client's room: MaxLen characters and the zero byte, so the
  // address sanitizer sees any write beyond it.
  std::unique_ptr<char[]> buffer(new char[kClientLineMax + 1]);
  for (size_t call = 1; call <= callBound; ++call) {
    std::memset(buffer.get(), 0, kClientLineMax + 1);
    bool more = true;
    try {
      m.SmtpGetData(nullptr, static_cast<int>(call), buffer.get(), kClientLineMax, more);
    } catch (...) {
      more = false;
    }
    if (!more) {
      sent.ended = true;
      break;
    }
    EXPECT(std::memchr(buffer.get(), 0, kClientLineMax + 1) != nullptr, "getdata-terminated",
           "a line without its zero byte");
    buffer[kClientLineMax] = '\0';
    const std::string line(buffer.get());
    sent.body.push_back(line);
    sent.wire += (line[0] == '.' ? "." : "") + line + "\r\n";
  }
  sent.wire += ".\r\n";
  return sent;
}

// What an SMTP server stores: lines up to the lone ".", each with a leading
// dot removed. terminatorLine is the index of the "." line among the wire's
// lines, or -1.
struct ReceivedData {
  std::string data;
  std::vector<std::string> lines;
  long terminatorLine = -1;
  size_t wireLines = 0;
};

inline ReceivedData Receive(const std::string& wire) {
  ReceivedData r;
  size_t pos = 0;
  while (pos < wire.size()) {
    size_t end = wire.find("\r\n", pos);
    if (end == std::string::npos) end = wire.size();
    std::string line = wire.substr(pos, end - pos);
    pos = end + 2;
    ++r.wireLines;
    if (r.terminatorLine >= 0) continue;
    if (line == ".") {
      r.terminatorLine = static_cast<long>(r.wireLines) - 1;
      continue;
    }
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    r.data += line + "\r\n";
    r.lines.push_back(line);
  }
  return r;
}

// The wire properties every sent message keeps: only CR LF line ends, the
// data ends at the "." the client adds and nowhere earlier, the server reads
// back the lines that were handed out, and no line passes the SMTP limit.
inline void CheckWire(const SentMessage& sent) {
  EXPECT(sent.ended, "body-ends", "the body did not end within the call bound");
  const std::string& w = sent.wire;
  for (size_t i = 0; i < w.size(); ++i) {
    const bool bareCR = w[i] == '\r' && (i + 1 == w.size() || w[i + 1] != '\n');
    const bool bareLF = w[i] == '\n' && (i == 0 || w[i - 1] != '\r');
    if (bareCR || bareLF) {
      EXPECT(false, "no-bare-cr-lf",
             "at byte " + std::to_string(i) + ": " + Visible(w.substr(i > 40 ? i - 40 : 0, 80)));
      break;
    }
  }
  const ReceivedData r = Receive(w);
  EXPECT(r.terminatorLine >= 0 && static_cast<size_t>(r.terminatorLine) + 1 == r.wireLines, "no-early-end",
         "the data ends at wire line " + std::to_string(r.terminatorLine + 1) + " of " +
             std::to_string(r.wireLines));

  std::string headerPart, bodyPart;
  for (const auto& line : sent.header) headerPart += line + "\r\n";
  headerPart += "\r\n";
  for (const auto& line : sent.body) bodyPart += line + "\r\n";
  const bool headerSame = r.data.compare(0, headerPart.size(), headerPart) == 0;
  EXPECT(headerSame, "header-dot-transparency", "the server reads another header: " + Visible(r.data, 400));
  if (headerSame)
    EXPECT(r.data.compare(headerPart.size(), std::string::npos, bodyPart) == 0, "body-dot-transparency",
           "the server reads another body");

  // The limit counts the text of a line, not a dot the client doubles.
  std::string longHeader, longBody;
  bool inHeader = true;
  for (const auto& line : r.lines) {
    if (line.empty()) inHeader = false;
    std::string& first = inHeader ? longHeader : longBody;
    if (line.size() > 998 && first.empty())
      first = std::to_string(line.size()) + " characters: " + Visible(line, 120);
  }
  EXPECT(longHeader.empty(), "header-line-998", longHeader);
  EXPECT(longBody.empty(), "body-line-998", longBody);
}

// What a MIME reader makes of the stored message; false (and the property
// broken) when it is no MIME entity at all.
inline bool ReadBack(const SentMessage& sent, MimeEntity& top) {
  const ReceivedData received = Receive(sent.wire);
  std::string why;
  if (ParseEntity(received.lines, 0, received.lines.size(), top, why)) return true;
  EXPECT(false, "mime-structure", why);
  return false;
}
