// Core classes of the small class library: objects, exceptions, components
// with owners, and the line list every part of the plug-in works with.
// Portable: no system headers.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

using AnsiString = std::string;  // 8-bit text in the Windows ANSI code page

class TObject {
 public:
  virtual ~TObject() = default;
};

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

class EConvertError : public Exception {
  using Exception::Exception;
};
class EListError : public Exception {
  using Exception::Exception;
};

// A component frees the components it owns when it is freed; a component
// freed on its own leaves its owner's list.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }

 private:
  TComponent* owner_;
  std::vector<TComponent*> owned_;
};

// Ordered text lines. Name=value lookup: the name is the text before the
// first "=", compared without regard to ASCII case; the first line wins.
class TStrings : public TObject {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](int index) const { return lines_.at(static_cast<size_t>(index)); }
  std::string& operator[](int index) { return lines_.at(static_cast<size_t>(index)); }
  const std::string& Strings(int index) const { return (*this)[index]; }

  int Add(const std::string& line);
  void AddStrings(const TStrings& other);
  void Insert(int index, const std::string& line);
  void Delete(int index);
  void Clear() { lines_.clear(); }
  void Assign(const TStrings& other) { lines_ = other.lines_; }
  int IndexOf(const std::string& line) const;  // case-insensitive, as the class library does

  int IndexOfName(const std::string& name) const;
  std::string Names(int index) const;
  std::string Values(const std::string& name) const;
  std::string ValueFromIndex(int index) const;

  // Every line followed by CR LF.
  std::string Text() const;
  // Replaces the lines with the text split at CR, LF or CR LF; a final
  // line break adds no empty line.
  void SetText(const std::string& text);

  std::vector<std::string>::const_iterator begin() const { return lines_.begin(); }
  std::vector<std::string>::const_iterator end() const { return lines_.end(); }

 private:
  std::vector<std::string> lines_;
};

class TStringList : public TStrings {};

bool SameTextAscii(const std::string& a, const std::string& b);
