// What the portable core asks of the system.
#include <windows.h>

#include "Plugin_common.h"

unsigned SystemAnsiCodePage() { return GetACP(); }

int DefaultCharConvType() { return CharConvTypeForCodePage(SystemAnsiCodePage()); }
