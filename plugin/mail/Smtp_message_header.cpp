// The message header: identifier, boundaries, priority, addresses, subject and the user's fields.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Quorix_version.h"
#include "Smtp_message.h"
#include "Smtp_message_internal.h"

using namespace smtp_message;

namespace {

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

}  // namespace

std::string SMTPMessage::AddressListText(const std::string& value, size_t used, size_t tail) const {
  return WriteAddressList(value, CharConvType ? CharConvType() : 0, used, tail);
}

// Filters count a bare address or a lone label after the "@" against the
// message, so the identifiers name the server only when it has a full name,
// else the sender's domain, else what the greeting carried.
std::string SMTPMessage::IdentifierDomain() const {
  if (IsQualifiedDomainName(strHost)) return strHost;
  const std::string sender = StripAngles(strFrom, CharConvType ? CharConvType() : 0);
  const size_t at = sender.rfind('@');
  if (at != std::string::npos && IsQualifiedDomainName(sender.substr(at + 1))) return sender.substr(at + 1);
  return strHeloName.empty() ? strHost : strHeloName;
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

  const std::string domain = IdentifierDomain();
  HdrLines->Add("Message-ID: <" + FormatDateTime("yyyymmddhhnnss", now) + IntToStr(random.NextMessage()) +
                "@" + domain + ">");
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
  HdrLines->Add("MIME-Version: " + mimeVersion);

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
  if (intInlineImageCount > 0) strContentIdSuffix = stamp + IntToStr(random.Next()) + "@" + domain;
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
      std::string line = lead + AddressListText((*list)[i], lead.size(), 1);
      if (i + 1 < list->Count()) line += ",";
      addFolded(line, lead.size(), HasHighByte((*list)[i]), false);
    }
  };
  if (LinesOf(lstTo) > 0)
    addressLines("To: ", lstTo);
  else if (LinesOf(lstBCC) > 0)
    HdrLines->Add("To: undisclosed recipients:;");  // an empty group: no mailbox to reply to
  status(9);
  if (LinesOf(lstCC) > 0) addressLines("CC: ", lstCC);
  status(10);
  addFolded("From: " + AddressListText(strFrom, 6), 6, HasHighByte(strFrom), false);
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
    if (value.empty()) continue;
    if (IsAddressField(name))
      addFolded(name + ": " + AddressListText(value, keep, 1), keep, HasHighByte(value), false);
    else
      addFolded(name + ": " + EncodeHeaderText(value, keep), keep, HasHighByte(value), true);
  }
}
