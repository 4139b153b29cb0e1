// A small MIME reader for what the fuzz targets send: header fields with
// folding, Content-Type parameters, multipart bodies split at their
// delimiters, and the body bytes under their transfer encoding.
#pragma once

#include <map>
#include <string>
#include <vector>

struct MimeEntity {
  std::vector<std::pair<std::string, std::string>> fields;  // lower-case name, unfolded value
  std::vector<std::string> lines;                           // body lines without CR LF
  std::string type = "text/plain";                          // lower case
  std::map<std::string, std::string> params;                // lower-case names, unquoted values
  std::vector<MimeEntity> parts;

  // The first field of that name (lower case), or empty.
  std::string Field(const std::string& name) const;
  bool Has(const std::string& name) const;
  // Content-Transfer-Encoding in lower case; 7bit when there is none.
  std::string Encoding() const;
};

// Parses lines [begin, end) as one entity. False with a reason when a header
// does not end, a field has no colon, or a multipart lacks a delimiter.
bool ParseEntity(const std::vector<std::string>& lines, size_t begin, size_t end, MimeEntity& entity,
                 std::string& why, int depth = 0);

// Splits "type/subtype; a=b; c=\"d\"" into the type and its parameters.
void ParseContentType(const std::string& value, std::string& type,
                      std::map<std::string, std::string>& params);

// The body's lines after its transfer encoding: 7bit, 8bit, binary and
// quoted-printable give lines, base64 gives one run of bytes. False with a
// reason when the encoding is broken or unknown.
bool DecodedLines(const MimeEntity& entity, std::vector<std::string>& lines, std::string& why);

// Lines of a format=flowed text joined at their soft breaks (a trailing
// blank); with unstuff, a leading blank is taken off first, as readers do;
// with delsp (DelSp=yes) the soft break's blank is taken off too.
std::vector<std::string> Unflow(const std::vector<std::string>& lines, bool unstuff, bool delsp = false);

std::string Join(const std::vector<std::string>& lines, const std::string& separator);
std::vector<std::string> SplitCRLF(const std::string& text);
