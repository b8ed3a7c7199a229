// Requests through the handler, without sockets.
//
// BM_MissingPathLevels: a target naming thousands of folder levels that do
// not exist: the longest path a request head of 16 KiB can carry. Its cost
// must grow with the levels that exist, not with the levels named, or one
// such request holds up every other client.
//
// BM_SmallFile: the everyday request, a small page asked for again and
// again: the handler's work and the writing of the response head, which is
// all the server does per request besides receiving and sending.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "server/answers/request_handler.hpp"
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
    std::filesystem::create_directories(root_ + "/site");
    std::ofstream(root_ + "/site/a.htm") << "<p>a</p>";
    std::ofstream(root_ + "/site/page.htm") << std::string(1024, 'x');
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::wstring Site() const { return leafpress::utf8::Decode(root_ + "/site"); }

 private:
  std::string root_;
};

void BM_MissingPathLevels(benchmark::State& state) {
  const Fixture fixture;
  std::ostringstream console;
  leafpress::Site site = leafpress::Site_Make(fixture.Site(), 50123, console);
  std::string target;
  for (int64_t i = 0; i < state.range(0); ++i) target += "/x";
  leafpress::Request request{leafpress::http::verb::get, target, 11};
  request.set(leafpress::http::field::host, "127.0.0.1:50123");
  for (auto _ : state) {
    console.str({});
    site.index_counter = 0;
    const leafpress::Reply reply = leafpress::Request_Handle(request, site);
    benchmark::DoNotOptimize(reply.body.Size());
  }
}
BENCHMARK(BM_MissingPathLevels)->Arg(10)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_SmallFile(benchmark::State& state) {
  const Fixture fixture;
  std::ostringstream console;
  leafpress::Site site = leafpress::Site_Make(fixture.Site(), 50123, console);
  leafpress::Request request{leafpress::http::verb::get, "/page.htm", 11};
  request.set(leafpress::http::field::host, "127.0.0.1:50123");
  std::string head;
  for (auto _ : state) {
    if (console.tellp() > (1 << 20)) console.str({});
    const leafpress::Reply reply = leafpress::Request_Handle(request, site);
    head.clear();
    reply.head.Write(head);
    benchmark::DoNotOptimize(head.data());
  }
}
BENCHMARK(BM_SmallFile);

}  // namespace
