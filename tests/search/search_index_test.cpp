// The index end to end, on small sites in a scratch folder: what is found,
// what is not, edits and removals after a rescan, the cache reused and
// rebuilt.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scratch_folder.hpp"
#include "search/search_index.hpp"

namespace leafpress::search {
namespace {

using scratch::ScopedVariable;

// Every WaitIdle call gets this bound; an index that does not go idle within it fails the check
// instead of blocking the test.
constexpr uint32_t kWaitMs = 30000;

// Each test gets its own scratch folder, with the pages under site/ and the cache at
// cache/site.sqlite inside the same folder, so no two tests share a cache.
class SearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // notes.txt has no page name, so its "zebra" must never be found, and scripted.htm keeps
    // hiddenword inside a script. That leaves four pages for the indexed and total counts.
    Page("a.htm", "<title>Alpha</title><p>The zebra grazes.</p>");
    Page("sub/b.html", "<title>Beta</title><p>A giraffe, tall.</p>");
    Page("with space/c.xhtml", "<p>An okapi &amp; a caf&eacute;.</p>");
    Page("notes.txt", "zebra in a text file");
    Page("scripted.htm", "<p>shown</p><script>var hiddenword = 1;</script>");
  }

  void Page(const std::string& below, const std::string& html) { folder_.Write("site/" + below, html); }

  // rank_window defaults to kRankWindow; the rank-window test passes 4 so that most matches fall
  // past it.
  std::unique_ptr<SearchIndex> Open(size_t rank_window = kRankWindow) {
    auto index = std::make_unique<SearchIndex>(
        folder_.Text("site"), folder_.Text("cache/site.sqlite"),
        [this](SearchNote, const std::string& line) {
          // lines_ is guarded by the same lock that Said takes, so appending a note and reading
          // the notes never overlap.
          std::lock_guard lock(lines_mutex_);
          lines_.push_back(line);
        },
        rank_window);
    // Open expects Start to succeed and the first scan to finish before it returns, so every query
    // runs against a complete index.
    EXPECT_TRUE(index->Start());
    EXPECT_TRUE(index->WaitIdle(kWaitMs));
    return index;
  }

  // Hits become their paths in the order returned, so comparisons check order as well as
  // membership.
  static std::vector<std::string> PathsOf(const SearchResults& results) {
    std::vector<std::string> paths;
    for (const SearchHit& hit : results.hits) paths.push_back(hit.path);
    return paths;
  }

  // Returns true if any note received so far contains part as a substring.
  bool Said(const std::string& part) {
    std::lock_guard lock(lines_mutex_);
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  scratch::ScratchFolder folder_;
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;
};

using Paths = std::vector<std::string>;

TEST_F(SearchIndexTest, AWordIsFoundInItsPageOnly) {
  auto index = Open();
  struct Row {
    std::string text;
    Paths paths;
  };
  // Paths come back URL-encoded, so "with space" becomes "with%20space". "CAFE" finds a body
  // written as caf&eacute;. A phrase must keep its word order, so "tall giraffe" finds nothing.
  // All words must share one page, so "zebra giraffe" finds nothing. The title Alpha is searchable
  // as well.
  const Row rows[] = {
      {"zebra", {"/a.htm"}},
      {"giraffe", {"/sub/b.html"}},
      {"okapi", {"/with%20space/c.xhtml"}},
      {"CAFE", {"/with%20space/c.xhtml"}},
      {"gira*", {"/sub/b.html"}},
      {"\"giraffe tall\"", {"/sub/b.html"}},
      {"\"tall giraffe\"", {}},
      {"zebra giraffe", {}},
      {"hiddenword", {}},
      {"shown", {"/scripted.htm"}},
      {"alpha", {"/a.htm"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const SearchResults results = index->Query(row.text, 0);
    EXPECT_EQ(results.error, "");
    EXPECT_EQ(PathsOf(results), row.paths);
    EXPECT_EQ(results.matches, row.paths.size());
  }
  const SearchResults zebra = index->Query("zebra", 0);
  ASSERT_EQ(zebra.hits.size(), 1u);
  EXPECT_EQ(zebra.hits[0].title, "Alpha");
  // The hit inside the snippet is wrapped in \x01 and \x02; SnippetHtml turns these into mark
  // elements.
  EXPECT_EQ(zebra.hits[0].snippet, "The \x01zebra\x02 grazes.");
  EXPECT_EQ(zebra.indexed, 4u);
  EXPECT_EQ(zebra.total, 4u);
  EXPECT_FALSE(zebra.indexing);
  // An uppercase operator yields an error rather than a result list.
  EXPECT_NE(index->Query("a OR b", 0).error, "");
}

TEST_F(SearchIndexTest, TitlesRankFirstAndResultsComeTwentyAPage) {
  // That makes 25 pages matching in the body, plus one page matching only by its title, for 26 in
  // all.
  for (int i = 0; i < 25; ++i) Page("many/p" + std::to_string(i) + ".htm", "<p>common word " + std::to_string(i));
  Page("many/titled.htm", "<title>common</title><p>other text here</p>");
  auto index = Open();
  const SearchResults first = index->Query("common", 0);
  EXPECT_EQ(first.matches, 26u);
  // Only kResultsPerPage hits come back, and the page matched by title alone is ranked first.
  ASSERT_EQ(first.hits.size(), kResultsPerPage);
  EXPECT_EQ(first.hits[0].path, "/many/titled.htm");
  const SearchResults second = index->Query("common", 20);
  // Offset 20 leaves the remaining 6 of the 26 matches.
  EXPECT_EQ(second.hits.size(), 6u);
}

// Past the window, the pages whose title holds the search come first even
// when they lie beyond it; every match is still counted.
TEST_F(SearchIndexTest, PastTheRankWindowTitlesComeFirstAndAllMatchesCount) {
  // Pages p10 to p21 add twelve body matches; with zz.htm that makes 13.
  for (int i = 10; i < 22; ++i) Page("many/p" + std::to_string(i) + ".htm", "<p>common word</p>");
  Page("many/zz.htm", "<title>common</title><p>other text</p>");  // last in the index's order
  auto index = Open(4);
  const SearchResults results = index->Query("common", 0);
  EXPECT_EQ(results.matches, 13u);
  ASSERT_EQ(results.hits.size(), 5u);  // the titled page, then the window's four
  EXPECT_EQ(results.hits[0].path, "/many/zz.htm");
  // Offset 5 lists nothing, so only the titled page and the window's four are ever listed, though
  // all 13 are counted.
  EXPECT_EQ(index->Query("common", 5).hits.size(), 0u);
}

TEST_F(SearchIndexTest, EditsAdditionsAndRemovalsShowAfterARescan) {
  auto index = Open();
  Page("a.htm", "<title>Alpha</title><p>Now a lion rests here.</p>");
  // The file times of a.htm are set to a fixed value that differs from those of its first write.
  scratch::SetFileTimes(folder_.Path("site/a.htm"), 1700000000, 1700000000);
  std::filesystem::remove(scratch::FsPath(folder_.Path("site/sub/b.html")));
  Page("sub/new.htm", "<p>A fresh yak.</p>");
  index->Rescan();
  // Queries wait until the rescan has gone idle.
  ASSERT_TRUE(index->WaitIdle(kWaitMs));
  EXPECT_EQ(PathsOf(index->Query("zebra", 0)), Paths{});
  EXPECT_EQ(PathsOf(index->Query("lion", 0)), Paths{"/a.htm"});
  EXPECT_EQ(PathsOf(index->Query("giraffe", 0)), Paths{});
  EXPECT_EQ(PathsOf(index->Query("yak", 0)), Paths{"/sub/new.htm"});
  // The first scan read 4 pages; the rescan read 2 more, the edited a.htm and the new yak page.
  // The removed page adds no read.
  EXPECT_EQ(index->Progress().read, 4u + 2u);
}

TEST_F(SearchIndexTest, ASecondOpenReadsOnlyWhatChanged) {
  // The first index builds the cache and is destroyed at the end of this statement.
  Open();
  {
    auto again = Open();
    // Nothing changed, so no page is read and results come from the cache.
    EXPECT_EQ(again->Progress().read, 0u);
    EXPECT_EQ(PathsOf(again->Query("zebra", 0)), Paths{"/a.htm"});
  }
  Page("sub/b.html", "<p>A giraffe, taller than before.</p>");
  auto third = Open();
  // Only b.html was rewritten, so exactly one page is read.
  EXPECT_EQ(third->Progress().read, 1u);
  EXPECT_EQ(PathsOf(third->Query("taller", 0)), Paths{"/sub/b.html"});
}

TEST_F(SearchIndexTest, ADamagedCacheIsBuiltAnew) {
  // 8192 'x' bytes at the cache path; the index must note that the cache "cannot be used" and
  // still answer queries.
  folder_.Write("cache/site.sqlite", std::string(8192, 'x'));
  auto index = Open();
  EXPECT_TRUE(Said("cannot be used"));
  EXPECT_EQ(PathsOf(index->Query("zebra", 0)), Paths{"/a.htm"});
}

TEST_F(SearchIndexTest, ACacheOfAnotherFolderIsBuiltAnew) {
  Open();
  folder_.Write("other/z.htm", "<p>zebra</p>");
  // The same cache path as the site index, but a different folder to index.
  SearchIndex other(folder_.Text("other"), folder_.Text("cache/site.sqlite"), [this](SearchNote, const std::string& line) {
    std::lock_guard lock(lines_mutex_);
    lines_.push_back(line);
  });
  ASSERT_TRUE(other.Start());
  ASSERT_TRUE(other.WaitIdle(kWaitMs));
  EXPECT_TRUE(Said("another folder"));
  EXPECT_EQ(PathsOf(other.Query("zebra", 0)), Paths{"/z.htm"});
}

#ifndef _WIN32
// out and leak.htm lead outside site, loop leads back to site itself, and inside.htm leads to a
// page inside it. The expected hits exclude everything outside site and include no path through
// sub/loop, yet they keep the inside link.
TEST_F(SearchIndexTest, LinksLeadingOutAreNotFollowed) {
  folder_.Write("outside/secret.htm", "<p>secretword</p>");
  std::filesystem::create_directory_symlink(folder_.Path("outside"), folder_.Path("site/out"));
  std::filesystem::create_symlink(folder_.Path("outside/secret.htm"), folder_.Path("site/leak.htm"));
  std::filesystem::create_directory_symlink(folder_.Path("site"), folder_.Path("site/sub/loop"));
  std::filesystem::create_symlink(folder_.Path("site/a.htm"), folder_.Path("site/inside.htm"));
  auto index = Open();
  EXPECT_EQ(PathsOf(index->Query("secretword", 0)), Paths{});
  EXPECT_EQ(PathsOf(index->Query("zebra", 0)), (Paths{"/a.htm", "/inside.htm"}));
}

TEST(SearchCachePath, OneFileInTheUserCacheFolderPerResolvedFolder) {
  scratch::ScratchFolder folder;
  ScopedVariable cache_home("XDG_CACHE_HOME");
  // SearchCachePath must return a .sqlite file under $XDG_CACHE_HOME/leafpress/.
  cache_home.Set(folder.Path("cache"));
  folder.MakeFolder("a");
  folder.MakeFolder("b");
  const std::wstring a = SearchCachePath(folder.Text("a"));
  EXPECT_TRUE(a.starts_with(folder.Text("cache/leafpress/")));
  EXPECT_TRUE(a.ends_with(L".sqlite"));
  // b/../a resolves to the same folder as a, so it maps to the same file, while b gets its own.
  EXPECT_EQ(SearchCachePath(folder.Text("b/../a")), a);
  EXPECT_NE(SearchCachePath(folder.Text("b")), a);
  cache_home.Unset();
  // With XDG_CACHE_HOME unset, the path is expected under home/.cache/leafpress/ in the scratch
  // folder.
  EXPECT_TRUE(SearchCachePath(folder.Text("a")).starts_with(folder.Text("home/.cache/leafpress/")));
}

// The name is the hash of the path as given when it resolves to nothing else.
TEST(SearchCachePath, HeaderExample) {
  std::error_code error;
  // The expected name depends on the resolved path, so the test is skipped where /srv/docs
  // resolves elsewhere.
  if (std::filesystem::weakly_canonical("/srv/docs", error) != "/srv/docs") {
    GTEST_SKIP() << "/srv/docs leads elsewhere here";
  }
  // Fixing HOME and unsetting XDG_CACHE_HOME makes the expected path independent of the machine.
  ScopedVariable home("HOME");
  ScopedVariable cache_home("XDG_CACHE_HOME");
  home.Set("/home/u");
  cache_home.Unset();
  // "/srv/docs" => "/home/u/.cache/leafpress/2b43f2c1d6facf43.sqlite"
  EXPECT_EQ(SearchCachePath(L"/srv/docs"), L"/home/u/.cache/leafpress/2b43f2c1d6facf43.sqlite");
}
#endif

}  // namespace
}  // namespace leafpress::search
