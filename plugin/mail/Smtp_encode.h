// Text encoders of the outgoing mail: quoted-printable (Smtp_encode_qp),
// Shift_JIS to ISO-2022-JP (_jis), the body line cutters (_cut), charsets
// (_charset), RFC 2047 header words (_header), RFC 2231 parameters (_param)
// and addresses with their names (_address); base64 and the RFC 822 date
// come from Smtp_codec. Portable.
#pragma once

#include <cstdint>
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

// Where a quoted string or a comment of an address text stands: [begin, end).
struct TextSpan {
  size_t begin, end;
};

// The quoted strings and comments of an address text, as RFC 5322 reads a
// mailbox: in order, a comment with the comments nested in it, two of a
// kind that touch as one. One left open is none: its opening byte counts as
// an ordinary one, so that a forgotten quote or parenthesis swallows no
// separator and no address. Whatever stands inside them ("<", ">", "@",
// ",", ";") is the name's or the comment's, never the address's.
std::vector<TextSpan> QuotedAndCommentSpans(const std::string& text, int charConvType);

// The text with each byte of those replaced by `fill`: what stays are the
// delimiters that count.
std::string BlankedOut(const std::string& text, const std::vector<TextSpan>& spans, char fill);

// Whether any of the `bytes` stands in the text at or after `from`.
bool HasAnyOf(const std::string& text, const char* bytes, size_t from = 0);

// A piece of an address list, [begin, end) of the value: a mailbox, or the
// display name of a group, whose ":" follows it.
struct AddressListPiece {
  size_t begin, end;
  bool group;
};

// The pieces of an address list: split at the "," and ";" outside quoted
// strings and comments (";" ends a group's member as "," does), and a name
// followed by ":" before any "@" or "<" opens a group. Every piece between
// two separators, empty ones too, with its blanks.
std::vector<AddressListPiece> AddressListPieces(const std::string& value, int charConvType);

// The mailboxes of an address list, each as typed.
std::vector<std::string> SplitAddressList(const std::string& value, int charConvType);

// Where the angle brackets of a mailbox text stand, given the text with its
// quoted strings and comments blanked out: the first "<" and the first ">"
// after it; npos for none.
void FindAngleAddress(const std::string& outside, size_t& open, size_t& close);

// The text with the blanks taken out that stand only around the pieces of
// its address in angle brackets (inside the brackets, at their ends and
// beside "@" and ".").
std::string WithTightAngleAddress(const std::string& text, int charConvType);

// Name, address part (angle brackets kept) and comment of a mailbox text.
// Without angle brackets, a comment in parentheses may follow the address.
void SplitAddress(const std::string& text, std::string& name, std::string& address, std::string& comment,
                  int charConvType = 0);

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

// The bare address of a mailbox text, as MAIL FROM and RCPT TO carry it:
// the address part of SplitAddress without its brackets (from the last "<"
// before its ">") and without the blanks around its pieces. Empty when the
// text names none.
std::string StripAngles(const std::string& text, int charConvType = 0);
