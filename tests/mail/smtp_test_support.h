// Test support for the SMTP client: the test server's control and record
// files, and a client whose events are collected while messages are pumped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Smtpprot.h"

// One session as the test server recorded it.
struct SessionRecord {
  std::vector<std::string> lines;  // "C ..." received, "S ..." sent, "A", "M", "X", "P", "E"
  std::string base;                // path without extension

  std::vector<std::string> Of(char kind) const;  // the texts of one kind, in order
  bool HasClientLine(const std::string& text) const;
  bool AnyClientLineStartsWith(const std::string& prefix) const;
  // Client lines after the first "C <from>" up to (not including) "C <to>".
  std::vector<std::string> ClientLinesBetween(const std::string& from, const std::string& to) const;
  std::string Message(int number) const;  // the bytes of message `number` as received
};

class TestServer {
 public:
  TestServer();
  bool Available() const { return !port_.empty(); }
  const std::string& Port() const { return port_; }
  // Starts a new tag for the next connections; `settings` is JSON object
  // members without braces, e.g. "\"split\": true".
  void Configure(const std::string& settings = std::string());
  // Waits for the end of connection `n` of the current tag.
  SessionRecord Wait(int connection = 1, int timeoutMs = 10000) const;
  std::string WinDir() const { return dir_; }

 private:
  std::string port_, dir_, tag_;
};

// A client with every event collected.
class TestClient : public TSyncSmtpCli {
 public:
  TestClient();
  using TCustomSmtpClient::ExecAsync;

  struct Done {
    TSmtpRequest request;
    uint16_t error;
  };
  std::vector<std::string> transcript, commands, responses;
  std::vector<Done> done;

  // Runs `start` and pumps until one more request has completed.
  Done Run(const std::function<void()>& start, int timeoutMs = 15000);
  bool TranscriptHas(const std::string& line) const;
  uintptr_t SocketHandle() const { return FSocket->HSocket(); }
};

// This machine's DNS name for the life of the object: the host name and its
// primary DNS suffix where Wine keeps them. GetComputerNameEx answers from
// them at once; Wine writes them afresh from the Linux host's name whenever
// its server starts.
class MachineName {
 public:
  MachineName(const std::string& host, const std::string& domain);
  ~MachineName();
  MachineName(const MachineName&) = delete;
  MachineName& operator=(const MachineName&) = delete;

 private:
  struct Value {
    const char* name;
    bool present;
    std::string text;
  };
  std::vector<Value> saved_;
};

// Pumps the thread's messages until `condition` holds or the time is up.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs);
void PumpFor(int ms);
std::string TempFile(const std::string& name, const std::string& bytes);
