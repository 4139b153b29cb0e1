// The host's one entry into the plug-in.
#pragma once

#include "FMExtern.h"

extern "C" void FMX_CALL FMExternCallProc(ExternCallRecord* rec);
