/*
 * Finds the source tree from an environment variable and the build's folders from the running
 * program's own path.
 */
#include "TestPaths.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>

std::string SourceDir() {
  const char* dir = std::getenv("QUORIX_SOURCE_DIR");
  if (!dir || !*dir) {
    ADD_FAILURE() << "QUORIX_SOURCE_DIR is not set: CTest sets it; by hand, export QUORIX_SOURCE_DIR=$PWD "
                     "in the tree's root";
    return std::string();
  }
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ProgramDir() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder = path;
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string BuildDir() {
  const std::string bin = ProgramDir();
  // Searching from size - 2 skips bin's closing backslash, so "C:\b\bin\" gives "C:\b\".
  return bin.substr(0, bin.find_last_of('\\', bin.size() - 2) + 1);
}
