// Property checks shared by the fuzz targets. A broken property prints its
// name and the evidence, then aborts so that libFuzzer keeps the input.
// Properties named in QUORIX_FUZZ_TOLERATE (comma-separated) are known to
// fail on the current code and are skipped instead.
#pragma once

#include <string>

void Expect(bool ok, const char* property, const std::string& evidence = std::string());

// Expect, with the evidence put together only when the property breaks.
#define EXPECT(ok, property, evidence)            \
  do {                                            \
    if (!(ok)) Expect(false, property, evidence); \
  } while (0)

// The bytes, readable: control and 8-bit bytes as \xNN, cut after `limit`.
std::string Visible(const std::string& bytes, size_t limit = 200);
