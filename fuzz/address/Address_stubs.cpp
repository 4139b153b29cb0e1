// The address cleaner is a member of the plug-in's function object, whose
// constructor, member checks and trace writer live in the Windows-only
// units. The cleaner uses none of them, so this target builds the object
// without its send wrapper (an empty stand-in, the one definition in this
// program), without its lists and without the debug trace.
#include "Plugin_functions.h"
#include "Plugin_globals.h"

class SMTPWrapper {};

// No settings: the cleaner reads the text as Windows-1252.
clsPluginPrefs* PluginPrefs = nullptr;

clsPluginFunctions::clsPluginFunctions() = default;
clsPluginFunctions::~clsPluginFunctions() = default;
// Only the recipient functions call these; this target never does.
TStringList* clsPluginFunctions::List(Member) const { return nullptr; }
bool clsPluginFunctions::Lacks(unsigned, const char*, TStrings&) const { return true; }

MethodTrace::MethodTrace(const char* method, const TStrings& answer) : method_(method), answer_(answer) {}
MethodTrace::~MethodTrace() {
  (void)method_;
  (void)answer_;
}
