/*
 * Implements component ownership and the line list. A component adds itself to its owner's list
 * when it is built. When it is destroyed, it deletes its children and then leaves its owner's
 * list. TStrings keeps its lines in a vector and splits name=value lines at the first "=". Text
 * and SetText convert the lines to and from CR LF text.
 */
#include "Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->owned_.push_back(this);
}

TComponent::~TComponent() {
  // Children are freed newest first; each one leaves our list as it goes.
  while (!owned_.empty()) delete owned_.back();
  // This runs after the children are gone. Leaving the owner's list keeps the owner from deleting
  // this component a second time later.
  if (owner_) {
    auto& siblings = owner_->owned_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// Only A to Z are folded, by adding 32. Bytes above 127 are compared as they are, so accented ANSI
// letters stay case-sensitive.
static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameTextAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

int TStrings::Add(const std::string& line) {
  lines_.push_back(line);
  return Count() - 1;
}

void TStrings::AddStrings(const TStrings& other) {
  lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
}

void TStrings::Insert(int index, const std::string& line) {
  // An index equal to Count() is allowed and appends: with 3 lines, Insert(3, s) adds a fourth.
  if (index < 0 || index > Count()) throw EListError("List index out of bounds");
  lines_.insert(lines_.begin() + index, line);
}

void TStrings::Delete(int index) {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds");
  lines_.erase(lines_.begin() + index);
}

int TStrings::IndexOf(const std::string& line) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextAscii(lines_[static_cast<size_t>(i)], line)) return i;
  return -1;
}

std::string TStrings::Names(int index) const {
  const std::string& line = (*this)[index];
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int index) const {
  const std::string& line = (*this)[index];
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int TStrings::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = lines_[static_cast<size_t>(i)];
    // Lines without "=" are skipped, so an empty name matches only lines that start with "=".
    size_t eq = line.find('=');
    if (eq != std::string::npos && SameTextAscii(line.substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStrings::Values(const std::string& name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

std::string TStrings::Text() const {
  std::string text;
  size_t size = 0;
  // Each line adds 2 bytes for CR LF, so one reservation covers the whole result.
  for (const auto& line : lines_) size += line.size() + 2;
  text.reserve(size);
  for (const auto& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(const std::string& text) {
  lines_.clear();
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.push_back(text.substr(start, i - start));
      // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "", "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Only text after the last break makes a line, so "a\n" gives one line and "" gives none.
  if (start < text.size()) lines_.push_back(text.substr(start));
}
