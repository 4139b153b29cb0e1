// The host entry: call kinds, initialise and shut-down of the two
// process-wide objects, and the dispatch of external functions.
#include "Plugin_main.h"

#include <windows.h>

#include <exception>

#include "Forms.h"
#include "Plugin_common.h"
#include "Plugin_configdlg.h"
#include "Plugin_functions.h"
#include "Plugin_globals.h"
#include "Plugin_prefs.h"
#include "Plugin_scripts.h"

namespace {

// The settings are built with DefaultCharConvType; the host version stays 0 until initialise
// stores the one the host passed.
void CreateGlobals() {
  Application->Title = kProductWord;
  PluginPrefs = new clsPluginPrefs(DefaultCharConvType);
  HostInterfaceVersion = 0;
}

void ResetDebugMode() { DebugMode = 0; }

void CreatePluginFunctions(int hostVersion) {
  HostInterfaceVersion = hostVersion;
  DebugMode = 0;
  PluginFunctions = new clsPluginFunctions();
}

void FreePluginFunctions() {
  delete PluginFunctions;
  PluginFunctions = nullptr;
}

void FreeGlobals() {
  delete PluginPrefs;
  PluginPrefs = nullptr;
}

int32_t PluginInit(int hostVersion) {
  // Host versions outside 4 to 255 answer -1 and leave the objects as they were; success answers
  // 4.
  if (hostVersion < 4 || hostVersion > 255) return -1;
  // A second initialise without shut-down starts over with fresh objects.
  FreePluginFunctions();
  FreeGlobals();
  CreateGlobals();
  ResetDebugMode();
  // Settings are loaded before the functions object exists, so no function ever runs against
  // unloaded settings.
  PluginPrefs->LoadFromRegistry();
  CreatePluginFunctions(hostVersion);
  return 4;
}

void PluginIdle(int idleState) {
  // Idle calls before initialise or after shut-down do nothing.
  if (PluginFunctions) PluginFunctions->ProcessIdle(idleState);
}

void PluginShutdown() {
  // The functions go first, then the settings are saved while they still exist, then freed.
  FreePluginFunctions();
  if (PluginPrefs) PluginPrefs->SaveToRegistry();
  FreeGlobals();
}

void PluginPreferences() {
  if (!PluginPrefs) return;
  RunConfigDialog(false);
}

void DoExternal(uint32_t functionId, FMHandle parameter, FMHandle result) {
  TStringList params;
  TStringList answer;
  // The conversion's result is the high-characters flag handed to the method.
  bool highChars = FMHandleToStrings(parameter, params);
  if (!PluginFunctions) {
    answer.Add("ERROR: DoExternal: Plug-in Function Class is NULL.");
  } else {
    // A placeholder: CallFunction leaves it when no method serves the number, and the methods
    // shown clear the answer before writing theirs.
    answer.Add("ERROR: DoExternal: Invalid Plug-in Function");
    try {
      PluginFunctions->CallFunction(functionId, params, answer, highChars);
    } catch (const std::exception& e) {
      // An std::exception from a method discards any partial answer for one line naming it; other
      // exceptions reach the catch-all in FMExternCallProc.
      answer.Clear();
      answer.Add(std::string("ERROR: DoExternal: ") + e.what());
    }
  }
  // If the lines cannot be written back, one short memory error is tried instead.
  if (!StringsToFMHandle(result, answer)) StringToFMHandle(result, "ERROR: DoExternal: Memory Error.");
}

void PluginExternal(uint32_t functionId, FMHandle parameter, FMHandle result) {
  DoExternal(functionId, parameter, result);
}

}  // namespace

extern "C" void FMX_CALL FMExternCallProc(ExternCallRecord* rec) {
  if (!rec) return;
  // Stored for the whole call, so the text exchange helpers below and DoPathToDBAcquire reach the
  // host's record.
  CurrentExternCall = rec;
  // Nothing may raise into the host.
  try {
    switch (rec->callKind) {
      // Only initialise writes a reply.
      case kFMInit: rec->result.reply = PluginInit(rec->hostVersion); break;
      case kFMIdle: PluginIdle(rec->idleState); break;
      case kFMExternal: PluginExternal(rec->functionId, rec->parameter, rec->result.handle); break;
      case kFMShutdown: PluginShutdown(); break;
      case kFMPreferences: PluginPreferences(); break;
      default: break;
    }
  } catch (...) {
  }
}

// The portable text exchange and script queue, bound to the call in progress
// and to the settings.

namespace {
// The getter is read at each use, so the scripts see the record of the call in progress.
clsFMPScripts g_scripts([] { return CurrentExternCall; });  // as long as the library is loaded
}
clsFMPScripts& FMPScripts() { return g_scripts; }

CharConvSettings CurrentCharConv() {
  CharConvSettings conv;
  if (PluginPrefs) {
    conv.disabled = PluginPrefs->DisableCharConv;
    conv.type = PluginPrefs->CharConvType;
  } else {
    // Without settings only the type is set, to the default.
    conv.type = DefaultCharConvType();
  }
  return conv;
}

uint8_t CharFromHost(uint8_t c) { return CharFromHost(c, CurrentCharConv().type); }
uint8_t CharToHost(uint8_t c) { return CharToHost(c, CurrentCharConv().type); }

bool FMHandleToStrings(FMHandle handle, TStrings& lines) {
  // These dereference CurrentExternCall, so they may run only inside a host call, after
  // FMExternCallProc has stored it.
  return FMHandleToStrings(*CurrentExternCall, CurrentCharConv(), handle, lines);
}
bool StringsToFMHandle(FMHandle handle, const TStrings& lines) {
  return StringsToFMHandle(*CurrentExternCall, CurrentCharConv(), handle, lines);
}
bool StringToFMHandle(FMHandle handle, const std::string& text) {
  return StringToFMHandle(*CurrentExternCall, CurrentCharConv(), handle, text);
}
