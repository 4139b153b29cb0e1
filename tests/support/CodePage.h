// Texts between UTF-8, in which the tests write them, and the bytes of a
// Windows code page (the system's ANSI one by default).
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

std::string ToCodePage(const std::string& utf8, UINT codePage = CP_ACP);
std::string ToUtf8(const std::string& bytes, UINT codePage = CP_ACP);

// The case of a table (its member codePage) for the code page this process
// runs under; null, and the test fails, when there is none: the test runs
// in the locales its CTest tests name (QUORIX_WINE_LOCALE, cmake/wine-run).
template <class Case, size_t N>
const Case* CaseOfThisCodePage(const Case (&cases)[N]) {
  for (const Case& c : cases)
    if (c.codePage == GetACP()) return &c;
  ADD_FAILURE() << "no case for code page " << GetACP() << ": run it through its CTest tests";
  return nullptr;
}
