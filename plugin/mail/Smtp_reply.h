// Reading SMTP replies (RFC 5321 4.2): the received bytes split into lines
// and the lines of one reply gathered until its last line. Portable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A reply line is three digits, the first 1 to 5, then a blank, "-" (more
// lines follow) or the line's end.
struct SmtpReplyLine {
  bool valid = false;
  int code = 0;  // 0 when not valid
  bool more = false;
};
SmtpReplyLine ParseReplyLine(const std::string& line);

// Every line of one reply; code and validity are those of its last line.
struct SmtpReply {
  std::vector<std::string> lines;
  bool valid = false;
  int code = 0;
};

class SmtpReplyReader {
 public:
  // Longest reply line taken; a longer one, ended or not, makes Overlong().
  static constexpr size_t kMaxLine = 4093;

  enum Read { kNothing, kLine, kReplyEnd };

  // Adds bytes as they came from the server.
  void Feed(const char* data, size_t size);
  // Takes the next ended line (LF, or CR LF, removed): kLine when the reply
  // goes on, kReplyEnd when the line ended it (Reply() then holds the whole
  // reply until the next call), kNothing when no line has ended yet.
  Read Next(std::string& line);
  const SmtpReply& Reply() const { return reply_; }
  // A line past kMaxLine: the stream can no longer be read as replies.
  bool Overlong() const { return overlong_; }
  // The bytes of a line that has not ended yet.
  std::string Unfinished() const { return buffer_.substr(start_); }
  void Clear();

 private:
  std::string buffer_;
  size_t start_ = 0;  // bytes before it have been taken
  SmtpReply reply_;
  bool replyEnded_ = false;
  bool overlong_ = false;
};
