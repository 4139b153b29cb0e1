// Texts between UTF-8, in which the tests write them, and the bytes of a
// Windows code page (the system's ANSI one by default).
#pragma once

#include <windows.h>

#include <string>

std::string ToCodePage(const std::string& utf8, UINT codePage = CP_ACP);
std::string ToUtf8(const std::string& bytes, UINT codePage = CP_ACP);
