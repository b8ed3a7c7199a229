// The search index on a generated site: N pages of about 3 KiB in folders
// of 100, indexed from nothing, then asked a mix of searches, then opened
// again over the unchanged pages.
//
//   leafpress_search_bench [PAGES] [FOLDER]     (10000 pages; a temporary folder)
//   leafpress_search_bench --reuse FOLDER       (the queries again, over what a run left in FOLDER)
//
// Prints indexing pages/s, query latency median and p99, the cache size
// against the HTML's, and the second start's time. Goals: 2,000 pages/s on
// one core; median under 10 ms and p99 under 50 ms at 100,000 pages; a cache
// under half the HTML; a second start under 2 s at 100,000 pages.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "search/search_index.hpp"
#include "text/utf8.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Processor seconds of the whole process (every thread) and of the calling
// thread: the machine may be shared, and the indexer runs at the lowest
// priority, so wall time alone says little.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Words of 3 to 10 letters, drawn with a Zipf-like law as in real text.
class Words {
 public:
  explicit Words(size_t count) : rng_(42) {
    std::uniform_int_distribution<int> length(3, 10);
    std::uniform_int_distribution<int> letter('a', 'z');
    for (size_t i = 0; i < count; ++i) {
      std::string word;
      for (int n = length(rng_); n > 0; --n) word += static_cast<char>(letter(rng_));
      words_.push_back(word);
    }
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
      sum += 1.0 / static_cast<double>(i + 1);
      cumulative_.push_back(sum);
    }
  }
  const std::string& Next() {
    std::uniform_real_distribution<double> pick(0, cumulative_.back());
    const size_t at = std::lower_bound(cumulative_.begin(), cumulative_.end(), pick(rng_)) - cumulative_.begin();
    return words_[std::min(at, words_.size() - 1)];
  }
  std::string Sentence(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + Next();
    return text;
  }
  const std::string& At(size_t rank) const { return words_[rank]; }

 private:
  std::mt19937_64 rng_;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

std::string MakePage(Words& words, size_t number) {
  std::string page = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + words.Sentence(4) +
                     "</title><link rel=\"stylesheet\" href=\"../style.css\"><script src=\"../app.js\"></script>"
                     "</head><body><nav><a href=\"../index.htm\">Home</a> <a href=\"p" +
                     std::to_string(number + 1) + ".htm\">Next</a></nav><main><h1>" + words.Sentence(5) + "</h1>";
  while (page.size() < 2900) {
    page += "<h2>" + words.Sentence(3) + "</h2><p>" + words.Sentence(40) + " <a href=\"#s\">" + words.Sentence(2) +
            "</a> " + words.Sentence(20) + "</p>";
  }
  return page + "</main><footer>page " + std::to_string(number) + "</footer></body></html>\n";
}

uint64_t Generate(const fs::path& site, size_t pages) {
  Words words(20000);
  uint64_t bytes = 0;
  for (size_t i = 0; i < pages; ++i) {
    const fs::path folder = site / std::string("part").append(std::to_string(i / 100));
    if (i % 100 == 0) fs::create_directories(folder);
    const std::string page = MakePage(words, i);
    std::ofstream(folder / std::string("p").append(std::to_string(i)).append(".htm"), std::ios::binary) << page;
    bytes += page.size();
  }
  return bytes;
}

uint64_t CacheBytes(const fs::path& cache) {
  uint64_t bytes = 0;
  for (const char* suffix : {"", "-wal"}) {
    std::error_code error;
    const auto size = fs::file_size(cache.string() + suffix, error);
    if (!error) bytes += size;
  }
  return bytes;
}

// The kinds of query asked, in the order Queries() makes them.
const char* const kQueryKinds[] = {"common word", "middling word", "rare word", "two words", "phrase", "prefix"};
constexpr size_t kKindCount = std::size(kQueryKinds);

std::vector<std::string> Queries() {
  Words words(20000);  // the same words, by rank: common, middling, rare
  std::vector<std::string> queries;
  for (size_t i = 0; i < 50; ++i) {
    queries.push_back(words.At(i));                                        // in most pages
    queries.push_back(words.At(100 + i * 7));                              // in some
    queries.push_back(words.At(5000 + i * 97));                            // in few
    queries.push_back(words.At(200 + i) + " " + words.At(300 + i));        // two words
    queries.push_back("\"" + words.At(i) + " " + words.At(i + 1) + "\"");  // a phrase
    queries.push_back(words.At(1000 + i).substr(0, 3) + "*");              // a prefix
  }
  return queries;
}

double At(const std::vector<double>& sorted, double q) { return sorted[static_cast<size_t>(q * (sorted.size() - 1))]; }

// Asks every query twice; prints the latency overall and for each kind.
void MeasureQueries(leafpress::search::SearchIndex& index) {
  const std::vector<std::string> queries = Queries();
  std::vector<double> latencies;
  std::vector<double> cpu_latencies;
  std::vector<std::vector<double>> by_kind(kKindCount);
  uint64_t hits = 0;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < queries.size(); ++i) {
      const auto asked = Clock::now();
      const double cpu_asked = ThreadCpuSeconds();
      const auto results = index.Query(queries[i], 0);
      latencies.push_back(Seconds(asked) * 1000);
      cpu_latencies.push_back((ThreadCpuSeconds() - cpu_asked) * 1000);
      by_kind[i % kKindCount].push_back(latencies.back());
      hits += results.hits.size();
      if (!results.error.empty()) std::fprintf(stderr, "query %s: %s\n", queries[i].c_str(), results.error.c_str());
    }
  }
  std::sort(latencies.begin(), latencies.end());
  std::sort(cpu_latencies.begin(), cpu_latencies.end());
  std::printf("queries: %zu, wall median %.2f ms, p99 %.2f ms; processor median %.2f ms, p99 %.2f ms (%.1f hits each)\n",
              latencies.size(), At(latencies, 0.5), At(latencies, 0.99), At(cpu_latencies, 0.5),
              At(cpu_latencies, 0.99), static_cast<double>(hits) / latencies.size());
  for (size_t kind = 0; kind < kKindCount; ++kind) {
    std::sort(by_kind[kind].begin(), by_kind[kind].end());
    std::printf("  %-13s median %.2f ms, worst %.2f ms\n", kQueryKinds[kind], At(by_kind[kind], 0.5),
                by_kind[kind].back());
  }
}

leafpress::search::SearchConsole Quiet() {
  return [](leafpress::search::SearchNote note, const std::string& line) {
    if (note == leafpress::search::SearchNote::kMessage) std::fprintf(stderr, "%s\n", line.c_str());
  };
}

}  // namespace

// Only the queries, over a site and cache an earlier run left in FOLDER.
int Reuse(const fs::path& root) {
  const std::wstring site_text = leafpress::utf8::Decode((root / "site").string());
  const std::wstring cache_text = leafpress::utf8::Decode((root / "cache" / "index.sqlite").string());
  leafpress::search::SearchIndex index(site_text, cache_text, Quiet());
  index.Start();
  index.WaitIdle(3600 * 1000);
  MeasureQueries(index);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--reuse") return Reuse(argv[2]);
  const size_t pages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  const fs::path root = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "leafpress-search-bench";
  fs::remove_all(root);
  const fs::path site = root / "site";
  const fs::path cache = root / "cache" / "index.sqlite";
  const std::wstring site_text = leafpress::utf8::Decode(site.string());
  const std::wstring cache_text = leafpress::utf8::Decode(cache.string());

  const auto generating = Clock::now();
  const uint64_t html_bytes = Generate(site, pages);
  std::printf("generated %zu pages, %.1f MiB of HTML, in %.1f s\n", pages, html_bytes / 1048576.0, Seconds(generating));

  double first_seconds = 0;
  {
    const auto start = Clock::now();
    const double cpu_start = ProcessCpuSeconds();
    leafpress::search::SearchIndex index(site_text, cache_text, Quiet());
    index.Start();
    index.WaitIdle(3600 * 1000);
    first_seconds = Seconds(start);
    const double cpu = ProcessCpuSeconds() - cpu_start;
    std::printf("indexing: %.1f s wall, %.0f pages/s; %.1f s of processor, %.0f pages/s, %.1f MiB/s of HTML\n",
                first_seconds, pages / first_seconds, cpu, pages / cpu, html_bytes / 1048576.0 / cpu);

    MeasureQueries(index);
  }
  const uint64_t cache_bytes = CacheBytes(cache);
  std::printf("cache: %.1f MiB, %.2f of the HTML's size\n", cache_bytes / 1048576.0,
              static_cast<double>(cache_bytes) / html_bytes);
  {
    const auto start = Clock::now();
    const double cpu_start = ProcessCpuSeconds();
    leafpress::search::SearchIndex index(site_text, cache_text, Quiet());
    index.Start();
    index.WaitIdle(3600 * 1000);
    std::printf("second start: %.2f s wall, %.2f s of processor, %llu pages read again\n", Seconds(start),
                ProcessCpuSeconds() - cpu_start, static_cast<unsigned long long>(index.Progress().read));
  }
  if (argc <= 2) fs::remove_all(root);
  return 0;
}
