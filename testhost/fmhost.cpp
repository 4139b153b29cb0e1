// fmhost: drives the plug-in from a script, one command a line.
//   fmhost.exe [--plugin PATH] SCRIPT      (SCRIPT "-" reads standard input)
// Commands: init VERSION | call FUNCTION [PARAM] | idle [STATE] | prefs |
// shutdown | database NAME PATH | memerror on|off. Blank lines and lines
// starting with "#" are skipped. Each init and call prints one line.
#include "FMHost.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// The returned 2 becomes the process exit code, because Run returns it straight to main.
int Fail(int lineNo, const std::string& message) {
  std::cerr << "fmhost: line " << lineNo << ": " << message << "\n";
  return 2;
}

// The whole string must be a base-10 integer: "12" and "-3" pass, while "12x" and "" fail, since
// end must reach the terminating zero.
bool ParseNumber(const std::string& s, long long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtoll(s.c_str(), &end, 10);
  return *end == '\0';
}

int Run(FMHost& host, std::istream& in) {
  std::string line;
  int lineNo = 0;
  // The script stops at the first bad line, returning 2; reaching the end returns 0.
  while (std::getline(in, line)) {
    ++lineNo;
    // Dropping a trailing carriage return lets scripts with CRLF line ends work, since the file is
    // opened in binary mode.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first space splits: "call Foo a b" gives cmd "call" and rest "Foo a b", which the
    // call branch splits again into fn "Foo" and raw "a b".
    size_t blank = line.find(' ');
    std::string cmd = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    long long number = 0;
    if (cmd == "init") {
      if (!ParseNumber(rest, number)) return Fail(lineNo, "init needs a version number");
      std::cout << host.Init(static_cast<int>(number)) << std::endl;
    } else if (cmd == "call") {
      if (rest.empty()) return Fail(lineNo, "call needs a function");
      size_t sp = rest.find(' ');
      std::string fn = rest.substr(0, sp);
      std::string raw = sp == std::string::npos ? std::string() : rest.substr(sp + 1);
      std::string param;
      if (!UnescapeParam(raw, param)) return Fail(lineNo, "bad escape in parameter");
      uint32_t id;
      // A numeric name is used as the function id itself; any other name is looked up, with a
      // negative result meaning unknown.
      if (ParseNumber(fn, number)) {
        id = static_cast<uint32_t>(number);
      } else {
        int n = host.FunctionNumber(fn);
        if (n < 0) return Fail(lineNo, "unknown function '" + fn + "'");
        id = static_cast<uint32_t>(n);
      }
      std::cout << EscapeResult(host.Call(id, param)) << std::endl;
    } else if (cmd == "idle") {
      if (!rest.empty() && !ParseNumber(rest, number)) return Fail(lineNo, "idle takes a state number");
      // Without an argument the state is 0; the cast keeps the low byte, so "idle 257" passes 1.
      host.Idle(static_cast<uint8_t>(rest.empty() ? 0 : number));
    } else if (cmd == "prefs" && rest.empty()) {
      host.Preferences();
    } else if (cmd == "shutdown" && rest.empty()) {
      host.Shutdown();
    } else if (cmd == "database") {
      size_t sp = rest.find(' ');
      if (rest.empty() || sp == std::string::npos) return Fail(lineNo, "database needs a name and a path");
      // The name ends at the first space and the path is everything after it, so the path may
      // contain spaces.
      host.OpenDatabase(rest.substr(0, sp), rest.substr(sp + 1));
    } else if (cmd == "memerror" && (rest == "on" || rest == "off")) {
      // "on" passes -1 and "off" passes 0; any other argument is a malformed line.
      host.SetMemoryErrors(rest == "on" ? -1 : 0);
    } else {
      return Fail(lineNo, "malformed line '" + line + "'");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto usage = [] {
    std::cerr << "usage: fmhost [--plugin PATH] SCRIPT\n";
    return 2;
  };
  std::string plugin = FMHost::DefaultPluginPath();
  std::string script;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--plugin") {
      // A trailing --plugin with no path is a usage error rather than the script's name.
      if (i + 1 == argc) return usage();  // not a script named "--plugin"
      plugin = argv[++i];
    } else if (script.empty()) {
      script = a;
    } else {
      return usage();
    }
  }
  if (script.empty()) return usage();
  std::ifstream file;
  std::istream* in = &std::cin;
  // The script "-" reads standard input; any other name is opened as a file.
  if (script != "-") {
    file.open(script, std::ios::binary);
    if (!file) {
      std::cerr << "fmhost: cannot open script '" << script << "'\n";
      return 2;
    }
    in = &file;
  }
  try {
    FMHost host(plugin);
    return Run(host, *in);
  } catch (const std::exception& e) {
    std::cerr << "fmhost: line 0: " << e.what() << "\n";
    return 2;
  }
}
