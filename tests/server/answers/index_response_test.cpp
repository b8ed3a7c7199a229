#include "server/answers/index_response.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "env/work_folder.hpp"
#include "html/htmout.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"
#include "support/counted_pauses.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

// Only the served folder itself, once gone, is listed through a path that
// lists nothing: its folder part would be the folder around it.
// The header's examples, each run by a row of the tests below:
//   L"/srv/site\\", L"/srv/site", the folder gone => L"/srv/site\\?"
//   L"/srv/site\\", L"/srv/site", the folder there => L"/srv/site\\"
//   L"/srv/site\\x.htm", L"/srv/site", either     => unchanged

TEST(IndexResponse, ListedPathNeverRisesAboveAGoneServedFolder) {
  scratch::ScratchFolder scratch;
  scratch.MakeFolder("site");
  const std::wstring site = scratch.Text("site");
  const std::wstring gone = scratch.Text("gone");
  struct Row { std::wstring mapped, served, listed; };
  const Row rows[] = {
      {site + L"\\", site, site + L"\\"},
      {site + L"\\x.htm", site, site + L"\\x.htm"},
      {gone + L"\\", gone, gone + L"\\?"},
      {gone + L"\\x.htm", gone, gone + L"\\x.htm"},
      {gone + L"\\nothere\\", gone, gone + L"\\nothere\\"},
      {L"\\", L"", L"\\"},  // the root
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.mapped));
    EXPECT_EQ(Index_ListedPath(row.mapped, row.served), row.listed);
  }
}

TEST(IndexResponse, StoresThePageAndSendsWhatWasStored) {
  scratch::ScratchFolder scratch;
  scratch.Write("site/page.htm", "x");
  int32_t counter = 0;
  IndexStore store;
  const IndexPage sent = Index_Respond(scratch.Text("site") + L"\\", 51234, counter, store);
  store.WaitUntilIdle();
  EXPECT_FALSE(store.Failing());
  EXPECT_EQ(counter, 1);
  EXPECT_NE(sent.bytes.Text().find("href=\"page.htm\""), std::string::npos);
  std::string stored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Path("tmp"))) {
    if (entry.path().filename() == "51234_0001.htm") stored = scratch::Contents(entry.path().string());
  }
  EXPECT_EQ(stored, sent.bytes.Text());
  // The stored copy handed back, when the store was done in time, is that
  // file, open at its start.
  if (sent.stored.IsOpen()) {
    std::string read(sent.bytes.size() + 1, '\0');
    std::size_t got = 0;
    ASSERT_EQ(platform::ReadFilePart(sent.stored, 0, read.data(), read.size(), got), 0);
    EXPECT_EQ(read.substr(0, got), sent.bytes.Text());
  }
}

// The page cannot be stored (files stand where the work folder and its
// fallback should go): the page just built is sent all the same. The store
// is one attempt: no retries, no pauses.
TEST(IndexResponse, SendsThePageFromMemoryWhenItCannotBeStored) {
  scratch::ScratchFolder scratch;
  fixtures::CountedPauses pauses;
  scratch.Write("site/page.htm", "x");
  scratch.Write("tmp/Movik.tmp", "in the way");
  scratch.Write("home/.local/share/Temp/Temp/Movik.tmp", "in the way");
  int32_t counter = 41;
  IndexStore store;
  const IndexPage sent = Index_Respond(scratch.Text("site") + L"\\", 51234, counter, store);
  store.WaitUntilIdle();
  EXPECT_TRUE(store.Failing());
  EXPECT_EQ(counter, 42);
  EXPECT_FALSE(sent.stored.IsOpen());
  EXPECT_EQ(sent.bytes.body.use_count(), 1) << "the store let go once it had tried";
  EXPECT_TRUE(sent.bytes.Text().starts_with("<html"));
  EXPECT_NE(sent.bytes.Text().find("href=\"page.htm\""), std::string::npos);
  EXPECT_TRUE(pauses.Take().empty());
}

// Pages given again from the kept pages are raised, numbered and stored
// each as their own file all the same.
TEST(IndexResponse, StoresEveryPageWhenItIsKept) {
  scratch::ScratchFolder scratch;
  scratch.Write("site/page.htm", "x");
  int32_t counter = 0;
  IndexStore store;
  IndexPageCache pages({}, [] { return platform::CurrentTime() + 100; });  // settled at once
  std::string sent[3];
  int32_t numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    sent[i] = Index_Respond(scratch.Text("site") + L"\\", 51234, counter, store, pages).bytes.Text();
    numbers[i] = counter;
  }
  store.WaitUntilIdle();
  EXPECT_EQ(counter, 3);
  EXPECT_GE(pages.counts().reused, 1u);
  const std::string folder = platform::NativePath(Get_Movik_tmp_date());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(numbers[i]);
    EXPECT_EQ(scratch::Contents(folder + utf8::Encode(Index_FileName(51234, numbers[i]))), sent[i]);
  }
}

}  // namespace
}  // namespace leafpress
