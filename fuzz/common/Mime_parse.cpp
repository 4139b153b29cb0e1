/*
 * Reads a stored message, given as lines without CR LF, into a tree of MimeEntity values.
 * ParseEntity collects the header fields and joins folded lines, reads Content-Type into a type
 * and parameters, and for a multipart type calls itself on each span between boundary delimiters.
 * DecodedLines then undoes the transfer encoding of a leaf's body lines with the quoted-printable
 * and base64 decoders, and Unflow joins format=flowed soft breaks. Join and SplitCRLF turn line
 * lists into CR LF text and back.
 */
#include "Mime_parse.h"

#include "Mail_decode.h"

namespace {

// Only space and tab are blanks here; other control bytes stay. An all-blank string gives an empty
// one.
std::string TrimBlanks(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// "--boundary" or "--boundary--", with blanks allowed after it.
int DelimiterKind(const std::string& line, const std::string& boundary) {
  // 0 for no delimiter, 1 for an opening one, 2 for the closing one; with boundary "b", "--b  "
  // gives 1, "--b--" gives 2 and "--bx" gives 0.
  const std::string open = "--" + boundary;
  if (line.compare(0, open.size(), open) != 0) return 0;
  std::string rest = line.substr(open.size());
  if (rest.compare(0, 2, "--") == 0) return TrimBlanks(rest.substr(2)).empty() ? 2 : 0;
  return TrimBlanks(rest).empty() ? 1 : 0;
}

}  // namespace

std::string MimeEntity::Field(const std::string& name) const {
  // ParseEntity stores names in lower case, so a mixed-case name never matches; with duplicate
  // fields the first one wins.
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return std::string();
}

bool MimeEntity::Has(const std::string& name) const {
  for (const auto& f : fields)
    if (f.first == name) return true;
  return false;
}

std::string MimeEntity::Encoding() const {
  // " Base64 " becomes "base64", so callers compare against lower-case names only.
  const std::string e = Lower(TrimBlanks(Field("content-transfer-encoding")));
  return e.empty() ? "7bit" : e;
}

void ParseContentType(const std::string& value, std::string& type,
                      std::map<std::string, std::string>& params) {
  std::vector<std::string> pieces;
  std::string piece;
  bool quoted = false;
  for (char c : value) {
    // The quote stays in the piece and only switches quoting, so a ';' inside quotes does not
    // split; an unbalanced quote keeps the rest of the value in one piece.
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(piece);
  // pieces always has at least one entry after the push above, so an empty value gives an empty
  // type rather than a fault.
  type = Lower(TrimBlanks(pieces[0]));
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::string p = TrimBlanks(pieces[i]);
    const size_t eq = p.find('=');
    // A parameter without '=' is skipped; a repeated name keeps its last value.
    if (eq == std::string::npos) continue;
    std::string v = TrimBlanks(p.substr(eq + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    params[Lower(TrimBlanks(p.substr(0, eq)))] = v;
  }
}

bool ParseEntity(const std::vector<std::string>& lines, size_t begin, size_t end, MimeEntity& entity,
                 std::string& why, int depth) {
  if (depth > 8) {
    why = "multiparts nested too deep";
    return false;
  }
  size_t i = begin;
  for (; i < end && !lines[i].empty(); ++i) {
    const std::string& line = lines[i];
    // Only a blank-led line after a field is a continuation; a blank-led first line falls through
    // to the colon check and fails.
    if ((line[0] == ' ' || line[0] == '\t') && !entity.fields.empty()) {
      entity.fields.back().second += line;  // folded: the CR LF goes, the blank stays
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      why = "header line without a field name: " + line.substr(0, 80);
      return false;
    }
    entity.fields.emplace_back(Lower(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1)));
  }
  // Running out of lines before an empty line means the header never ended, even for an entity
  // with no body.
  if (i == end) {
    why = "header without its empty line";
    return false;
  }
  // Steps over the empty line so that the body starts after it.
  ++i;
  if (entity.Has("content-type")) ParseContentType(entity.Field("content-type"), entity.type, entity.params);
  if (entity.type.compare(0, 10, "multipart/") != 0) {
    entity.lines.assign(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(end));
    return true;
  }
  // A missing boundary parameter reads as empty through operator[] and fails below.
  const std::string boundary = entity.params["boundary"];
  if (boundary.empty()) {
    why = "multipart without boundary";
    return false;
  }
  long partStart = -1;
  // Lines before the first delimiter form the preamble and are skipped while partStart is -1; each
  // later delimiter closes the part that began after the previous one. With lines "--b", "A: 1",
  // "", "x", "--b--" one part spans indices 1 to 4.
  for (; i < end; ++i) {
    const int kind = DelimiterKind(lines[i], boundary);
    if (kind == 0) continue;
    if (partStart >= 0) {
      entity.parts.emplace_back();
      if (!ParseEntity(lines, static_cast<size_t>(partStart), i, entity.parts.back(), why, depth + 1))
        return false;
    }
    // Lines after the closing delimiter are never read; the comma expression sets why and yields
    // false when no part came before it.
    if (kind == 2) return !entity.parts.empty() || (why = "multipart without parts", false);
    partStart = static_cast<long>(i) + 1;
  }
  why = "multipart without its closing delimiter";
  return false;
}

bool DecodedLines(const MimeEntity& entity, std::vector<std::string>& lines, std::string& why) {
  const std::string e = entity.Encoding();
  if (e == "7bit" || e == "8bit" || e == "binary") {
    lines = entity.lines;
    return true;
  }
  if (e == "quoted-printable") {
    std::string bytes;
    if (!QPDecodeLines(entity.lines, bytes, why)) return false;
    // The decoder joins lines with CR LF, so splitting at CR LF gives the lines back.
    lines = SplitCRLF(bytes);
    return true;
  }
  if (e == "base64") {
    std::string bytes;
    // Lines are joined with no separator because the strict decoder accepts no line breaks; the
    // bytes come back as one element, not split at CR LF.
    if (!Base64DecodeStrict(Join(entity.lines, ""), bytes)) {
      why = "broken base64";
      return false;
    }
    lines = {bytes};
    return true;
  }
  why = "unknown transfer encoding " + e;
  return false;
}

std::vector<std::string> Unflow(const std::vector<std::string>& lines, bool unstuff, bool delsp) {
  std::vector<std::string> out;
  bool joining = false;
  for (std::string line : lines) {
    if (unstuff && !line.empty() && line[0] == ' ') line.erase(0, 1);
    if (joining)
      out.back() += line;
    else
      out.push_back(line);
    // A trailing blank marks a soft break, except on the signature line "-- "; after unstuffing, a
    // line " " becomes empty and ends the joining. With delsp, "ab " then "cd" gives "abcd",
    // without it "ab cd".
    joining = !line.empty() && line.back() == ' ' && line != "-- ";
    if (joining && delsp) out.back().pop_back();
  }
  return out;
}

std::string Join(const std::vector<std::string>& lines, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? separator : std::string()) + lines[i];
  return out;
}

// The result always has at least one entry: "" gives {""}, and "a\r\n" gives {"a", ""}.
std::vector<std::string> SplitCRLF(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    const size_t at = text.find("\r\n", pos);
    if (at == std::string::npos) {
      out.push_back(text.substr(pos));
      return out;
    }
    out.push_back(text.substr(pos, at - pos));
    pos = at + 2;
  }
}
