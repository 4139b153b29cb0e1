#include "FileCtrl.h"

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include "Dialogs.h"
#include "SysUtils.h"

namespace {

const char kStateProp[] = "QuorixFolderDialog";

struct BrowseState {
  const std::string* title;
  const std::string* start;
  std::string current;  // the folder selected in the tree
  std::string chosen;   // a folder the user typed, made on request when missing
  WNDPROC dialogProc = nullptr;
};

bool IsAbsolute(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && path[2] == '\\') || path.compare(0, 2, "\\\\") == 0;
}

// Makes the folder and the missing folders above it.
bool ForceDirectories(const std::string& path) {
  int rc = SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
  return rc == ERROR_SUCCESS || rc == ERROR_ALREADY_EXISTS;
}

// OK with a typed folder: the shell would take the selection in the tree (or,
// on some systems, check the text itself); the typed folder is what the user
// means, so it is resolved, made on request and answered here. A refusal
// keeps the dialog open.
void AcceptTyped(HWND dialog, BrowseState& state, std::string typed) {
  typed = Trim(typed);
  if (!IsAbsolute(typed) && !state.current.empty()) typed = IncludeTrailingBackslash(state.current) + typed;
  // Only a drive root keeps its "\"; a whole backslash only (Shift_JIS 0x5C also ends 表).
  while (typed.size() > 3 && LastDelimiter("\\", typed) == typed.size() - 1) typed.pop_back();
  if (!DirectoryExists(typed)) {
    if (MessageDlg("The folder \"" + typed + "\" does not exist.  Do you want to create it?", mtConfirmation,
                   mbYes | mbNo) != mrYes)
      return;
    if (!ForceDirectories(typed)) {
      MessageDlg("The folder \"" + typed + "\" could not be created.", mtError, mbOK);
      return;
    }
  }
  state.chosen = typed;
  CallWindowProcA(state.dialogProc, dialog, WM_COMMAND, IDCANCEL, 0);
}

LRESULT CALLBACK DialogHook(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* state = static_cast<BrowseState*>(GetPropA(wnd, kStateProp));
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
    // The edit box holds the selection's name unless the user changed it.
    HWND edit = FindWindowExA(wnd, nullptr, "Edit", nullptr);
    if (edit && SendMessageA(edit, EM_GETMODIFY, 0, 0)) {
      char text[MAX_PATH] = {};
      GetWindowTextA(edit, text, sizeof text);
      if (!Trim(text).empty()) AcceptTyped(wnd, *state, text);
      return 0;
    }
  }
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state->dialogProc));
    RemovePropA(wnd, kStateProp);
  }
  return CallWindowProcA(state->dialogProc, wnd, msg, wp, lp);
}

int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM lp, LPARAM data) {
  auto* state = reinterpret_cast<BrowseState*>(data);
  switch (msg) {
    case BFFM_INITIALIZED:
      SetWindowTextA(wnd, state->title->c_str());
      SetPropA(wnd, kStateProp, state);
      state->dialogProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogHook)));
      if (!state->start->empty())
        SendMessageA(wnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(state->start->c_str()));
      return 0;
    case BFFM_SELCHANGED: {
      char path[MAX_PATH] = {};
      state->current = SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lp), path) ? path : "";
      return 0;
    }
    default: return 0;
  }
}

}  // namespace

bool SelectDirectory(const std::string& title, const std::string& startFolder, std::string& folder) {
  // The resizable dialog, the one with the edit box, needs OLE.
  HRESULT ole = OleInitialize(nullptr);
  BrowseState state{&title, &startFolder, {}, {}};
  char display[MAX_PATH] = {};
  BROWSEINFOA info = {};
  info.hwndOwner = GetActiveWindow();
  info.pszDisplayName = display;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&state);
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  bool ok = false;
  if (!state.chosen.empty()) {
    folder = state.chosen;
    ok = true;
  } else if (item) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(item, path) && path[0]) {
      folder = path;
      ok = true;
    }
  }
  if (item) CoTaskMemFree(item);
  if (SUCCEEDED(ole)) OleUninitialize();
  return ok;
}
