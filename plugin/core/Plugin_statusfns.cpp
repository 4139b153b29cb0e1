// The status-window functions: show, move and close the window that the
// mail session driver reports every send to.
#include <windows.h>

#include "Plugin_functions.h"
#include "Plugin_globals.h"
#include "Plugin_status.h"
#include "Smtp_wrapper.h"
#include "SysUtils.h"

namespace {

// "x,y" on the first line; each part that is no 32-bit number is -1 (centred).
void ReadCoords(const TStrings& params, int32_t& x, int32_t& y) {
  x = y = -1;
  const std::string line = params.Empty() ? std::string() : params[0];
  const size_t comma = line.find(',');
  if (line.empty() || comma == std::string::npos) return;
  x = StrToIntDef(Trim(line.substr(0, comma)), -1);
  y = StrToIntDef(Trim(line.substr(comma + 1)), -1);
}

// The wrapper holds the window as its status interface; the window in it
// is always the one DoShowStatus made.
clsStatusDialog* StatusWindow(const SMTPWrapper& wrapper) {
  return static_cast<clsStatusDialog*>(wrapper.dlgStatus);
}

}  // namespace

void clsPluginFunctions::DoShowStatus(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoShowStatus", answer);
  answer.Clear();
  int32_t x, y;
  ReadCoords(params, x, y);
  if (Lacks(kWrapper, "ShowStatus", answer)) return;
  if (Wrapper->dlgStatus) {
    answer.Add("ERROR: ShowStatus: Status already shown.");
    return;
  }
  auto* window = new clsStatusDialog(GetActiveWindow());
  Wrapper->dlgStatus = window;
  answer.Add(window->ShowStatus(x, y));
}

void clsPluginFunctions::DoHideStatus(TStrings& answer) {
  MethodTrace trace("DoHideStatus", answer);
  answer.Clear();
  if (Lacks(kWrapper, "HideStatus", answer)) return;
  if (!Wrapper->dlgStatus) {
    answer.Add("ERROR: HideStatus: Status not open.");
    return;
  }
  answer.Add(StatusWindow(*Wrapper)->HideStatus());
  delete Wrapper->dlgStatus;
  Wrapper->dlgStatus = nullptr;
}

void clsPluginFunctions::DoMoveStatus(const TStrings& params, TStrings& answer) {
  MethodTrace trace("DoMoveStatus", answer);
  answer.Clear();
  int32_t x, y;
  ReadCoords(params, x, y);
  if (Lacks(kWrapper, "MoveStatus", answer)) return;
  if (!Wrapper->dlgStatus) {
    answer.Add("ERROR: MoveStatus: Status is not open.");
    return;
  }
  answer.Add(StatusWindow(*Wrapper)->MoveStatus(x, y));
}
