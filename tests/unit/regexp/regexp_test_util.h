// Helpers shared by the regular-expression tests: byte code written out as numbers,
// 32-byte sets built from their members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Plugin_regexp.h"

using Bytes = std::vector<int>;

// The 33 bytes of a CodeSet instruction holding `members` (complemented when asked).
inline Bytes SetOf(const std::string& members, bool complement = false) {
  Bytes set(32, 0);
  for (unsigned char c : members) set[c >> 3] |= 1 << (c & 7);
  if (complement)
    for (int& b : set) b = ~b & 0xFF;
  set.insert(set.begin(), CodeSet);
  return set;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes CodeOf(const clsMRE_PatternBuffer& buffer) {
  return Bytes(buffer.Code, buffer.Code + buffer.UsedSize);
}

inline const char kAddressPattern[] = "<*[^ \"()<>,@]+@[^ \"()<>,\\.]+\\.[^ \"()<>,]+>*";
