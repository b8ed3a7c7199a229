// --search end to end: the server run on loopback over a small generated
// folder, asked through HTTP as a browser or a script would ask it. Every
// wait is bounded.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/scratch_folder.hpp"
#include "search/search_render.hpp"
#include "server/server_fixture.hpp"
#include "text/utf8.hpp"

namespace leafpress::testing {
namespace {

// The fixture writes these as p00.htm to p23.htm under site/pages.
constexpr int kPages = 24;
constexpr auto kBound = 30s;  // far above the few seconds the indexer takes here

// "p07.htm"
std::string PageName(int number) { return (number < 10 ? "p0" : "p") + std::to_string(number) + ".htm"; }

// A page of common words, with `extra` in its body.
std::string PageText(int number, const std::string& extra = "") {
  // The title gives "Page N". The style rule puts the word "color" into the head, and the search
  // test checks that this word is not found.
  return "<!DOCTYPE html><html><head><title>Page " + std::to_string(number) +
         "</title><style>p{color:red}</style></head><body><h1>Heading " + std::to_string(number) +
         "</h1><p>common words of every page " + extra + "</p></body></html>";
}

// The server with --search on a thread of this process, its indexer's
// lines kept.
class SearchServer {
 public:
  // Port 0 lets the system choose. console_text_ and console_ are declared before server_, so they
  // exist before the server is given the stream.
  explicit SearchServer(const std::wstring& folder, bool search = true) : server_(folder, 0, console_) {
    // The callback may run on a thread other than the test's, and Said reads the lines from the
    // test's thread, so both sides take mutex_.
    server_.SetSearch(search, [this](search::SearchNote, const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
    std::string error;
    // The thread starts only when Bind succeeds; otherwise Running() stays false and the error
    // text is dropped.
    if (server_.Bind(error)) thread_ = std::thread([this] { server_.Run(); });
  }
  ~SearchServer() {
    if (thread_.joinable()) {
      server_.Stop();
      thread_.join();
    }
  }

  uint16_t Port() const { return server_.Port(); }
  bool Running() const { return thread_.joinable(); }

  bool Said(const std::string& part) const {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Each call opens its own connection. An answer to HEAD is read as a head only, because no body
  // follows it.
  std::optional<Response> Get(const std::string& target, const std::string& extra = "",
                              const std::string& method = "GET") const {
    TestClient client(Port());
    if (!client.Send(RequestText(target, Port(), extra, method))) return std::nullopt;
    return client.Read(method == "HEAD");
  }

  // The JSON answer's text for a search ("" when none came).
  std::string Json(const std::string& query) const {
    // The query goes into the target unencoded, so callers pass text that is already URL-safe,
    // such as "a+OR+b".
    const auto response = Get("/.leafpress/search.json?q=" + query);
    // A missing or non-200 answer gives "", which JsonComes treats as not yet holding the part.
    return response && response->result() == http::status::ok ? response->body() : "";
  }

  // Asks until the JSON answer holds `part` (or does not, with `absent`).
  bool JsonComes(const std::string& query, const std::string& part, bool absent = false) const {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < until) {
      // The test is met when "not found" equals `absent`. With absent false, the call returns once
      // the part appears; with absent true, it returns once the part is gone. The loop polls every
      // 50 ms until kBound.
      if ((Json(query).find(part) == std::string::npos) == absent) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

 private:
  SharedText console_text_;
  std::ostream console_{&console_text_};
  Server server_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class SearchEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // XDG_CACHE_HOME points into the scratch folder, so the server's cache file lands beside the
    // test's own files.
    cache_.Set(folder_.Path("cache"));
    for (int i = 0; i < kPages; ++i) {
      std::string extra;
      // Only page 7 holds "marmalade", and there it sits inside <b> markup.
      if (i == 7) extra = "<b>marmalade</b> on toast";
      folder_.Write("site/pages/" + PageName(i), PageText(i, extra));
    }
    // The words in the script and in the comment must not become searchable.
    folder_.Write("site/scripted.htm",
                  PageText(99, "<script>var quokka = 'hidden';</script><!-- wombat -->"));
    // A .txt file also holds "marmalade", but it must never show up in results.
    folder_.Write("site/notes.txt", "marmalade in a text file");
  }

  std::wstring Site() const { return folder_.Text("site"); }

  // The served folder's cache file, where the server keeps it (below
  // $XDG_CACHE_HOME here; in the user's local application data on Windows,
  // which no variable moves): removed after each test.
  std::filesystem::path CacheFile() const {
    return scratch::FsPath(utf8::Encode(search::SearchCachePath(Site())));
  }

  void TearDown() override {
    std::error_code ignored;
    // The cache file is removed together with any file named by it plus one of these suffixes.
    // Errors are ignored, so files that do not exist are fine.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::filesystem::path file = CacheFile();
      std::filesystem::remove(file += suffix, ignored);
    }
  }

  static std::string AllIndexed() {
    // 24 pages plus scripted.htm give 25, so the string is "\"indexed\": 25, \"total\": 25";
    // notes.txt is not counted.
    const std::string count = std::to_string(kPages + 1);
    return "\"indexed\": " + count + ", \"total\": " + count;
  }

  scratch::ScratchFolder folder_;
  scratch::ScopedVariable cache_{"XDG_CACHE_HOME"};
};

TEST_F(SearchEndToEnd, AWordIsFoundInItsPageOnlyAndHiddenTextIsNot) {
  SearchServer server(Site());
  ASSERT_TRUE(server.Running());
  // Any query's JSON carries the indexing counts, so "x" is used here just to wait until all pages
  // are read.
  ASSERT_TRUE(server.JsonComes("x", AllIndexed()));

  // The upper-case query still finds the lower-case word.
  const std::string found = server.Json("MARMALADE");
  EXPECT_NE(found.find("\"path\": \"/pages/p07.htm\""), std::string::npos) << found;
  EXPECT_NE(found.find("\"title\": \"Page 7\""), std::string::npos) << found;
  EXPECT_NE(found.find("\\u003cmark\\u003emarmalade\\u003c/mark\\u003e"), std::string::npos) << found;
  EXPECT_EQ(found.find("notes.txt"), std::string::npos) << found;
  // A second "path" key, searched for after the first one, must not exist: exactly one result.
  EXPECT_EQ(found.find("\"path\"", found.find("\"path\"") + 1), std::string::npos) << "one result only";
  for (const char* hidden : {"quokka", "wombat", "color"}) {
    EXPECT_NE(server.Json(hidden).find("\"results\": []"), std::string::npos) << hidden;
  }

  const auto page = server.Get("/.leafpress/search?q=marmalade");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->result(), http::status::ok);
  EXPECT_EQ((*page)[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ((*page)[http::field::cache_control], "no-store");
  // The result link carries a text fragment naming the searched word.
  EXPECT_NE(page->body().find("href=\"/pages/p07.htm#:~:text=marmalade\""), std::string::npos) << page->body();
}

TEST_F(SearchEndToEnd, TheAddressesAnswerAsTheyShould) {
  SearchServer server(Site());
  ASSERT_TRUE(server.Running());
  struct Row {
    std::string target;
    std::string extra;
    std::string method;
    http::status status;
    std::string part;  // in the body
  };
  // These are the fetch headers of a request made from another site; the server answers it with
  // 403.
  const std::string other_site = "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n";
  const Row rows[] = {
      {"/.leafpress/search.json?q=%22open", "", "GET", http::status::ok, "\"error\": "},
      {"/.leafpress/search.json?q=a+OR+b", "", "GET", http::status::ok, "\"error\": "},
      {"/.leafpress/search.json?q=" + std::string(400, 'a'), "", "GET", http::status::ok, "\"error\": "},
      {"/.leafpress/search?q=%3Cscript%3E", "", "GET", http::status::ok, "&lt;script&gt;"},
      {"/%2Eleafpress/search.json?q=page", "", "GET", http::status::ok, "\"results\": ["},
      {"/x/../.leafpress/search.json?q=page", "", "GET", http::status::ok, "\"results\": ["},
      {"/.leafpress/search.json?q=page", "", "POST", http::status::method_not_allowed, ""},
      {"/.leafpress/other", "", "GET", http::status::not_found, ""},
      {"/.leafpress/search/", "", "GET", http::status::not_found, ""},
      {"/.leafpress/search.json?q=page", other_site, "GET", http::status::forbidden, ""},
  };
  // An empty `part` is found at position 0 in any body, so rows with "" check only the status.
  for (const Row& row : rows) {
    const auto response = server.Get(row.target, row.extra, row.method);
    ASSERT_TRUE(response) << row.target;
    EXPECT_EQ(response->result(), row.status) << row.target;
    EXPECT_NE(response->body().find(row.part), std::string::npos) << row.target << ": " << response->body();
  }
  TestClient client(server.Port());
  ASSERT_TRUE(client.Send("GET /.leafpress/search.json?q=page HTTP/1.1\r\nHost: evil.example:80\r\n\r\n"));
  const auto wrong_host = client.Read();
  ASSERT_TRUE(wrong_host);
  EXPECT_EQ(wrong_host->result(), http::status::bad_request);
}

TEST_F(SearchEndToEnd, IndexPagesCarryTheFormOnlyWithSearch) {
  // A real file sits at the search address, to show which side wins in each mode.
  folder_.Write("site/.leafpress/search.json", "a real file");
  {
    SearchServer plain(Site(), false);
    const auto index = plain.Get("/pages/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->body().find("<form"), std::string::npos);
    const auto file = plain.Get("/.leafpress/search.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body(), "a real file");
  }
  // Without search, no cache file is created at all.
  EXPECT_FALSE(std::filesystem::exists(CacheFile())) << "no index without --search";

  SearchServer server(Site());
  const auto index = server.Get("/pages/");
  ASSERT_TRUE(index);
  // The form is inserted directly after the index's own "<body\t>" tag.
  EXPECT_NE(index->body().find("<body\t>" + search::Search_Form()), std::string::npos) << index->body();
  EXPECT_NE(index->body().find("p07.htm"), std::string::npos);
  // Content-Length must count the inserted form too.
  EXPECT_EQ((*index)[http::field::content_length], std::to_string(index->body().size()));
  const auto file = server.Get("/.leafpress/search.json");
  ASSERT_TRUE(file);
  EXPECT_NE(file->body(), "a real file") << "the address is the server's own with --search";
}

TEST_F(SearchEndToEnd, EditsNewPagesAndRemovalsAreSeenWhileRunning) {
  SearchServer server(Site());
  ASSERT_TRUE(server.JsonComes("x", AllIndexed()));
  // The edit, the new page and the removal happen while the server runs, and each result is polled
  // for until kBound.
  folder_.Write("site/pages/" + PageName(3), PageText(3, "a fresh kumquat"));
  folder_.Write("site/pages/new.htm", PageText(50, "another kumquat"));
  std::filesystem::remove(scratch::FsPath(folder_.Path("site/pages/" + PageName(7))));
  EXPECT_TRUE(server.JsonComes("kumquat", "/pages/p03.htm"));
  EXPECT_TRUE(server.JsonComes("kumquat", "/pages/new.htm"));
  // Removing p07, the only page with "marmalade", leaves the word with no results.
  EXPECT_TRUE(server.JsonComes("marmalade", "\"results\": []"));
}

TEST_F(SearchEndToEnd, ASecondStartReusesTheCacheAndACorruptOneIsRebuilt) {
  {
    SearchServer first(Site());
    ASSERT_TRUE(first.JsonComes("x", AllIndexed()));
    // On the first start all 25 pages are read.
    EXPECT_TRUE(first.Said("(" + std::to_string(kPages + 1) + " read)"));
  }
  {
    SearchServer second(Site());
    ASSERT_TRUE(second.JsonComes("marmalade", "/pages/p07.htm"));
    const auto until = std::chrono::steady_clock::now() + kBound;
    // The "pages indexed" line is waited for before its read count is checked, since the answer
    // above may come before indexing finishes.
    while (!second.Said("pages indexed") && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(20ms);
    }
    // Nothing changed since the first run, so the second start reads no page.
    EXPECT_TRUE(second.Said("(0 read)"));
  }
  const std::filesystem::path cache = CacheFile();
  ASSERT_TRUE(std::filesystem::exists(cache));
  // The cache is overwritten with 8192 'x' bytes, which cannot be used as a cache, so the third
  // start must rebuild it.
  std::ofstream(cache, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
  SearchServer third(Site());
  EXPECT_TRUE(third.JsonComes("marmalade", "/pages/p07.htm"));
  EXPECT_TRUE(third.Said("built anew"));
}

}  // namespace
}  // namespace leafpress::testing
