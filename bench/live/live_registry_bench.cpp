// What a request with a Referer costs live mode, and what the registry holds
// after many loads: a page inside the served folder can send any Referer of
// ours (fetch with a referrer), so both must stay bounded.
//
//   build/release/bench/leafpress_bench --benchmark_filter=Live
//
// Goals: a request under 1 ms with 64 open streams and a graph of 300 pages
// that each loaded 300 files; the process under 64 MiB after 1024 pages
// each asked for 512 files with 16 KB names.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "server/live/live_registry.hpp"

namespace leafpress {
namespace {

const auto kNow = std::chrono::steady_clock::now();

std::wstring Key(int page, int load) { return L"p" + std::to_wstring(page) + L"/f" + std::to_wstring(load) + L".css"; }
std::wstring Page(int page) { return L"p" + std::to_wstring(page) + L".htm"; }

// 300 pages, each loaded 300 files shared among them, 64 pages open.
LiveRegistry& Graph() {
  static LiveRegistry* registry = [] {
    auto* made = new LiveRegistry(std::size_t{1} << 30);
    for (int page = 0; page < 300; ++page) {
      made->Served(Page(page), L"/srv/" + Page(page), {}, kNow);
      for (int load = 0; load < 300; ++load) {
        const std::wstring key = Key(load % 7, load);
        made->Loaded(Page(page), key, L"/srv/" + key, true);
      }
    }
    for (int page = 0; page < 64; ++page) made->Open(Page(page));
    return made;
  }();
  return *registry;
}

// A page asks again for what it loaded before: the common request.
void BM_LiveLoadAgain(benchmark::State& state) {
  LiveRegistry& registry = Graph();
  int n = 0;
  for (auto _ : state) {
    const int load = n++ % 300;
    const std::wstring key = Key(load % 7, load);
    benchmark::DoNotOptimize(registry.Loaded(Page(n % 64), key, L"/srv/" + key, true));
  }
}
BENCHMARK(BM_LiveLoadAgain);

// An open page loads a file new to it: the index grows by one edge and the
// openers of the page reach the file.
void BM_LiveLoadNew(benchmark::State& state) {
  LiveRegistry& registry = Graph();
  int n = 0;
  for (auto _ : state) {
    const std::wstring key = L"new/" + std::to_wstring(n++) + L".js";
    benchmark::DoNotOptimize(registry.Loaded(Page(n % 64), key, L"/srv/" + key, false));
  }
}
BENCHMARK(BM_LiveLoadNew);

// A change told to every open page: the work of one settled burst per page.
void BM_LiveTellAll(benchmark::State& state) {
  LiveRegistry& registry = Graph();
  for (auto _ : state) {
    for (int page = 0; page < 64; ++page) {
      LiveRegistry::Told told;
      registry.Tell(Page(page), L"/srv/" + Key(3, 3), told);
      benchmark::DoNotOptimize(told);
    }
  }
}
BENCHMARK(BM_LiveTellAll);

std::size_t ResidentBytes() {
  std::ifstream status("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  status >> pages >> resident;
  return resident * 4096;
}

// The attack on memory: 1024 pages, each asking for 512 files whose names
// are 16 KB long. Reports the registry's bytes and the process's size.
void BM_LiveManyLoads(benchmark::State& state) {
  for (auto _ : state) {
    LiveRegistry registry;
    const std::wstring long_name(16 * 1024 / sizeof(wchar_t), L'x');
    for (int page = 0; page < 1024; ++page) {
      registry.Served(Page(page), L"/srv/" + Page(page), {}, kNow);
      for (int load = 0; load < 512; ++load) {
        const std::wstring key = long_name + std::to_wstring(page) + L"-" + std::to_wstring(load);
        registry.Loaded(Page(page), key, L"/srv/" + key, false);
      }
    }
    state.counters["registry_MiB"] = static_cast<double>(registry.Bytes()) / (1 << 20);
    state.counters["rss_MiB"] = static_cast<double>(ResidentBytes()) / (1 << 20);
  }
}
BENCHMARK(BM_LiveManyLoads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace leafpress
