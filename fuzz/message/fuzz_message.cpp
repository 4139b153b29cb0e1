// Fuzz target for the message builder as the SMTP client drives it: the
// header handler once, then one OnGetData call per line until the body
// ends. A fuzzed message (subject, addresses, extra headers, text and HTML
// header, body and footer lines, attachments and inline images, charset
// type, quoted-printable switch, priority and line-break column) is sent
// through a model of the client's data phase and read back as a server and
// a MIME reader would:
//   - every line fits the client's buffer, the body ends, only CR LF ends
//     lines, the data ends at the client's "." only, the server reads what
//     was handed out, and no line passes 998 characters;
//   - the MIME structure parses, each part's transfer encoding holds what
//     it says, quoted-printable and ISO-2022-JP lines keep their widths;
//   - text, HTML, subject and attachments decode to what was typed, under
//     a charset label that names the bytes;
//   - each address field (From, To, CC, Reply-To and the like), read by a
//     reader of the standard's grammar written apart from the plug-in
//     (Rfc5322_reader.h), names the mailboxes of its entries, in order.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Fuzz_check.h"
#include "Mail_decode.h"
#include "Message_driver.h"
#include "Mime_parse.h"
#include "Part_checks.h"
#include "Rfc5322_reader.h"

namespace {

struct SampleFile {
  const char* name;
  size_t size;
  std::string path;
  std::string bytes;
};

std::string& SampleFolder() {
  static std::string folder;
  return folder;
}

void RemoveSamples() {
  std::error_code ignored;
  std::filesystem::remove_all(SampleFolder(), ignored);
}

// Small files on disk for the attachment and image parts: empty, one
// base64 line exactly, and two lengths that end in padding. They live in a
// folder of this run under TMPDIR, removed when the run exits.
std::vector<SampleFile>& Samples() {
  static std::vector<SampleFile> files = [] {
    std::vector<SampleFile> f = {{"empty.txt", 0, "", ""},
                                 {"block.gif", 45, "", ""},
                                 {"photo.jpg", 100, "", ""},
                                 {"data.bin", 181, "", ""}};
    std::string dir = (std::filesystem::temp_directory_path() / "quorix-fuzz-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    SampleFolder() = dir;
    std::atexit(RemoveSamples);
    for (auto& file : f) {
      file.path = dir + "/" + file.name;
      for (size_t i = 0; i < file.size; ++i) file.bytes += static_cast<char>((i * 37 + 11) & 0xFF);
      std::ofstream(file.path, std::ios::binary) << file.bytes;
    }
    return f;
  }();
  return files;
}

std::string Typed(const std::string& raw, int charConvType) {
  return charConvType == 2 ? TypedShiftJIS(TypedLine(raw)) : TypedCodePage(TypedLine(raw), charConvType);
}

std::vector<std::string> TypedList(FuzzedDataProvider& in, int charConvType, size_t maxLength) {
  std::vector<std::string> lines;
  for (const auto& line : TypedLines(in.ConsumeRandomLengthString(maxLength)))
    lines.push_back(charConvType == 2 ? TypedShiftJIS(line) : TypedCodePage(line, charConvType));
  return lines;
}

// Names "SMTP-EmailHeaderAppend" accepts: no blank, not one it reserves.
std::string HeaderName(FuzzedDataProvider& in) {
  static const char* const kNames[] = {
      "X-Mailer", "Mime-Version", "Content-Type", "Content-Transfer-Encoding", "Reply-To", "X-Note"};
  const size_t pick = in.ConsumeIntegralInRange<size_t>(0, 6);
  if (pick < 6) return kNames[pick];
  std::string name;
  for (char c : TypedLine(in.ConsumeRandomLengthString(20)))
    // Control bytes too are left out: a name that begins with a tab makes
    // its line a continuation of the line before; and so is ":", which ends
    // a field's name for a reader (known gaps, not checked).
    if (static_cast<unsigned char>(c) > ' ' && c != '=' && c != ':' && c != 0x7f) name += c;
  static const char* const kReserved[] = {"TO", "FROM", "SUBJECT", "DATE", "MESSAGE-ID", "CC", "BCC"};
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* r : kReserved)
    if (upper == r) return "X-" + name;
  return name;
}

void CollectLeaves(const MimeEntity& e, std::vector<const MimeEntity*>& leaves) {
  if (e.parts.empty()) leaves.push_back(&e);
  for (const auto& p : e.parts) CollectLeaves(p, leaves);
}

bool ContainsNoCase(const std::vector<std::string>& lines, const std::string& what) {
  for (const auto& line : lines)
    if (Lower(line).find(what) != std::string::npos) return true;
  return false;
}

std::vector<std::string> Sections(const TStringList& a, const TStringList& b, const TStringList& c) {
  std::vector<std::string> lines;
  for (const TStringList* list : {&a, &b, &c})
    for (const auto& line : *list) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int charConvType = in.ConsumeIntegralInRange(0, 3);
  const bool quotedPrintable = in.ConsumeBool();
  const int column = in.ConsumeIntegralInRange(0, 7);
  const int lineBreak = column == 0   ? in.ConsumeIntegralInRange(0, 79)
                        : column == 1 ? in.ConsumeIntegralInRange(257, 1200)
                                      : in.ConsumeIntegralInRange(80, 256);
  const int priority = in.ConsumeIntegralInRange(-1, 6);
  const uint8_t files = in.ConsumeIntegral<uint8_t>();
  const uint8_t fileLists = in.ConsumeIntegral<uint8_t>();

  SMTPMessage m;
  MessageLists lists;
  lists.Bind(m, charConvType);
  m.blnQuotedPrintable = quotedPrintable;
  m.intLineBreak = lineBreak;
  m.intPriority = priority;
  const std::string subject = Typed(in.ConsumeRandomLengthString(1500), charConvType);
  m.strSubject = subject;
  m.strFrom = Typed(in.ConsumeRandomLengthString(80), charConvType);
  AddLines(lists.to, TypedList(in, charConvType, 120));
  AddLines(lists.cc, TypedList(in, charConvType, 80));
  AddLines(lists.bcc, TypedList(in, charConvType, 40));
  const int headers = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < headers; ++i) {
    const std::string name = HeaderName(in);
    m.lstEmailHeaders->Add(name + "=" + Typed(in.ConsumeRandomLengthString(120), charConvType));
  }
  AddLines(lists.textHeader, TypedList(in, charConvType, 200));
  AddLines(lists.textBody, TypedList(in, charConvType, 3000));
  AddLines(lists.textFooter, TypedList(in, charConvType, 200));
  AddLines(lists.htmlHeader, TypedList(in, charConvType, 200));
  AddLines(lists.htmlBody, TypedList(in, charConvType, 2000));
  AddLines(lists.htmlFooter, TypedList(in, charConvType, 200));
  TStringList* fileList[] = {&lists.attachments, &lists.images, &lists.defaultAttachments,
                             &lists.defaultImages};
  for (int f = 0; f < 4; ++f)
    if (files & (1 << f))
      for (int l = 0; l < 4; ++l)
        if (fileLists & (1 << (2 * l + (f & 1)))) fileList[l]->Add(Samples()[f].path);

  // Bound: every call hands out a line of some item, and no source byte or
  // line makes more than a few lines.
  size_t bound = 200;
  for (const TStringList* l : {&lists.textHeader, &lists.textBody, &lists.textFooter, &lists.htmlHeader,
                               &lists.htmlBody, &lists.htmlFooter})
    for (const auto& line : *l) bound += 4 + line.size();
  for (const TStringList* l : fileList) bound += 20 * static_cast<size_t>(l->Count());

  // What no encoding may stand in goes out with the bytes it was typed with:
  // an address (in the header as in the envelope, also in a header of the
  // user's own that holds addresses), the name of a header of the user's
  // own, and the values of the labels the user sets. Everything else in the
  // header is 7-bit.
  // Each piece with the field it goes out in (upper case; "" for any).
  std::vector<std::pair<std::string, std::string>> sentAsTyped;
  auto asTyped = [&sentAsTyped](const std::string& field, const std::string& piece) {
    for (char c : piece)
      if (static_cast<unsigned char>(c) >= 0x80) {
        sentAsTyped.emplace_back(field, piece);
        break;
      }
  };
  for (int i = 0; i < m.lstEmailHeaders->Count(); ++i) {
    const std::string name = m.lstEmailHeaders->Names(i);
    asTyped("", name);
    const std::string upper = UpperCase(name);
    if (upper == "MIME-VERSION" || upper == "CONTENT-TYPE" || upper == "CONTENT-TRANSFER-ENCODING")
      asTyped(upper, m.lstEmailHeaders->ValueFromIndex(i));
  }
  // Addresses go out as typed (an 8-bit one never reaches a send: the
  // envelope check stops it first). Each address field must read, by a
  // reader of the standard's grammar, as the mailboxes of its entries, in
  // order, where their addresses are the standard's.
  std::map<std::string, std::vector<std::vector<std::string>>> wantAddresses;  // by field, per line
  auto addresses = [&](const std::string& field, const std::vector<std::string>& entries) {
    std::vector<std::string> want;
    bool standard = true;
    for (const auto& entry : entries)
      for (const auto& item : ParseAddressList(entry, charConvType))
        if (item.kind == AddressItem::kMailbox) {
          const std::string& a = item.mailbox.address;
          asTyped(field, item.mailbox.brackets ? "<" + a + ">" : a);
          std::vector<rfc5322::Mailbox> read;
          standard = standard && rfc5322::ReadAddressList(item.mailbox.address, read) && read.size() == 1 &&
                     read[0].address == item.mailbox.address;
          want.push_back(item.mailbox.address);
        }
    wantAddresses[field].push_back(standard ? want : std::vector<std::string>{"?"});
  };
  if (lists.to.Count() > 0) addresses("TO", std::vector<std::string>(lists.to.begin(), lists.to.end()));
  if (lists.cc.Count() > 0) addresses("CC", std::vector<std::string>(lists.cc.begin(), lists.cc.end()));
  addresses("FROM", {m.strFrom});
  for (int i = 0; i < m.lstEmailHeaders->Count(); ++i)
    if (IsAddressField(m.lstEmailHeaders->Names(i)) && !m.lstEmailHeaders->ValueFromIndex(i).empty())
      addresses(UpperCase(m.lstEmailHeaders->Names(i)), {m.lstEmailHeaders->ValueFromIndex(i)});
  // The longest first, so that a piece inside another does not hide it.
  std::sort(sentAsTyped.begin(), sentAsTyped.end(),
            [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });

  const std::string customType = m.lstEmailHeaders->Values("Content-Type");
  const bool customEncoding = m.lstEmailHeaders->IndexOfName("Content-Transfer-Encoding") >= 0;
  const SentMessage sent = SendThroughClient(m, bound);
  CheckWire(sent);

  {
    // Unfolded, as a reader sees the fields.
    std::string header;
    for (const auto& line : sent.header) header += line + "\r\n";
    for (size_t at = 0; (at = header.find("\r\n", at)) != std::string::npos;)
      if (at + 2 < header.size() && (header[at + 2] == ' ' || header[at + 2] == '\t'))
        header.erase(at, 2);
      else
        at += 2;
    // Each field loses the pieces that go out in it, each where it stands
    // whole, between separators: a piece may stand inside another one's.
    auto bound = [](const std::string& line, size_t at) {
      return at >= line.size() || std::strchr(" \t,;:", line[at]) != nullptr;
    };
    for (size_t start = 0, end; (end = header.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = header.substr(start, end - start);
      const std::string field = UpperCase(line.substr(0, line.find(':')));
      auto want = wantAddresses.find(field);
      if (want != wantAddresses.end() && !want->second.empty()) {
        const std::vector<std::string> expected = want->second.front();
        want->second.erase(want->second.begin());
        std::vector<rfc5322::Mailbox> read;
        const bool readable = rfc5322::ReadAddressList(line.substr(line.find(':') + 1), read);
        std::vector<std::string> got;
        for (const auto& mailbox : read) got.push_back(mailbox.address);
        // "?": an address beyond the standard's grammar, which this reader does not judge.
        EXPECT(expected == std::vector<std::string>{"?"} || (readable && got == expected), "header-addresses",
               Visible(line) + ": " + std::to_string(got.size()) + " mailboxes read, " +
                   std::to_string(expected.size()) + " written");
      }
      for (const auto& piece : sentAsTyped) {
        if (!piece.first.empty() && piece.first != field) continue;
        const std::string& p = piece.second;
        for (size_t at = 0; (at = line.find(p, at)) != std::string::npos;)
          if ((at == 0 || bound(line, at - 1)) && bound(line, at + p.size()))
            line.erase(at, p.size());
          else
            ++at;
      }
      for (char c : line)
        if (static_cast<unsigned char>(c) >= 0x80) {
          EXPECT(false, "header-7bit", "an 8-bit byte in the header: " + Visible(line));
          break;
        }
    }
  }
  // A multipart type of the user's own for the text makes a structure that
  // is the user's affair: a reader may find no boundary in it.
  if (Lower(Trim(customType)).compare(0, 10, "multipart/") == 0) return 0;
  MimeEntity top;
  if (!ReadBack(sent, top)) return 0;
  if (!subject.empty()) CheckHeaderValue(top.Field("subject"), subject, charConvType);

  std::vector<const MimeEntity*> leaves;
  CollectLeaves(top, leaves);
  const bool hasText = lists.textHeader.Count() + lists.textBody.Count() + lists.textFooter.Count() > 0;
  const bool hasHTML = lists.htmlHeader.Count() + lists.htmlBody.Count() + lists.htmlFooter.Count() > 0;
  const bool hasImages = lists.images.Count() + lists.defaultImages.Count() > 0;
  size_t fileParts = 0, textParts = 0, htmlParts = 0;
  // A Content-Type or Content-Transfer-Encoding of the user's own labels the
  // part as the user says; what it holds is the user's affair.
  const bool ownLabels = !customType.empty() || customEncoding;
  for (const MimeEntity* leaf : leaves) {
    if (leaf->type == "text/html") {
      ++htmlParts;
      TypedText typed{Sections(lists.htmlHeader, lists.htmlBody, lists.htmlFooter), charConvType, lineBreak,
                      true};
      if (!ownLabels && !(hasImages && ContainsNoCase(typed.lines, "cid:part"))) CheckTextPart(*leaf, typed);
    } else if (leaf->Has("content-disposition")) {
      ++fileParts;
      std::map<std::string, std::string> params;
      std::string disposition;
      ParseContentType(leaf->Field("content-disposition"), disposition, params);
      std::vector<std::string> decoded;
      std::string why;
      if (!DecodedLines(*leaf, decoded, why) || leaf->Encoding() != "base64") {
        EXPECT(false, "attachment-roundtrip", "not base64: " + why);
        continue;
      }
      for (const auto& line : leaf->lines) EXPECT(line.size() <= 76, "base64-line-76", Visible(line));
      const SampleFile* file = nullptr;
      for (const auto& s : Samples())
        if (params["filename"] == s.name) file = &s;
      EXPECT(file && decoded.size() == 1 && decoded[0] == file->bytes, "attachment-roundtrip",
             "part " + Visible(params["filename"]));
    } else {
      ++textParts;
      if (!ownLabels) {
        TypedText typed{Sections(lists.textHeader, lists.textBody, lists.textFooter), charConvType, lineBreak,
                        false};
        CheckTextPart(*leaf, typed);
      }
    }
  }
  size_t wantFiles = 0;
  for (const TStringList* l : fileList) wantFiles += static_cast<size_t>(l->Count());
  EXPECT(fileParts == wantFiles, "mime-structure",
         std::to_string(fileParts) + " file parts for " + std::to_string(wantFiles) + " files");
  EXPECT(htmlParts == (hasHTML ? 1u : 0u), "mime-structure", std::to_string(htmlParts) + " HTML parts");
  EXPECT(textParts == (hasText || !hasHTML ? 1u : 0u), "mime-structure",
         std::to_string(textParts) + " text parts");
  return 0;
}
