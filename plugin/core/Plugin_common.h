// Host text exchange and character conversion: parameter handles into
// line lists, answers back into result handles, and the byte tables
// between the host's Macintosh character sets and the Windows code pages.
// Portable: the host is reached only through the call record's entries.
#pragma once

#include <cstdint>
#include <string>

#include "Classes.h"
#include "FMExtern.h"

// Answer texts reach the host cut at this many bytes.
constexpr uint32_t kMaxHostText = 63997;

struct CharConvSettings {
  bool disabled = false;
  int type = 0;  // 0 Mac Roman/Windows-1252, 1 Mac CE/Windows-1250, 2 none
};

// The conversion the current settings ask for (defaults when there are none).
CharConvSettings CurrentCharConv();

uint8_t CharFromHost(uint8_t c, int type);
uint8_t CharToHost(uint8_t c, int type);
uint8_t CharFromHost(uint8_t c);  // with CurrentCharConv().type
uint8_t CharToHost(uint8_t c);

// From the system's ANSI code page: 932 gives 2, 1250 gives 1, any other 0.
int DefaultCharConvType();
int CharConvTypeForCodePage(unsigned codePage);
unsigned SystemAnsiCodePage();  // GetACP on Windows

// Through the services of the record (CurrentExternCall when omitted).
bool FMHandleToStrings(FMHandle handle, TStrings& lines);  // answers HighChars
bool StringsToFMHandle(FMHandle handle, const TStrings& lines);
bool StringToFMHandle(FMHandle handle, const std::string& text);

bool FMHandleToStrings(const ExternCallRecord& rec, const CharConvSettings& conv, FMHandle handle,
                       TStrings& lines);
bool StringsToFMHandle(const ExternCallRecord& rec, const CharConvSettings& conv, FMHandle handle,
                       const TStrings& lines);
bool StringToFMHandle(const ExternCallRecord& rec, const CharConvSettings& conv, FMHandle handle,
                      const std::string& text);
