// One trace entry (open, size check, one append write, close) and storing
// one index page as UTF-8: both run once per failure or per index request.
// The data home and the temporary folder point into a private folder.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "env/trace_log.hpp"
#include "fs/file_write.hpp"
#include "text/utf8.hpp"

namespace {

class Fixture {
 public:
  Fixture() {
    std::string pattern = "/tmp/leafpress-bench-XXXXXX";
    root_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    setenv("TMPDIR", root_.c_str(), 1);
    setenv("HOME", root_.c_str(), 1);
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::wstring Text(const std::string& below) const { return leafpress::utf8::Decode(root_ + "/" + below); }

 private:
  std::string root_;
};

void BM_TraceEntry(benchmark::State& state) {
  const Fixture fixture;
  const std::wstring message = L"Can't create " + fixture.Text("some/missing/folder");
  for (auto _ : state) benchmark::DoNotOptimize(leafpress::mv_Trace(message));
}
BENCHMARK(BM_TraceEntry);

void BM_SaveIndexPage(benchmark::State& state) {
  const Fixture fixture;
  const std::wstring path = fixture.Text("50000_0001.htm");
  std::wstring page;
  while (page.size() < static_cast<size_t>(state.range(0))) {
    page += L"<a href=\"Bl\u00e4tter/\">Bl\u00e4tter/</a>\t<br>\r\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(leafpress::SaveUTF8(path.c_str(), page, false));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveIndexPage)->Arg(4 << 10)->Arg(256 << 10);

}  // namespace
