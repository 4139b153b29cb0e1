// fmhost.exe as people and scripts use it: output lines, escapes and exit
// statuses.
#include <fstream>

#include "PluginTestSupport.h"
#include "Quorix_version.h"

namespace {

// Cuts the plug-in's file name off the end of the default path, which is correct only while that
// path ends in "Quorix.fmx", and appends the given name in the same folder.
std::string BesideMe(const std::string& name) {
  std::string path = FMHost::DefaultPluginPath();
  return path.substr(0, path.size() - std::string("Quorix.fmx").size()) + name;
}

// GetTempPathA returns the folder with a trailing separator, so callers append file names
// directly.
std::string TempFolder() {
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  return tmp;
}

// fmhost.exe with the arguments as they stand.
RunResult RunFmhostWith(const std::string& args) {
  // The program path is quoted so a folder with spaces still works, and the arguments follow
  // exactly as given.
  return RunProcess("\"" + BesideMe("fmhost.exe") + "\" " + args, TempFolder() + "fmhost_test", 60000);
}

RunResult RunFmhost(const std::string& script, const std::string& extraArgs = "") {
  const std::string scriptPath = TempFolder() + "fmhost_test.fmh";
  // Binary mode keeps the "\n" line ends as written; the temporary stream is flushed and closed at
  // the end of the statement.
  std::ofstream(scriptPath, std::ios::binary) << script;
  return RunFmhostWith(extraArgs + " \"" + scriptPath + "\"");
}

class Fmhost : public PluginTest {};

TEST_F(Fmhost, PrintsOneLinePerInitAndCall) {
  // Comments, blank lines, idle, database and memerror lines print nothing, and each init or call
  // prints one line. init 3 prints -1, and the call made under memerror on prints an empty line.
  // Call 53 parses its escapes and gets the invalid-function answer, and the call after shutdown
  // gets the no-class answer.
  RunResult r = RunFmhost(
      "# a comment\n"
      "\n"
      "init 3\n"
      "init 4\n"
      "call SMTP-Version\n"
      "idle\n"
      "idle 1\n"
      "database Orders.fp5 C:\\Orders.fp5\n"
      "memerror on\n"
      "call 0\n"
      "memerror off\n"
      "call 0 DEBUG OFF\n"
      "call 53 x\\r\\n\\t\\0\\\\\\x41\n"
      "shutdown\n"
      "call SMTP-Version\n");
  EXPECT_EQ(0u, r.status) << r.err;
  EXPECT_EQ("-1\r\n4\r\nQuorix v." QUORIX_VERSION
            "\r\n\r\nDebug mode is now OFF.\r\nERROR: DoExternal: Invalid Plug-in Function\r\n"
            "ERROR: DoExternal: Plug-in Function Class is NULL.\r\n",
            r.out);
}

// Each bad script exits with status 2 and names the failing line on stderr, counting blank lines.
// A plug-in that cannot be loaded is reported by that reason instead of a line.
TEST_F(Fmhost, BadScriptsStopWithTheLineNumberAndStatus2) {
  struct Case {
    const char* name;
    std::string script;
    std::string extraArgs;
    const char* err;
  } cases[] = {
      {"unknown command", "init 4\nfly away\n", "", "line 2"},
      {"unknown function", "init 4\n\ncall SMTP-Teleport x\n", "", "line 3"},
      {"bad escape", "init 4\ncall 0 \\q\n", "", "line 2"},
      {"init without number", "init four\n", "", "line 1"},
      {"plug-in that cannot be loaded", "init 4\n", "--plugin C:\\nowhere\\none.fmx", "cannot load plug-in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunFmhost(c.script, c.extraArgs);
    EXPECT_EQ(2u, r.status);
    EXPECT_NE(std::string::npos, r.err.find(c.err)) << r.err;
  }
}

// Nothing runs, not even a script named like an option.
TEST_F(Fmhost, WrongCommandLinesPrintTheUsageLine) {
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {
      {"no script", ""},
      {"--plugin and nothing after it", "--plugin"},
      {"--plugin and its path only", "--plugin C:\\Quorix.fmx"},
      {"two scripts", "one.fmh two.fmh"},
      {"a script and --plugin without its path", "one.fmh --plugin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunFmhostWith(c.args);
    EXPECT_EQ(2u, r.status);
    EXPECT_EQ("usage: fmhost [--plugin PATH] SCRIPT\r\n", r.err);
    EXPECT_EQ("", r.out);
  }
}

// Results write CR and backslash as \r and \\, write LF, 0x8E and 0x7F as \x with two uppercase
// hex digits, and leave space and ~ alone. UnescapeParam yields seven bytes including a NUL for \0
// and takes lowercase hex. It fails on a trailing backslash, an unknown escape, or \x without two
// hex digits.
TEST(FmhostEscapes, ResultBytesAreEscapedAndParametersUnescaped) {
  EXPECT_EQ("a\\rb\\\\c\\x0A\\x8E\\x7F ~", EscapeResult("a\rb\\c\n\x8E\x7F ~"));
  std::string out;
  ASSERT_TRUE(UnescapeParam("a\\r\\n\\t\\0\\\\\\x8e", out));
  EXPECT_EQ(std::string("a\r\n\t\0\\\x8E", 7), out);
  for (const char* bad : {"\\", "\\q", "\\x4", "\\xZZ"}) EXPECT_FALSE(UnescapeParam(bad, out)) << bad;
}

}  // namespace
