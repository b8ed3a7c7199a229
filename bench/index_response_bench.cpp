// The folder index response, whole and by its steps, for folders of 1,000,
// 10,000 and 100,000 pages. The "per_entry" counters give the time per
// listed entry; they should stay level as the folder grows (linear cost).
//
// BM_IndexRespond: what the server does for an index request: list, build
// the page, write it as UTF-8 text, hand it to the store's thread and wait
// (at most 50 ms) while it stores it as its numbered file. The counter is
// set back before each answer, so every answer stores the same file anew
// (the server writes a new file each time).
// BM_IndexRespondKept: the same with the page kept between answers
// (server/answers/index_page_cache.hpp), as the server answers a folder
// that has not changed: one status check of the folder, the page's bytes
// shared, the store's write. The cache's clock runs ahead, so the folder
// just made counts as settled at once, as it would two seconds later.
// BM_IndexPage: the page text alone (listing, element tree, text).
// BM_IndexListing: the listing and its two filters alone.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fs/enumerate.hpp"
#include "html/htmout.hpp"
#include "platform/platform.hpp"
#include "server/answers/index_response.hpp"
#include "text/utf8.hpp"

namespace {

// A folder under /tmp holding `count` pages named as the comparison script
// names them (page_0001.htm ... with as many digits as the count has),
// created in reverse order; the work folder of stored pages lies beside it.
// Removed again when the benchmark ends.
class Fixture {
 public:
  explicit Fixture(int64_t count) {
    std::string pattern = "/tmp/leafpress-bench-XXXXXX";
    root_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    leafpress::platform::KeepFreedMemoryForReuse();  // as the server does
    std::filesystem::create_directories(root_ + "/tmp");
    std::filesystem::create_directories(root_ + "/many");
    const int width = static_cast<int>(std::to_string(count).size());
    for (int64_t i = count; i >= 1; --i) {
      char name[64];
      std::snprintf(name, sizeof name, "/many/page_%0*lld.htm", width, static_cast<long long>(i));
      std::ofstream(root_ + name) << "page " << i << "\n";
    }
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // The folder as the server maps "/many/": with its final separator.
  std::wstring Folder() const { return leafpress::utf8::Decode(root_ + "/many") + L"\\"; }

 private:
  std::string root_;
};

benchmark::Counter TimePer(int64_t count) {
  return benchmark::Counter(static_cast<double>(count),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_IndexRespond(benchmark::State& state) {
  const Fixture fixture(state.range(0));
  const std::wstring folder = fixture.Folder();
  leafpress::IndexStore store;
  std::size_t bytes = 0;
  for (auto _ : state) {
    int32_t counter = 0;
    const leafpress::IndexPage sent = leafpress::Index_Respond(folder, 51234, counter, store);
    bytes = sent.bytes.size();
    benchmark::DoNotOptimize(sent.bytes.body->data());
  }
  state.counters["per_entry"] = TimePer(state.range(0));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_IndexRespond)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

int64_t ClockAhead() { return leafpress::platform::CurrentTime() + 60; }

void BM_IndexRespondKept(benchmark::State& state) {
  const Fixture fixture(state.range(0));
  const std::wstring folder = fixture.Folder();
  leafpress::IndexStore store;
  leafpress::IndexPageCache pages({}, &ClockAhead);
  std::size_t bytes = 0;
  for (auto _ : state) {
    int32_t counter = 0;
    const leafpress::IndexPage sent = leafpress::Index_Respond(folder, 51234, counter, store, pages);
    bytes = sent.bytes.size();
    benchmark::DoNotOptimize(sent.bytes.body->data());
  }
  state.counters["per_entry"] = TimePer(state.range(0));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["made"] = static_cast<double>(pages.counts().made);
}
BENCHMARK(BM_IndexRespondKept)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_IndexPage(benchmark::State& state) {
  const Fixture fixture(state.range(0));
  const std::wstring folder = fixture.Folder();
  for (auto _ : state) {
    const std::wstring page = leafpress::Make_index(folder);
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["per_entry"] = TimePer(state.range(0));
}
BENCHMARK(BM_IndexPage)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_IndexListing(benchmark::State& state) {
  const Fixture fixture(state.range(0));
  const std::wstring folder = fixture.Folder();
  for (auto _ : state) {
    const leafpress::StringList listing = leafpress::EnumFiles(folder.c_str(), true);
    const leafpress::StringList folders = leafpress::ExtractFolders(listing);
    const leafpress::StringList files = leafpress::ExtractFiles(listing, L"*.htm*");
    benchmark::DoNotOptimize(folders.data());
    benchmark::DoNotOptimize(files.data());
  }
  state.counters["per_entry"] = TimePer(state.range(0));
}
BENCHMARK(BM_IndexListing)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
