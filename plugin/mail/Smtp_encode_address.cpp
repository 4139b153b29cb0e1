// Address texts: the name, address and comment of one, and its bare address.
#include "Smtp_encode.h"

void SplitAddress(const std::string& text, std::string& name, std::string& address, std::string& comment) {
  std::string work = Trim(text);
  name.clear();
  comment.clear();
  address = work;
  if (work.empty()) return;
  size_t lt = work.find('<');
  if (lt != std::string::npos && lt > 0) {
    name = Trim(work.substr(0, lt));
    work.erase(0, lt);
  }
  size_t gt = work.find('>');
  if (gt != std::string::npos && work.size() > gt + 1) {
    comment = Trim(work.substr(gt + 1));
    work.erase(gt + 1);
  }
  address = work;
}

std::string StripAngles(const std::string& text) {
  size_t lt = text.find('<');
  if (lt == std::string::npos) return text;
  size_t gt = text.find('>');
  if (gt == std::string::npos) return text.substr(lt + 1);
  if (gt <= lt + 1) return std::string();
  return text.substr(lt + 1, gt - lt - 1);
}
