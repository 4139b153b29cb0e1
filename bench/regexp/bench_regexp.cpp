// Address-cleaning workload: every item is searched whole with the address pattern and
// the matched text taken out, once with clsMyRegExp and once with glibc's regcomp/regexec
// on the same pattern as a POSIX extended expression. Both runs see the same items; the
// results are compared item by item.
#include <regex.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Plugin_regexp.h"

namespace {

const char kAddressPattern[] = "<*[^ \"()<>,@]+@[^ \"()<>,\\.]+\\.[^ \"()<>,]+>*";

std::string Word(std::mt19937& rng, int minLen, int maxLen) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  int n = minLen + static_cast<int>(rng() % static_cast<unsigned>(maxLen - minLen + 1));
  std::string w;
  for (int i = 0; i < n; ++i) w += letters[rng() % 36];
  return w;
}

std::string Address(std::mt19937& rng) {
  std::string local = Word(rng, 3, 10);
  if (rng() % 2) local += "." + Word(rng, 2, 8);
  std::string domain = Word(rng, 3, 10) + "." + Word(rng, 2, 3);
  if (rng() % 3 == 0) domain = Word(rng, 2, 6) + "." + domain;
  return local + "@" + domain;
}

// What users type into recipient fields: bare and bracketed addresses, display names,
// quoted names with commas, comments, and a share of items the pattern rejects.
const char* const kKinds[] = {"bare address",      "bare address",   "<address>",
                              "name <address>",    "name <address>", "\"last, first\" <address>",
                              "address (comment)", "no dot after @", "no @",
                              "name <bad.>"};
constexpr int kKindCount = 10;

std::vector<std::string> MakeItems(size_t count, std::vector<int>& kinds) {
  std::mt19937 rng(20240611);
  std::vector<std::string> items;
  items.reserve(count);
  while (items.size() < count) {
    std::string name = Word(rng, 3, 8) + " " + Word(rng, 4, 10);
    int kind = static_cast<int>(rng() % kKindCount);
    kinds.push_back(kind);
    switch (kind) {
      case 0:
      case 1: items.push_back(Address(rng)); break;
      case 2: items.push_back("<" + Address(rng) + ">"); break;
      case 3:
      case 4: items.push_back(name + " <" + Address(rng) + ">"); break;
      case 5:
        items.push_back("\"" + Word(rng, 3, 8) + ", " + Word(rng, 3, 8) + "\" <" + Address(rng) + ">");
        break;
      case 6: items.push_back(Address(rng) + " (" + name + ")"); break;
      case 7: items.push_back(Word(rng, 3, 10) + "@" + Word(rng, 3, 10)); break;  // no dot after "@"
      case 8: items.push_back(name + " " + Word(rng, 3, 8)); break;               // no "@" at all
      default: items.push_back(name + " <" + Word(rng, 3, 8) + "@" + Word(rng, 3, 8) + ".>"); break;
    }
  }
  return items;
}

struct Found {
  int pos;
  std::string text;
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<int> kinds;
  std::vector<std::string> items = MakeItems(count, kinds);
  size_t bytes = 0;
  for (const std::string& item : items) bytes += item.size();

  clsMyRegExp re;
  re.SetSyntax(35);
  re.Pattern = kAddressPattern;
  if (re.Compile() != 0) {
    std::fprintf(stderr, "clsMyRegExp: %s\n", re.ErrorText.c_str());
    return 1;
  }
  regex_t posix;
  if (regcomp(&posix, kAddressPattern, REG_EXTENDED) != 0) {
    std::fprintf(stderr, "regcomp failed\n");
    return 1;
  }

  // The two engines take turns over the same chunks of items, so that a change of load
  // on the machine falls on both alike; the best round counts.
  const size_t kChunk = 2048;
  std::vector<Found> ours(items.size()), theirs(items.size());
  double bestOurs = 1e30, bestTheirs = 1e30;
  for (int round = 0; round < rounds; ++round) {
    double timeOurs = 0, timeTheirs = 0;
    for (size_t from = 0; from < items.size(); from += kChunk) {
      size_t to = from + kChunk < items.size() ? from + kChunk : items.size();
      auto begin = std::chrono::steady_clock::now();
      for (size_t i = from; i < to; ++i) {
        re.SearchText = items[i];
        re.Start = 0;
        re.Range = static_cast<int32_t>(items[i].size());
        int pos = re.Search();
        ours[i].pos = pos;
        ours[i].text = pos >= 0 ? re.Matches[0] : std::string();
      }
      timeOurs += Seconds(begin);

      begin = std::chrono::steady_clock::now();
      for (size_t i = from; i < to; ++i) {
        regmatch_t m[1];
        if (regexec(&posix, items[i].c_str(), 1, m, 0) == 0) {
          theirs[i].pos = static_cast<int>(m[0].rm_so);
          theirs[i].text =
              items[i].substr(static_cast<size_t>(m[0].rm_so), static_cast<size_t>(m[0].rm_eo - m[0].rm_so));
        } else {
          theirs[i].pos = -1;
          theirs[i].text.clear();
        }
      }
      timeTheirs += Seconds(begin);
    }
    if (timeOurs < bestOurs) bestOurs = timeOurs;
    if (timeTheirs < bestTheirs) bestTheirs = timeTheirs;
  }

  size_t differ = 0, matched = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (ours[i].pos >= 0) ++matched;
    if (ours[i].pos != theirs[i].pos || ours[i].text != theirs[i].text) {
      if (differ < 5)
        std::fprintf(stderr, "differs: \"%s\": %d \"%s\" / %d \"%s\"\n", items[i].c_str(), ours[i].pos,
                     ours[i].text.c_str(), theirs[i].pos, theirs[i].text.c_str());
      ++differ;
    }
  }
  std::printf("items: %zu (%zu bytes), accepted: %zu, results that differ: %zu\n", items.size(), bytes,
              matched, differ);
  std::printf("clsMyRegExp:     %.3f s (%.0f ns per item)\n", bestOurs, bestOurs * 1e9 / items.size());
  std::printf("glibc regexec:   %.3f s (%.0f ns per item)\n", bestTheirs, bestTheirs * 1e9 / items.size());
  std::printf("ratio glibc / clsMyRegExp: %.2f (above 1: clsMyRegExp is faster)\n", bestTheirs / bestOurs);
  // Each kind on its own, the same way, for where the time goes.
  std::printf("%-28s %10s %10s %7s\n", "kind", "ours ns", "glibc ns", "ratio");
  for (int kind = 0; kind < kKindCount; ++kind) {
    if (kind == 1 || kind == 4) continue;  // listed twice in the mix
    std::vector<std::string> picked;
    for (size_t i = 0; i < items.size() && picked.size() < 20000; ++i)
      if (kinds[i] == kind) picked.push_back(items[i]);
    std::vector<Found> kindOurs(picked.size()), kindTheirs(picked.size());
    double bestKindOurs = 1e30, bestKindTheirs = 1e30;
    for (int round = 0; round < rounds; ++round) {
      auto begin = std::chrono::steady_clock::now();
      for (size_t i = 0; i < picked.size(); ++i) {
        re.SearchText = picked[i];
        re.Start = 0;
        re.Range = static_cast<int32_t>(picked[i].size());
        kindOurs[i].pos = re.Search();
        kindOurs[i].text = kindOurs[i].pos >= 0 ? re.Matches[0] : std::string();
      }
      double t = Seconds(begin);
      if (t < bestKindOurs) bestKindOurs = t;
      begin = std::chrono::steady_clock::now();
      for (size_t i = 0; i < picked.size(); ++i) {
        regmatch_t m[1];
        kindTheirs[i].pos =
            regexec(&posix, picked[i].c_str(), 1, m, 0) == 0 ? static_cast<int>(m[0].rm_so) : -1;
        kindTheirs[i].text = kindTheirs[i].pos >= 0
                                 ? picked[i].substr(static_cast<size_t>(m[0].rm_so),
                                                    static_cast<size_t>(m[0].rm_eo - m[0].rm_so))
                                 : std::string();
      }
      t = Seconds(begin);
      if (t < bestKindTheirs) bestKindTheirs = t;
    }
    double n = static_cast<double>(picked.size());
    std::printf("%-28s %10.0f %10.0f %7.2f\n", kKinds[kind], bestKindOurs * 1e9 / n, bestKindTheirs * 1e9 / n,
                bestKindTheirs / bestKindOurs);
  }
  regfree(&posix);
  return differ == 0 ? 0 : 2;
}
