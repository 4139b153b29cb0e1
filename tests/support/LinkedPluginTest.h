// A plug-in linked into the test program and driven through the host
// stand-in, so a test can also look at the message the calls built.
#pragma once

#include "PluginTestSupport.h"
#include "Plugin_functions.h"
#include "Plugin_globals.h"
#include "Plugin_main.h"

class LinkedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteSettingsTree();
    host = std::make_unique<FMHost>(&FMExternCallProc);
    ASSERT_EQ(4, host->Init(5));
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    dir = std::string(tmp) + "quorix test files\\";
    CreateDirectoryA(dir.c_str(), nullptr);
  }
  void TearDown() override {
    // A SetUp that gave up before the host was made leaves none to shut down.
    if (host) host->Shutdown();
    host.reset();
    DeleteSettingsTree();
  }
  // A file of the given bytes in the test folder; answers its path.
  std::string File(const std::string& name, const std::string& bytes) {
    HANDLE f = CreateFileA((dir + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
    return dir + name;
  }
  std::string Call(uint32_t n, const std::string& p) { return host->Call(n, p); }
  static std::vector<std::string> LinesOf(const TStrings& s) { return {s.begin(), s.end()}; }
  clsPluginFunctions& f() { return *PluginFunctions; }

  std::unique_ptr<FMHost> host;
  std::string dir;
};

using Lines = std::vector<std::string>;
