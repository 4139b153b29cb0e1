// The address cleaner is a member of the plug-in's function object, whose
// constructor and trace writer live in the Windows-only units. The cleaner
// uses neither, so this target builds the object without its send wrapper
// (an empty stand-in, the one definition in this program) and without the
// debug trace.
#include "Plugin_functions.h"
#include "Plugin_globals.h"

class SMTPWrapper {};

clsPluginFunctions::clsPluginFunctions() = default;
clsPluginFunctions::~clsPluginFunctions() = default;

MethodTrace::MethodTrace(const char* method, const TStrings& answer) : method_(method), answer_(answer) {}
MethodTrace::~MethodTrace() {
  (void)method_;
  (void)answer_;
}
