// The address cleaner on long entries: each entry is cleaned whole, as
// "SMTP-ToAssign" cleans its parameter, ROUNDS times; the median time of
// each kind is printed as "time KIND: MICROSECONDS (N kept)". With KIND (a
// number from 0) only that one. bench/address/run builds it from two trees
// and compares them in one run.
//
//   bench_address BYTES ROUNDS [KIND]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Classes.h"
#include "Plugin_functions.h"

namespace {

// Repeats `piece` until the entry holds `bytes` bytes.
std::string Fill(const std::string& piece, size_t bytes) {
  std::string out;
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

std::vector<std::pair<const char*, std::string>> Entries(size_t bytes) {
  return {
      {"list with commas", Fill("jo.smith@example.com, ", bytes)},
      {"list of named mailboxes", Fill("Jo Smith <jo.smith@example.com>, ", bytes)},
      {"list with semicolons", Fill("jo.smith@example.com; ", bytes)},
      {"list of quoted names", Fill("\"Smith, Jo\" <jo.smith@example.com>, ", bytes)},
      {"list with comments", Fill("jo.smith@example.com (Smith, Jo), ", bytes)},
      {"one long quoted name", "\"" + Fill("Jo Smith ", bytes - 40) + "\" <jo.smith@example.com>"},
      {"parentheses left open", Fill("(", bytes)},
      {"quotes", Fill("\"", bytes)},
      {"angle brackets before the address", Fill("<", bytes) + "@b.c"},
      {"a long local part", Fill("a", bytes) + "@b"},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: bench_address BYTES ROUNDS [KIND]\n");
    return 2;
  }
  const size_t bytes = std::strtoul(argv[1], nullptr, 10);
  const int rounds = std::atoi(argv[2]);
  const int only = argc == 4 ? std::atoi(argv[3]) : -1;
  clsPluginFunctions f;
  int kind = -1;
  for (const auto& entry : Entries(bytes)) {
    if (++kind != only && only >= 0) continue;
    std::vector<double> times;
    size_t kept = 0;
    for (int r = 0; r < rounds; ++r) {
      TStringList params, valid, invalid;
      params.Add(entry.second);
      const auto start = std::chrono::steady_clock::now();
      f.CleanEmailAddresses(params, valid, invalid);
      times.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      kept = static_cast<size_t>(valid.Count());
    }
    std::sort(times.begin(), times.end());
    std::printf("time %s: %.0f (%zu kept)\n", entry.first, times[times.size() / 2], kept);
  }
  return 0;
}
