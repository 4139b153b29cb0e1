/*
 * Implements the shared property check. A failing property is first looked up in a set of
 * tolerated names, read once from the environment as a comma list with spaces ignored; otherwise
 * its name and evidence go to stderr and the process aborts.
 */
#include "Fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

std::set<std::string> LoadTolerated() {
  std::set<std::string> names;
  const char* list = std::getenv("QUORIX_FUZZ_TOLERATE");
  std::string name;
  for (const char* p = list ? list : "";; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!name.empty()) names.insert(name);
      name.clear();
      if (*p == '\0') break;
    } else if (*p != ' ') {
      name += *p;
    }
  }
  return names;
}

}  // namespace

void Expect(bool ok, const char* property, const std::string& evidence) {
  if (ok) return;
  static const std::set<std::string> tolerated = LoadTolerated();
  if (tolerated.count(property)) return;
  std::fprintf(stderr, "\n*** property broken: %s\n%s\n", property, evidence.c_str());
  std::abort();
}

std::string Visible(const std::string& bytes, size_t limit) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // The backslash is hex-escaped too, so a literal backslash can never be mistaken for the start
    // of a \xNN escape in the report.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}
