// Listing one folder of many entries: the platform listing (read, status of
// each entry, sort) and the index page's two filters on top of it.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fs/enumerate.hpp"
#include "platform/platform.hpp"
#include "text/utf8.hpp"

namespace {

// A folder under /tmp holding `count` entries: every tenth a folder, the rest
// files, a third of them *.htm; removed again when the benchmark ends.
class Fixture {
 public:
  explicit Fixture(int count) {
    std::string pattern = "/tmp/leafpress-bench-XXXXXX";
    root_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    for (int i = 0; i < count; ++i) {
      const std::string name = root_ + "/entry_" + std::to_string(count - i);
      if (i % 10 == 0) {
        std::filesystem::create_directory(name);
      } else {
        std::ofstream(name + (i % 3 == 0 ? ".htm" : ".txt")) << "x";
      }
    }
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::wstring Text() const { return leafpress::utf8::Decode(root_); }

 private:
  std::string root_;
};

void BM_ListFolder(benchmark::State& state) {
  const Fixture fixture(static_cast<int>(state.range(0)));
  const std::wstring folder = fixture.Text();
  leafpress::platform::FolderEntries entries;
  for (auto _ : state) {
    leafpress::platform::ListFolder(folder, entries);
    benchmark::DoNotOptimize(entries.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListFolder)->Arg(100)->Arg(10000);

void BM_IndexPageListings(benchmark::State& state) {
  const Fixture fixture(static_cast<int>(state.range(0)));
  const std::wstring folder = fixture.Text();
  for (auto _ : state) {
    auto folders = leafpress::EnumFolders(folder.c_str());
    auto pages = leafpress::EnumFiles(folder.c_str(), L"*.htm*");
    benchmark::DoNotOptimize(folders.data());
    benchmark::DoNotOptimize(pages.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndexPageListings)->Arg(100)->Arg(10000);

}  // namespace
