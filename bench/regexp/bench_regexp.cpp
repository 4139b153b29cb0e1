// Address cleaning and MD5 against their peers, in one run. Address cleaning: every item
// is searched whole with the address pattern and the matched text taken out, once with
// clsMyRegExp and once with glibc's regcomp/regexec on the same pattern as a POSIX
// extended expression, over a realistic mix of recipient items and over long runs that
// cannot start a match; the results are compared item by item. MD5: the digest of a
// 100 MB file against `md5sum` of the same file. The two sides of each comparison take
// turns, round by round, and each time is the median of the rounds.
//
//   bench_regexp ITEMS ROUNDS MD5_FILE_FOLDER
#include <regex.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Md5.h"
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
  int pos = -1;
  std::string text;
  bool operator!=(const Found& other) const { return pos != other.pos || text != other.text; }
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The address cleaner's use of the engine: the item searched whole, the match taken out.
struct Ours {
  clsMyRegExp re;
  Found Run(const std::string& item) {
    re.SearchText = item;
    re.Start = 0;
    re.Range = static_cast<int32_t>(item.size());
    Found found;
    found.pos = re.Search();
    if (found.pos >= 0) found.text = re.Matches[0];
    return found;
  }
};

struct Glibc {
  regex_t re;
  Found Run(const std::string& item) {
    regmatch_t m[1];
    Found found;
    if (regexec(&re, item.c_str(), 1, m, 0) == 0) {
      found.pos = static_cast<int>(m[0].rm_so);
      found.text = item.substr(static_cast<size_t>(m[0].rm_so), static_cast<size_t>(m[0].rm_eo - m[0].rm_so));
    }
    return found;
  }
};

// Rounds in which the two sides take turns, the one that goes first changing each round;
// answers the two medians.
void Interleaved(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                 double& medianFirst, double& medianSecond) {
  std::vector<double> a, b;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      a.push_back(first());
      b.push_back(second());
    } else {
      b.push_back(second());
      a.push_back(first());
    }
  }
  medianFirst = Median(a);
  medianSecond = Median(b);
}

size_t differences = 0;

void Compare(const char* what, const std::string& item, const Found& ours, const Found& theirs) {
  if (!(ours != theirs)) return;
  if (differences++ < 5)
    std::fprintf(stderr, "%s differs on \"%.60s\": %d \"%.40s\" / %d \"%.40s\"\n", what, item.c_str(),
                 ours.pos, ours.text.c_str(), theirs.pos, theirs.text.c_str());
}

void AddressMix(Ours& ours, Glibc& glibc, size_t count, int rounds) {
  std::vector<int> kinds;
  std::vector<std::string> items = MakeItems(count, kinds);
  size_t bytes = 0;
  for (const std::string& item : items) bytes += item.size();
  std::vector<Found> a(items.size()), b(items.size());
  // Each side goes over the whole list in chunks, the other side taking the same chunk
  // right after, so that a change of load on the machine falls on both alike.
  const size_t kChunk = 2048;
  std::vector<double> timesOurs, timesGlibc;
  for (int round = 0; round < rounds; ++round) {
    double tOurs = 0, tGlibc = 0;
    for (size_t from = 0; from < items.size(); from += kChunk) {
      size_t to = std::min(from + kChunk, items.size());
      auto begin = std::chrono::steady_clock::now();
      for (size_t i = from; i < to; ++i) a[i] = ours.Run(items[i]);
      tOurs += Seconds(begin);
      begin = std::chrono::steady_clock::now();
      for (size_t i = from; i < to; ++i) b[i] = glibc.Run(items[i]);
      tGlibc += Seconds(begin);
    }
    timesOurs.push_back(tOurs);
    timesGlibc.push_back(tGlibc);
  }
  size_t matched = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (a[i].pos >= 0) ++matched;
    Compare("address mix", items[i], a[i], b[i]);
  }
  const double mOurs = Median(timesOurs), mGlibc = Median(timesGlibc);
  std::printf("address mix: %zu items (%zu bytes), %zu accepted\n", items.size(), bytes, matched);
  std::printf("  clsMyRegExp %.0f ns per item, glibc regexec %.0f ns per item\n", mOurs * 1e9 / items.size(),
              mGlibc * 1e9 / items.size());
  std::printf("ratio address mix (glibc / clsMyRegExp): %.2f\n", mGlibc / mOurs);

  // Each kind on its own, the same way, for where the time goes.
  std::printf("  %-28s %10s %10s %7s\n", "kind", "ours ns", "glibc ns", "ratio");
  for (int kind = 0; kind < kKindCount; ++kind) {
    if (kind == 1 || kind == 4) continue;  // listed twice in the mix
    std::vector<std::string> picked;
    for (size_t i = 0; i < items.size() && picked.size() < 20000; ++i)
      if (kinds[i] == kind) picked.push_back(items[i]);
    double kOurs, kGlibc;
    Interleaved(
        rounds,
        [&] {
          auto begin = std::chrono::steady_clock::now();
          for (const std::string& item : picked) ours.Run(item);
          return Seconds(begin);
        },
        [&] {
          auto begin = std::chrono::steady_clock::now();
          for (const std::string& item : picked) glibc.Run(item);
          return Seconds(begin);
        },
        kOurs, kGlibc);
    const double n = static_cast<double>(picked.size());
    std::printf("  %-28s %10.0f %10.0f %7.2f\n", kKinds[kind], kOurs * 1e9 / n, kGlibc * 1e9 / n,
                kGlibc / kOurs);
  }
}

// Repeats one search until about 20 ms have passed (at least once); answers the time of
// one search.
double TimeOne(const std::function<Found()>& search, Found& found) {
  int repeats = 0;
  auto begin = std::chrono::steady_clock::now();
  double elapsed = 0;
  do {
    found = search();
    ++repeats;
    elapsed = Seconds(begin);
  } while (elapsed < 0.02);
  return elapsed / repeats;
}

// Long texts in which almost no position can start a match: every start position used to
// re-read the rest of the run.
void LongRuns(Ours& ours, Glibc& glibc, int rounds) {
  std::string pairs;
  while (pairs.size() < 20000) pairs += "a@";
  struct Shape {
    const char* name;
    std::string text;
  } shapes[] = {
      {"2,000 \"<\" before \"@b.c\"", std::string(2000, '<') + "@b.c"},
      {"70,000 \"<\" before \"@b.c\"", std::string(70000, '<') + "@b.c"},
      {"20,000-byte local part before \"@b\"", std::string(20000, 'a') + "@b"},
      {"20,000 bytes of \"a@\"", pairs},
  };
  for (const Shape& shape : shapes) {
    Found a, b;
    double tOurs, tGlibc;
    Interleaved(
        rounds, [&] { return TimeOne([&] { return ours.Run(shape.text); }, a); },
        [&] { return TimeOne([&] { return glibc.Run(shape.text); }, b); }, tOurs, tGlibc);
    Compare(shape.name, shape.text, a, b);
    std::printf("%s: clsMyRegExp %.1f us, glibc regexec %.1f us\n", shape.name, tOurs * 1e6, tGlibc * 1e6);
    std::printf("ratio %s (glibc / clsMyRegExp): %.2f\n", shape.name, tGlibc / tOurs);
  }
  // At the full size glibc takes many seconds per search (it too re-reads the run), so
  // only our time is shown: it grows with the length, not with its square.
  const std::string longest = std::string(70000, 'a') + "@b";
  std::vector<double> times;
  Found found;
  for (int round = 0; round < rounds; ++round)
    times.push_back(TimeOne([&] { return ours.Run(longest); }, found));
  std::printf("70,000-byte local part before \"@b\": clsMyRegExp %.1f us (glibc not run: seconds)\n",
              Median(times) * 1e6);
}

std::string Hex(const uint8_t digest[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

// Reads the file in 64 KB pieces into the digest, as md5sum does with its buffer.
double OurMd5(const std::string& path, std::string& digest) {
  auto begin = std::chrono::steady_clock::now();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  std::vector<uint8_t> buffer(65536);
  TMD5Context context;
  MD5Init(context);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) MD5Update(context, buffer.data(), n);
  std::fclose(file);
  uint8_t bytes[16];
  MD5Final(bytes, context);
  digest = Hex(bytes);
  return Seconds(begin);
}

// md5sum as a process of its own, its answer read from a file: start-up is part of its
// time, a millisecond against a few hundred.
double Md5sum(const std::string& path, const std::string& answer, std::string& digest) {
  std::fflush(stdout);  // the child must not write our buffered lines again
  auto begin = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (std::freopen(answer.c_str(), "w", stdout) == nullptr) _exit(127);
    execlp("md5sum", "md5sum", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  double elapsed = Seconds(begin);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  char text[33] = {};
  FILE* file = std::fopen(answer.c_str(), "r");
  if (file == nullptr || std::fread(text, 1, 32, file) != 32) elapsed = -1;
  if (file != nullptr) std::fclose(file);
  digest = text;
  return elapsed;
}

bool Md5Against(const std::string& folder, int rounds) {
  const std::string path = folder + "/md5-100MB.bin", answer = folder + "/md5sum.out";
  const size_t kSize = 100u * 1000 * 1000;
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::mt19937 rng(1321);
    std::vector<uint32_t> block(16384);
    for (size_t written = 0; written < kSize; written += block.size() * 4) {
      for (uint32_t& word : block) word = rng();
      std::fwrite(block.data(), 1, std::min(block.size() * 4, kSize - written), file);
    }
    std::fclose(file);
  }
  std::string ourDigest, theirDigest;
  double tOurs, tTheirs;
  Interleaved(
      rounds, [&] { return OurMd5(path, ourDigest); }, [&] { return Md5sum(path, answer, theirDigest); },
      tOurs, tTheirs);
  std::remove(path.c_str());
  std::remove(answer.c_str());
  if (tOurs < 0 || tTheirs < 0 || ourDigest != theirDigest) {
    std::fprintf(stderr, "MD5 differs or failed: %s / %s\n", ourDigest.c_str(), theirDigest.c_str());
    return false;
  }
  std::printf("MD5 over 100 MB: ours %.3f s (%.0f MB/s), md5sum %.3f s (%.0f MB/s)\n", tOurs, 100 / tOurs,
              tTheirs, 100 / tTheirs);
  std::printf("ratio MD5 (md5sum time / ours): %.2f\n", tTheirs / tOurs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = argc > 1 ? static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string folder = argc > 3 ? argv[3] : ".";
  if (rounds < 1) rounds = 1;

  Ours ours;
  ours.re.SetSyntax(35);
  ours.re.Pattern = kAddressPattern;
  if (ours.re.Compile() != 0) {
    std::fprintf(stderr, "clsMyRegExp: %s\n", ours.re.ErrorText.c_str());
    return 1;
  }
  Glibc glibc;
  if (regcomp(&glibc.re, kAddressPattern, REG_EXTENDED) != 0) {
    std::fprintf(stderr, "regcomp failed\n");
    return 1;
  }
  std::printf("medians of %d interleaved rounds; a ratio above 1: ours is faster\n", rounds);
  AddressMix(ours, glibc, count, rounds);
  LongRuns(ours, glibc, rounds);
  regfree(&glibc.re);
  bool md5 = Md5Against(folder, rounds);
  if (differences > 0) std::fprintf(stderr, "results that differ from glibc: %zu\n", differences);
  return differences == 0 && md5 ? 0 : 2;
}
