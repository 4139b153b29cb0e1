// Text encoders of the outgoing mail: quoted-printable (Smtp_encode_qp),
// Shift_JIS to ISO-2022-JP (_jis), the body line cutters (_cut), charsets
// (_charset), RFC 2047 header words (_header), RFC 2231 parameters (_param)
// and addresses with their names (_address); base64 and the RFC 822 date
// come from Smtp_codec. Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Smtp_codec.h"
#include "SysUtils.h"

// A line of a format=flowed text that a reader would take for stuffed, quoted
// or From-munged when it went out as it stands (blank, ">" or "From " first):
// it goes out with one blank in front, which flowed readers take off again.
bool NeedsSpaceStuffing(const std::string& text, size_t pos = 0);

// Replaces a Shift_JIS pair by its JIS X 0208 pair.
void SJISCharToJIS(uint8_t& lead, uint8_t& trail);

// 1-based position of `pattern` in `text`, or -1; an empty pattern gives 1.
// ignoreCase folds the ASCII letters only.
int FindText(const std::string& text, const std::string& pattern, bool ignoreCase);

// Scratch buffer of the byte encoders, made for the length of one call.
class SMTPLineClass {
 public:
  SMTPLineClass();
  SMTPLineClass(const SMTPLineClass&) = delete;
  SMTPLineClass& operator=(const SMTPLineClass&) = delete;

  // One line; breaks nothing (the cutters do).
  std::string QPEncode(const std::string& text);
  std::string SJIStoJIS(const std::string& text);
  // Cut the next output line off the front of `text`, which keeps the rest.
  std::string CutLine(std::string& text, int width);
  // At most `width` bytes plus the closing escape: at the last blank or
  // ideographic space within the width, else between two characters; a
  // line never ends in two-byte mode and a continuation reopens it.
  std::string CutLineJIS(std::string& text, int width);
  // Quoted-printable text: at the last blank within the width, else hard at
  // the width without splitting an escape. The caller adds the soft break.
  std::string CutLineQP(std::string& text, int width);

  // The same, writing into `out` (replacing what it held), so that a caller
  // that keeps `out` allocates nothing per line.
  void QPEncode(const std::string& text, std::string& out);
  void SJIStoJIS(const std::string& text, std::string& out);
  void CutLine(std::string& text, int width, std::string& line);
  void CutLineJIS(std::string& text, int width, std::string& line);
  void CutLineQP(std::string& text, int width, std::string& line);

  int32_t intCapacity;
  std::unique_ptr<char[]> chrBuffer;
};

// Mail character set of a CharConvType setting.
std::string MailCharsetName(int charConvType);

bool HasHighByte(const std::string& text);

// Host text is in Windows-1252 (type 0) or Windows-1250 (type 1). When every
// character of `text` has a place in ISO-8859-1 or -2, `text` is recoded in
// place and the answer is true; otherwise it is left alone.
bool RecodeToIso(std::string& text, int charConvType);

// The label for bytes of a type: the ISO set when `iso`, else the Windows
// code page they are in (types 0 and 1 only).
std::string TextCharsetName(int charConvType, bool iso);

// The header value as it goes on the line: unchanged when it is ASCII,
// otherwise encoded words labelled as its bytes are, each within 75
// characters and cut between characters, separated by blanks at which the
// line folds. `used` is the width of what stands before the value on its
// line ("Subject: "); the first word keeps that line within 76 characters.
// Each word leaves room for `tail` characters that may follow it unbroken
// (a comment's ")" and the "," after it).
std::string EncodeHeaderText(const std::string& text, int charConvType, size_t used = 0, size_t tail = 0);

// A header line as it goes out, as one or more lines: unchanged when it keeps
// to the limits (76 characters for a line of encoded words, 998 otherwise),
// else folded before blanks or TABs, never within its first `keep`
// characters, into lines of at most 76 or 78 characters where they allow.
// With `words` (unstructured text) a run without blanks that would still
// pass 998 characters goes out as encoded words.
std::vector<std::string> FoldHeaderLine(const std::string& line, size_t keep, bool encoded, bool words);

// A file name as RFC 2231 parameter value: charset''percent-encoded bytes.
std::string EncodeParameterValue(const std::string& text, int charConvType);

// A file name parameter ("filename") as indented lines of a part header,
// each within 78 characters: one line, quoted when ASCII and charset''bytes
// when not, where that fits; else RFC 2231 continuations (name*0*=, name*1*=
// ..., or name*0="..." for ASCII), cut between characters, each but the
// last ending in ";".
std::vector<std::string> FileNameParameterLines(const std::string& attribute, const std::string& text,
                                                int charConvType);

// An address entry as one reading sees it. The tokens: words (atoms, dots
// and other letters, a Shift_JIS pair one character), quoted strings (those
// that touch as one) and comments (nested) that close, the specials < > @ , ; : [ ] and runs of
// blanks (a blank, a TAB or any other control character). A quote or
// parenthesis that never closes is an ordinary letter of its word, so that
// it swallows no separator and no address. Linear in the entry's length.
struct AddressToken {
  enum Kind : uint8_t { kWord, kQuoted, kComment, kSpecial, kBlank };
  Kind kind;
  uint32_t begin, end;  // [begin, end) of the entry (a host text is far shorter)
};
std::vector<AddressToken> TokenizeAddress(const std::string& entry, int charConvType);

// One mailbox as it will be written: the display name (a phrase, quoted
// where it needs, with the comments typed in it), the address (no blanks,
// no brackets) and the comments after it, with what the user left open
// closed.
struct AddressMailbox {
  std::string name, address, comment;
  bool brackets = false;  // the address goes in angle brackets
  bool repaired = false;  // a partner, quotes or a bracket were added or dropped
};

// An item of an address list: a mailbox, the display name of a group (its
// members follow, up to the ";" that closes it), an empty piece, or one
// refused with the reason (empty: none but the item itself).
struct AddressItem {
  enum Kind : uint8_t { kMailbox, kGroup, kEmpty, kRefused };
  Kind kind;
  size_t piece;            // where its piece begins, after the separator before it
  size_t begin, end;       // the item as typed, trimmed: [begin, end) of the entry
  bool member = false;     // of a group
  AddressMailbox mailbox;  // kMailbox; kGroup: the name only
  std::string reason;      // kRefused
};

// The address list of an entry: items at "," and ";" (the caller splits
// lines), a group's name before its ":", "mailto:" before an address
// dropped. The address in angle brackets is the mailbox and what stands
// before it the name; without brackets the one word with "@" is the
// address, the words before it the name, and what follows it its comment.
// Two addresses in one item, or text after the brackets that is no comment,
// are refused. The address is not judged further (the cleaner does that).
std::vector<AddressItem> ParseAddressList(const std::string& entry, int charConvType);
// The same items handed to `visit` one at a time, as they are read, until it
// answers false: a long list need not be held whole.
void ReadAddressList(const std::string& entry, int charConvType,
                     const std::function<bool(AddressItem&)>& visit);

// The reason given with an item of two addresses, or of text after one.
extern const char kTwoAddresses[];

// The one writer of a mailbox: for the answer and the kept lists as the
// user typed it (8-bit letters as they are); for the header (`header`) with
// names and comments that need it as encoded words, the first within `used`
// on its line and each leaving room for `tail` characters after it.
std::string WriteMailbox(const AddressMailbox& mailbox, int charConvType, bool header = false,
                         size_t used = 0, size_t tail = 0);

// An address list as it goes into a header field after `used` characters:
// each mailbox and group name through the writer, the separators and the
// blanks before each item as typed (a ";" outside a group as ","); refused
// items and the names of groups inside groups are left out, and a group
// left open is closed.
std::string WriteAddressList(const std::string& entry, int charConvType, size_t used, size_t tail = 0);

// The first mailbox of an entry; false when it has none.
bool FirstMailbox(const std::string& entry, int charConvType, AddressMailbox& mailbox);

// The first mailbox of a text as the writer puts it: its name, its address
// part (in angle brackets when it goes in them) and its comment; all empty
// when the text names none.
void SplitAddress(const std::string& text, std::string& name, std::string& address, std::string& comment,
                  int charConvType = 0);

// The bare address of the first mailbox of a text, as MAIL FROM and RCPT TO
// carry it; empty when the text names none.
std::string StripAngles(const std::string& text, int charConvType = 0);

// A display name or the comment of an address as it goes on the line:
// unchanged when it is ASCII; otherwise its words, with the quotes and
// escapes of quoted strings taken off, become encoded words, and a comment
// that needs encoding gets encoded words inside its parentheses. Parts that
// are ASCII stay as typed.
// `tail` as for EncodeHeaderText.
std::string EncodeDisplayText(const std::string& text, int charConvType, size_t used = 0, size_t tail = 0);

// Whether a header of that name holds addresses (Reply-To, Sender,
// Resent-To and the like); any case.
bool IsAddressField(const std::string& name);
