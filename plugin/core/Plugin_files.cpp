// The file functions: attachment and inline-image paths from the parameter
// or a file-open dialog, a picked file name, and the path of an open
// database asked from the host.
#include <cstring>

#include "Dialogs.h"
#include "FMExtern.h"
#include "Plugin_functions.h"
#include "Plugin_globals.h"
#include "SysUtils.h"

namespace {

// The labels one path function answers with: method names its trace, name prefixes each failure
// line, and first heads the list of stored paths.
struct PathTarget {
  const char* method;
  const char* name;   // the function's name in its answers
  const char* first;  // first answer line
};

// Each non-empty line, untrimmed, is stored when it names an existing file
// and refused in an answer line of its own otherwise.
void AddPaths(const PathTarget& t, TStrings& list, const TStrings& params, TStrings& answer) {
  // The heading goes in before any path is checked, so a call whose every path is refused still
  // answers it. Example for AttachAssign with lines "a.txt", "" and "b.txt", where only a.txt
  // exists: "Attachments set to:", "a.txt", "ERROR: AttachAssign: File does not Exist: b.txt"; the
  // empty line is skipped without a word.
  answer.Add(t.first);
  for (const auto& path : params) {
    if (path.empty()) continue;
    if (FileExists(path)) {
      list.Add(path);
      answer.Add(path);
    } else {
      answer.Add(std::string("ERROR: ") + t.name + ": File does not Exist: " + path);
    }
  }
}

void AssignPaths(clsPluginFunctions& f, const PathTarget& t, const char* cleared,
                 clsPluginFunctions::Member which, const TStrings& params, TStrings& answer) {
  MethodTrace trace(t.method, answer);
  answer.Clear();
  // When Lacks answers true it has already written the failure line, and the list is reached only
  // after it is known to exist.
  if (f.Lacks(which, t.name, answer)) return;
  TStrings& list = *f.List(which);
  // Assign empties the list before looking at the parameter, so the old entries are gone even when
  // every new path is refused.
  list.Clear();
  // No parameter lines at all means clear: the answer is just the cleared message.
  if (params.Empty()) {
    answer.Add(cleared);
    return;
  }
  AddPaths(t, list, params, answer);
}

void AppendPaths(clsPluginFunctions& f, const PathTarget& t, clsPluginFunctions::Member which,
                 const TStrings& params, TStrings& answer) {
  MethodTrace trace(t.method, answer);
  answer.Clear();
  if (f.Lacks(which, t.name, answer)) return;
  TStrings& list = *f.List(which);
  // Append keeps what the list holds, and an empty parameter is a failure rather than a clear.
  if (params.Empty()) {
    answer.Add(std::string("ERROR: ") + t.name + ": Nothing to append.");
    return;
  }
  AddPaths(t, list, params, answer);
}

// Runs the shared dialog; answers the chosen path, or empty when cancelled.
std::string PickFile(TOpenDialog& dialog, const char* title, const TStrings& params) {
  // Only the first line counts, as the folder the dialog opens in; a folder that does not exist is
  // dropped and the dialog starts where it would by default.
  std::string folder = params.Empty() ? std::string() : params[0];
  if (!DirectoryExists(folder)) folder.clear();
  dialog.Title = title;
  dialog.Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
  dialog.InitialDir = folder;
  return dialog.Execute() ? dialog.FileName : std::string();
}

struct DialogTarget {
  const char* method;
  const char* title;
  const char* first;
  bool replace;
};

// which: the list the path goes into, 0 for none.
void PickInto(clsPluginFunctions& f, const DialogTarget& t, unsigned which, const TStrings& params,
              TStrings& answer) {
  MethodTrace trace(t.method, answer);
  answer.Clear();
  // t.method + 2 skips the "Do" prefix, so failures read "DlgAttachAssign". With which 0 the mask
  // asks for the dialog alone.
  if (f.Lacks(clsPluginFunctions::kFileDialog | which, t.method + 2, answer)) return;  // name without "Do"
  TStrings* list = which ? f.List(static_cast<clsPluginFunctions::Member>(which)) : nullptr;
  std::string path = PickFile(*f.FileDialog, t.title, params);
  if (path.empty()) return;  // cancelled: an empty answer, not a failure
  if (!list) {
    answer.Add(path);
    return;
  }
  // Assign variants replace the whole list with the one picked file; append variants add it to the
  // end.
  if (t.replace) list->Clear();
  list->Add(path);
  answer.Add(t.first);
  answer.Add(path);
}

}  // namespace

void clsPluginFunctions::DoAttachAssign(const TStrings& p, TStrings& a) {
  AssignPaths(*this, {"DoAttachAssign", "AttachAssign", "Attachments set to:"}, "Attachments Cleared.",
              kAttachments, p, a);
}
void clsPluginFunctions::DoAttachAppend(const TStrings& p, TStrings& a) {
  AppendPaths(*this, {"DoAttachAppend", "AttachAppend", "Attachments added:"}, kAttachments, p, a);
}
void clsPluginFunctions::DoHTMLImageAssign(const TStrings& p, TStrings& a) {
  AssignPaths(*this, {"DoHTMLImageAssign", "HTMLImageAssign", "HTML Images set to:"}, "HTML Images Cleared.",
              kHTMLImages, p, a);
}
void clsPluginFunctions::DoHTMLImageAppend(const TStrings& p, TStrings& a) {
  AppendPaths(*this, {"DoHTMLImageAppend", "HTMLImageAppend", "HTML Images added:"}, kHTMLImages, p, a);
}

void clsPluginFunctions::DoDlgAttachAssign(const TStrings& p, TStrings& a) {
  PickInto(*this, {"DoDlgAttachAssign", "Assign Attachment...", "Attachments set to:", true}, kAttachments, p,
           a);
}
void clsPluginFunctions::DoDlgAttachAppend(const TStrings& p, TStrings& a) {
  PickInto(*this, {"DoDlgAttachAppend", "Append Attachment...", "Attachments appended:", false}, kAttachments,
           p, a);
}
void clsPluginFunctions::DoDlgHTMLImageAssign(const TStrings& p, TStrings& a) {
  PickInto(*this, {"DoDlgHTMLImageAssign", "Assign HTML Image...", "HTML Images set to:", true}, kHTMLImages,
           p, a);
}
void clsPluginFunctions::DoDlgHTMLImageAppend(const TStrings& p, TStrings& a) {
  PickInto(*this, {"DoDlgHTMLImageAppend", "Append HTML Image...", "HTML Images appended:", false},
           kHTMLImages, p, a);
}
void clsPluginFunctions::DoFileNameAcquire(const TStrings& p, TStrings& a) {
  // Passing 0 stores nothing: the chosen path is the only answer line, so the empty heading is
  // never used.
  PickInto(*this, {"DoFileNameAcquire", "File Name Acquire...", "", false}, 0, p, a);
}

void clsPluginFunctions::DoPathToDBAcquire(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoPathToDBAcquire", answer);
  answer.Clear();
  // Only the first line, trimmed, names the database.
  const std::string name = Trim(params.Empty() ? std::string() : params[0]);
  if (name.empty()) {
    answer.Add("ERROR: PathToDBAcquire: Missing DB Name.");
    return;
  }
  const std::string quoted = "ERROR: PathToDBAcquire: Database \"" + name + "\"";
  const uint8_t* record = nullptr;
  // A name the length byte cannot carry names no open database.
  if (name.size() <= 255 && CurrentExternCall && CurrentExternCall->findDatabase) {
    // The host is given a length-prefixed name: "Sales" becomes the byte 5 followed by the five
    // letters.
    std::string pascal(1, static_cast<char>(name.size()));
    pascal += name;
    try {
      // An exception from the host callback counts the same as a database not found.
      record = static_cast<const uint8_t*>(
          CurrentExternCall->findDatabase(reinterpret_cast<const uint8_t*>(pascal.data())));
    } catch (...) {
      record = nullptr;
    }
  }
  if (!record) {
    answer.Add(quoted + " does not exist.");
    return;
  }
  // The record carries the path as zero-terminated text at an offset chosen by the host interface
  // version stored at initialise.
  const std::string path = reinterpret_cast<const char*>(record + DatabasePathOffset(HostInterfaceVersion));
  // A path of three or more characters counts as local only with a colon second ("C:\Data\a.db")
  // or a leading double backslash; shorter paths pass unchecked.
  if (path.size() > 2 && path[1] != ':' && path.compare(0, 2, "\\\\") != 0) {
    answer.Add(quoted + " is not on the local hard drive.");
    return;
  }
  answer.Add(path);
}
