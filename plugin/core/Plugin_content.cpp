// The body, header and footer functions: the six text lists of the
// message, set or extended from the parameter or from a text file.
#include "Plugin_functions.h"
#include "Plugin_globals.h"
#include "SysUtils.h"

namespace {

// No line, or one empty line; blanks count as text.
bool IsEmptyParameter(const TStrings& params) {
  // For example, {} and {""} are empty, but {" "} and {"", ""} are not.
  return params.Empty() || (params.Count() == 1 && params[0].empty());
}

// True at the first byte above 127, such as 0xE9; false for pure ASCII and for no lines.
bool HasHighByte(const TStrings& lines) {
  for (const auto& line : lines)
    for (char c : line)
      if (static_cast<unsigned char>(c) > 127) return true;
  return false;
}

// The shared constants leave method blank; Named fills it for each function.
struct TextTarget {
  const char* method;
  const char* cleared;     // Assign with an empty parameter
  const char* assigned;    // Assign
  const char* appendName;  // the function's name in the Append failure
  const char* appended;    // Append
};

// highChars is the caller's finding about the parameter. flag is null for the HTML lists, which
// keep no 8-bit flag.
void AssignText(clsPluginFunctions& f, const TextTarget& t, clsPluginFunctions::Member which, bool* flag,
                const TStrings& params, TStrings& answer, bool highChars) {
  MethodTrace trace(t.method, answer);
  answer.Clear();
  // t.method must already hold a name beginning with "Do" (set by Named), because the pointer
  // skips its first two characters.
  if (f.Lacks(which, t.method + 2, answer)) return;  // the method's name without "Do"
  TStrings& list = *f.List(which);
  // An empty parameter clears both the list and its flag.
  if (IsEmptyParameter(params)) {
    list.Clear();
    if (flag) *flag = false;
    answer.Add(t.cleared);
    return;
  }
  // Assign replaces the list and sets the flag to the caller's value, so an earlier true is
  // dropped.
  list.Assign(params);
  if (flag) *flag = highChars;
  answer.Add(t.assigned);
  answer.AddStrings(list);
}

void AppendText(clsPluginFunctions& f, const TextTarget& t, clsPluginFunctions::Member which, bool* flag,
                const TStrings& params, TStrings& answer, bool highChars) {
  MethodTrace trace(t.method, answer);
  answer.Clear();
  if (f.Lacks(which, t.method + 2, answer)) return;  // the method's name without "Do"
  TStrings& list = *f.List(which);
  // An empty Append changes neither the list nor the flag.
  if (IsEmptyParameter(params)) {
    answer.Add(std::string("ERROR: ") + t.appendName + ": Nothing to Append");
    return;
  }
  list.AddStrings(params);
  // The flag can only rise here and stays true until an Assign or a clear.
  if (flag) *flag = *flag || highChars;
  answer.Add(t.appended);
  // The answer echoes only the appended lines, not the whole list.
  answer.AddStrings(params);
}

// Lines of a text file as they are on disk: CR LF, CR or LF end a line, a
// NUL ends the text.
bool LoadTextFile(const std::string& path, TStrings& lines) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  // For example, "ab\0cd" keeps only "ab".
  size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  lines.SetText(bytes);
  return true;
}

struct FileTarget {
  const char* method;
  const char* name;     // the function's name in failures
  const char* cleared;  // Assign with an empty path
  const char* done;     // success, followed by the path
};

void LoadFile(clsPluginFunctions& f, const FileTarget& t, bool append, clsPluginFunctions::Member which,
              bool* flag, const TStrings& params, TStrings& answer) {
  MethodTrace trace(t.method, answer);
  answer.Clear();
  if (f.Lacks(which, t.name, answer)) return;
  TStrings& list = *f.List(which);
  // Only the first parameter is used, trimmed, so " C:\a.txt " becomes "C:\a.txt".
  const std::string path = Trim(params.Empty() ? std::string() : params[0]);
  if (path.empty()) {
    if (append) {
      answer.Add(std::string("ERROR: ") + t.name + ": No file to append.");
    } else {
      list.Clear();
      if (flag) *flag = false;
      answer.Add(t.cleared);
    }
    return;
  }
  if (!FileExists(path)) {
    answer.Add(std::string("ERROR: ") + t.name + ": File does not exist: " + path);
    return;
  }
  TStringList loaded;
  if (!LoadTextFile(path, loaded)) {
    answer.Add(std::string("ERROR: ") + t.name + ": Could not read file: " + path);
    return;
  }
  // Assign resets the flag and then scans the file. Append scans only when the flag is still
  // false, because a true flag cannot fall.
  if (flag) {
    if (!append) *flag = false;
    if (!*flag) *flag = HasHighByte(loaded);
  }
  // The list is cleared only after the file was read, so a failed Assign keeps the old text.
  if (!append) list.Clear();
  list.AddStrings(loaded);
  answer.Add(t.done + path);
}

const TextTarget kBodyTexts{"", "Body Cleared.", "Body Assigned:", "BodyAppend", "Appended to Body:"};
const TextTarget kHTMLBodyTexts{"", "HTML Body Cleared.", "HTML Body Assigned:", "HTMLBodyAppend",
                                "Appended to HTML Body:"};
const TextTarget kHeaderTexts{"", "Header Cleared.", "Header Assigned:", "HeaderAppend",
                              "Appended to Header:"};
const TextTarget kHTMLHeaderTexts{"", "HTML Header Cleared.", "HTML Header Assigned:", "HTMLHeaderAppend",
                                  "Appended to HTML Header:"};
const TextTarget kFooterTexts{"", "Footer Cleared.", "Footer Assigned:", "FooterAppend",
                              "Appended to Footer:"};
const TextTarget kHTMLFooterTexts{"", "HTML Footer Cleared.", "HTML Footer Assigned:", "HTMLFooterAppend",
                                  "Appended to HTMLFooter:"};

// Takes the constant by value, so each call changes only its own copy.
TextTarget Named(TextTarget t, const char* method) {
  t.method = method;
  return t;
}

}  // namespace

void clsPluginFunctions::DoBodyAssign(const TStrings& p, TStrings& a, bool high) {
  AssignText(*this, Named(kBodyTexts, "DoBodyAssign"), kBody, &Body8Bit, p, a, high);
}
void clsPluginFunctions::DoBodyAppend(const TStrings& p, TStrings& a, bool high) {
  AppendText(*this, Named(kBodyTexts, "DoBodyAppend"), kBody, &Body8Bit, p, a, high);
}
// The HTML lists have no 8-bit flag, so they pass nullptr and false.
void clsPluginFunctions::DoHTMLBodyAssign(const TStrings& p, TStrings& a) {
  AssignText(*this, Named(kHTMLBodyTexts, "DoHTMLBodyAssign"), kHTMLBody, nullptr, p, a, false);
}
void clsPluginFunctions::DoHTMLBodyAppend(const TStrings& p, TStrings& a) {
  AppendText(*this, Named(kHTMLBodyTexts, "DoHTMLBodyAppend"), kHTMLBody, nullptr, p, a, false);
}
void clsPluginFunctions::DoHeaderAssign(const TStrings& p, TStrings& a, bool high) {
  AssignText(*this, Named(kHeaderTexts, "DoHeaderAssign"), kHeader, &Header8Bit, p, a, high);
}
void clsPluginFunctions::DoHeaderAppend(const TStrings& p, TStrings& a, bool high) {
  AppendText(*this, Named(kHeaderTexts, "DoHeaderAppend"), kHeader, &Header8Bit, p, a, high);
}
void clsPluginFunctions::DoHTMLHeaderAssign(const TStrings& p, TStrings& a) {
  AssignText(*this, Named(kHTMLHeaderTexts, "DoHTMLHeaderAssign"), kHTMLHeader, nullptr, p, a, false);
}
void clsPluginFunctions::DoHTMLHeaderAppend(const TStrings& p, TStrings& a) {
  AppendText(*this, Named(kHTMLHeaderTexts, "DoHTMLHeaderAppend"), kHTMLHeader, nullptr, p, a, false);
}
void clsPluginFunctions::DoFooterAssign(const TStrings& p, TStrings& a, bool high) {
  AssignText(*this, Named(kFooterTexts, "DoFooterAssign"), kFooter, &Footer8Bit, p, a, high);
}
void clsPluginFunctions::DoFooterAppend(const TStrings& p, TStrings& a, bool high) {
  AppendText(*this, Named(kFooterTexts, "DoFooterAppend"), kFooter, &Footer8Bit, p, a, high);
}
void clsPluginFunctions::DoHTMLFooterAssign(const TStrings& p, TStrings& a) {
  AssignText(*this, Named(kHTMLFooterTexts, "DoHTMLFooterAssign"), kHTMLFooter, nullptr, p, a, false);
}
void clsPluginFunctions::DoHTMLFooterAppend(const TStrings& p, TStrings& a) {
  AppendText(*this, Named(kHTMLFooterTexts, "DoHTMLFooterAppend"), kHTMLFooter, nullptr, p, a, false);
}

void clsPluginFunctions::DoFileBodyAssign(const TStrings& p, TStrings& a) {
  // Failures name the function with t.name here, not with the method name cut after "Do".
  LoadFile(*this, {"DoFileBodyAssign", "FileBodyAssign", "Body Cleared.", "Body Assigned to Text File: "},
           false, kBody, &Body8Bit, p, a);
}
void clsPluginFunctions::DoFileBodyAppend(const TStrings& p, TStrings& a) {
  // The cleared text stays empty because the append path never uses it.
  LoadFile(*this, {"DoFileBodyAppend", "FileBodyAppend", "", "Text File Appended to Body: "}, true, kBody,
           &Body8Bit, p, a);
}
void clsPluginFunctions::DoHTMLFileBodyAssign(const TStrings& p, TStrings& a) {
  LoadFile(*this,
           {"DoHTMLFileBodyAssign", "HTMLFileBodyAssign", "HTML Body Cleared.",
            "HTML Body Assigned to Text File: "},
           false, kHTMLBody, nullptr, p, a);
}
void clsPluginFunctions::DoHTMLFileBodyAppend(const TStrings& p, TStrings& a) {
  LoadFile(*this, {"DoHTMLFileBodyAppend", "HTMLFileBodyAppend", "", "Text File Appended to HTML Body: "},
           true, kHTMLBody, nullptr, p, a);
}
