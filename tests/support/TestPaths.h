// Where the Windows tests find the source tree and the build's files. The
// source tree comes from QUORIX_SOURCE_DIR, which CTest sets for every
// Windows test (cmake/QuorixTesting.cmake), so that no compiled test holds
// the path of its clone and a second clone compiles from the cache; the
// build's files are found from the test program's own folder.
#pragma once

#include <string>

// The source tree as a Unix path, without a closing "/"; a test failure and
// "" when QUORIX_SOURCE_DIR is not set.
std::string SourceDir();
// The folder of the running program, the build's bin/, as a Windows path
// ending in "\"; the build's own folder is the one above it.
std::string ProgramDir();
std::string BuildDir();
