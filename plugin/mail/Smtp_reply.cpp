#include "Smtp_reply.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

SmtpReplyLine ParseReplyLine(const std::string& line) {
  SmtpReplyLine r;
  if (line.size() < 3 || line[0] < '1' || line[0] > '5' || !IsDigit(line[1]) || !IsDigit(line[2])) return r;
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return r;
  r.valid = true;
  r.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  r.more = line.size() > 3 && line[3] == '-';
  return r;
}

void SmtpReplyReader::Feed(const char* data, size_t size) {
  // Taken bytes go only once they are the larger part: no move per line.
  if (start_ > 0 && start_ >= buffer_.size() - start_) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(data, size);
}

SmtpReplyReader::Read SmtpReplyReader::Next(std::string& line) {
  if (overlong_) return kNothing;
  // Searched by length: a zero byte from the server must not hide the rest.
  const size_t end = buffer_.find('\n', start_);
  if (end == std::string::npos) {
    // One byte more for a CR whose LF is still on its way.
    if (buffer_.size() - start_ > kMaxLine + 1) overlong_ = true;
    return kNothing;
  }
  size_t length = end - start_;
  if (length > 0 && buffer_[end - 1] == '\r') --length;
  if (length > kMaxLine) {
    overlong_ = true;
    return kNothing;
  }
  line.assign(buffer_, start_, length);
  start_ = end + 1;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }

  if (replyEnded_) {
    reply_.lines.clear();
    replyEnded_ = false;
  }
  reply_.lines.push_back(line);
  const SmtpReplyLine parsed = ParseReplyLine(line);
  // A line that is no reply line cannot continue one: it ends the reply.
  if (parsed.valid && parsed.more) return kLine;
  reply_.valid = parsed.valid;
  reply_.code = parsed.code;
  replyEnded_ = true;
  return kReplyEnd;
}

void SmtpReplyReader::Clear() {
  buffer_.clear();
  start_ = 0;
  reply_ = SmtpReply();
  replyEnded_ = false;
  overlong_ = false;
}
