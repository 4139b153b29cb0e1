// A small reader of RFC 5322 address lists (section 3.4 with the obsolete
// phrase of 4.1: "." among the words), written apart from the plug-in's
// own reading so that the fuzz targets judge it by another one: a reader
// that takes only the standard's grammar and fails on anything else.
// Bytes above 127 count as letters of atoms, quoted strings and comments
// (as RFC 6532 reads them), so that the answer form can be read too.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace rfc5322 {

struct Mailbox {
  std::string name;     // the phrase as a reader shows it: quotes and escapes off, words joined by a blank
  std::string address;  // local-part "@" domain as it stands
};

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}

  // The mailboxes of the whole text as an address list (groups give their
  // members); false when it is none.
  bool AddressList(std::vector<Mailbox>& out) {
    for (;;) {
      Cfws();
      if (At(',')) {  // an empty element, as the obsolete syntax allows
        ++i_;
        continue;
      }
      if (i_ == s_.size()) return true;
      if (!Address(out)) return false;
      Cfws();
      if (i_ == s_.size()) return true;
      if (!At(',')) return false;
      ++i_;
    }
  }

 private:
  static bool Atext(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || (c && std::strchr("!#$%&'*+-/=?^_`{|}~", c));
  }
  bool At(char c) const { return i_ < s_.size() && s_[i_] == c; }

  void Cfws() {
    for (;;) {
      while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
      if (!At('(')) return;
      if (!Comment()) return;
    }
  }
  bool Comment() {
    const size_t start = i_;
    int depth = 0;
    for (; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '\\') {
        ++i_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        ++i_;
        return true;
      }
    }
    i_ = start;
    return false;
  }
  bool Atom(std::string& out) {
    const size_t start = i_;
    while (i_ < s_.size() && Atext(s_[i_])) ++i_;
    out.append(s_, start, i_ - start);
    return i_ > start;
  }
  bool Quoted(std::string& shown, std::string* typed) {
    if (!At('"')) return false;
    const size_t start = i_++;
    for (; i_ < s_.size(); ++i_) {
      const char c = s_[i_];
      if (c == '\\' && i_ + 1 < s_.size()) {
        shown += s_[++i_];
      } else if (c == '"') {
        ++i_;
        if (typed) typed->append(s_, start, i_ - start);
        return true;
      } else if (c != '\r' && c != '\n') {
        shown += c;
      }
    }
    i_ = start;
    return false;
  }
  // dot-atom or quoted-string, "@", dot-atom or domain-literal.
  bool AddrSpec(std::string& address) {
    std::string local, shown;
    if (At('"')) {
      if (!Quoted(shown, &local)) return false;
    } else if (!DotAtom(local)) {
      return false;
    }
    if (!At('@')) return false;
    ++i_;
    std::string domain;
    if (At('[')) {
      const size_t end = s_.find(']', i_);
      if (end == std::string::npos || s_.find_first_of("[\\", i_ + 1) < end) return false;
      domain = s_.substr(i_, end + 1 - i_);
      i_ = end + 1;
    } else if (!DotAtom(domain)) {
      return false;
    }
    address = local + "@" + domain;
    return true;
  }
  bool DotAtom(std::string& out) {
    if (!Atom(out)) return false;
    while (At('.')) {
      out += '.';
      ++i_;
      if (!Atom(out)) return false;
    }
    return true;
  }
  // 1*(word / "."), the words' blanks and comments as one blank.
  bool Phrase(std::string& name) {
    bool any = false;
    for (;;) {
      Cfws();
      std::string word;
      if (At('.')) {
        ++i_;
        word = ".";
      } else if (!Quoted(word, nullptr) && !Atom(word)) {
        return any;
      }
      if (any && word != "." && !name.empty() && name.back() != '.') name += ' ';
      name += word;
      any = true;
    }
  }
  bool AngleAddr(std::string& address) {
    Cfws();
    if (!At('<')) return false;
    ++i_;
    if (!AddrSpec(address) || !At('>')) return false;
    ++i_;
    return true;
  }
  bool Mailbox1(std::vector<Mailbox>& out) {
    const size_t start = i_;
    Mailbox m;
    Cfws();
    if (AddrSpec(m.address)) {
      const size_t after = i_;
      Cfws();
      if (i_ == s_.size() || At(',') || At(';')) {
        out.push_back(m);
        return true;
      }
      i_ = after;
    }
    i_ = start;
    m = Mailbox();
    Phrase(m.name);
    if (!AngleAddr(m.address)) return false;
    out.push_back(m);
    return true;
  }
  bool Address(std::vector<Mailbox>& out) {
    const size_t start = i_;
    std::string name;
    if (Phrase(name)) {
      Cfws();
      if (At(':')) {
        ++i_;
        for (;;) {
          Cfws();
          if (At(';')) {
            ++i_;
            return true;
          }
          if (At(',')) {
            ++i_;
            continue;
          }
          if (!Mailbox1(out)) return false;
          Cfws();
          if (At(','))
            ++i_;
          else if (!At(';'))
            return false;
        }
      }
    }
    i_ = start;
    return Mailbox1(out);
  }

  const std::string& s_;
  size_t i_ = 0;
};

// The mailboxes of an address list; false when the text is none.
inline bool ReadAddressList(const std::string& text, std::vector<Mailbox>& out) {
  out.clear();
  return Reader(text).AddressList(out);
}

}  // namespace rfc5322
