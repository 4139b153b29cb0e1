// What the plug-in tests share: a freshly loaded plug-in per test with a
// clean settings key, and readers for the registry and the debug log.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FMHost.h"

// Removes HKEY_CURRENT_USER\SOFTWARE\VKT! with everything below it.
void DeleteSettingsTree();
bool SettingsKeyExists(const char* subkey);
// Names of the values under the settings key, in no particular order.
std::vector<std::string> SettingsValueNames();
bool ReadSettingsValue(const char* name, DWORD& type, std::string& data);
DWORD ReadSettingsDword(const char* name);
std::string ReadSettingsString(const char* name);  // without the terminator
void WriteSettingsDword(const char* name, DWORD value);
void WriteSettingsString(const char* name, const std::string& value);

std::string DebugLogFile();
std::vector<std::string> DebugLogLines();  // without the CR LF
void DeleteDebugLog();

// Runs a command line with its standard output and error in files named
// after `outputBase`, standard input inherited. `status` is the exit code, or
// 99 when it could not start; one still running after `timeoutMs` is ended.
struct RunResult {
  DWORD status;
  std::string out, err;
};
RunResult RunProcess(const std::string& commandLine, const std::string& outputBase, DWORD timeoutMs);

// Runs the one test `name` of this program in a child process (disabled ones
// run too, so a test kept for this is named DISABLED_...). Succeeds when it
// ended as that one test's failure giving `reason`, with exit code 1, not
// in a crash.
::testing::AssertionResult FailsWithItsReason(const std::string& name, const std::string& reason);

// The fixture with a SetUp that gives up before the fixture's own SetUp has
// made anything, as one does when the locale it needs is missing, so that its
// TearDown meets nothing made. For a disabled child test that a test runs
// through FailsWithItsReason(..., kGaveUpInSetUp).
const char kGaveUpInSetUp[] = "gave up before the fixture's own SetUp";
template <class Fixture>
class GivesUpInSetUp : public Fixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(false) << kGaveUpInSetUp;
    Fixture::SetUp();
  }
};

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads a new copy of the plug-in (the previous one is unloaded first).
  void Reload();
  std::unique_ptr<FMHost> host;
};
