// Sends one message with a generated body through TSmtpCli, the way the
// plug-in's mail driver does (Open, RSET, MAIL FROM, RCPT TO, DATA with the
// body from OnGetData, QUIT), and prints its timing and peak memory.
//   smtp_bench HOST PORT BODY_BYTES
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Forms.h"
#include "Smtpprot.h"

namespace {

bool busy = false;
uint16_t lastError = 0;

void Request(TSmtpCli& client, void (TCustomSmtpClient::*request)(), const char* what) {
  busy = true;
  (client.*request)();
  Application->ProcessMessagesUntil([] { return !busy; }, INFINITE);
  if (lastError != 0) {
    std::fprintf(stderr, "%s failed: %s\n", what, client.ErrorMessage().c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: smtp_bench HOST PORT BODY_BYTES\n");
    return 2;
  }
  const long long bodyBytes = std::atoll(argv[3]);
  const long long lines = bodyBytes / 78;  // 76 characters and CR LF each

  TSmtpCli client(nullptr);
  client.Host = argv[1];
  client.Port = argv[2];
  client.FromName = "alice@x.test";
  client.RcptName().Add("bob@x.test");
  client.OnRequestDone = [](TObject*, TSmtpRequest, uint16_t error) {
    lastError = error;
    busy = false;
  };
  // Like the driver: the transcript keeps the dialogue, not the body lines.
  long long shown = 0;
  bool inBody = false;
  std::string transcript;
  client.OnDisplay = [&](TObject*, const std::string& line) {
    if (inBody) return;
    ++shown;
    transcript += line;
  };
  client.OnProcessHeader = [](TObject*, TStrings* header) {
    header->Clear();
    header->Add("From: alice@x.test");
    header->Add("To: bob@x.test");
    header->Add("Subject: benchmark");
  };
  client.OnGetData = [&](TObject*, int lineNum, char* line, int, bool& more) {
    inBody = lineNum <= lines;
    if (!inBody) {
      more = false;
      return;
    }
    std::snprintf(line, 77, "%08d %s", lineNum,
                  "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  };

  LARGE_INTEGER frequency, start, sent, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  Request(client, &TCustomSmtpClient::Open, "Open");
  Request(client, &TCustomSmtpClient::Rset, "Rset");
  Request(client, &TCustomSmtpClient::MailFrom, "MailFrom");
  Request(client, &TCustomSmtpClient::RcptTo, "RcptTo");
  Request(client, &TCustomSmtpClient::Data, "Data");
  QueryPerformanceCounter(&sent);
  Request(client, &TCustomSmtpClient::Quit, "Quit");
  QueryPerformanceCounter(&end);

  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  auto ms = [&](const LARGE_INTEGER& a, const LARGE_INTEGER& b) {
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(frequency.QuadPart);
  };
  std::printf("lines=%lld send_ms=%.1f total_ms=%.1f peak_working_set=%llu peak_pagefile=%llu\n", lines,
              ms(start, sent), ms(start, end), static_cast<unsigned long long>(memory.PeakWorkingSetSize),
              static_cast<unsigned long long>(memory.PeakPagefileUsage));
  return 0;
}
