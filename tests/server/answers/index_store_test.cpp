#include "server/answers/index_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "env/work_folder.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"
#include "support/counted_pauses.hpp"
#include "support/trace_files.hpp"

namespace leafpress {
namespace {

std::string Dated() { return platform::NativePath(Get_Movik_tmp_date()); }

int StoreFailuresTraced(const scratch::ScratchFolder& scratch) {
  int failures = 0;
  for (const auto& entry : fixtures::TraceEntries(scratch)) {
    if (entry.message.starts_with(L"Can't open wb  ")) ++failures;
  }
  return failures;
}

// The bytes are written as they are; once tried, the store holds no
// reference to them, and when Store says so it held none on its return.
TEST(IndexStore, StoresTheBytesAndLetsThemGo) {
  scratch::ScratchFolder scratch;
  IndexStore store;
  const auto page = std::make_shared<const std::string>("<html>\xC3\xA9t\xC3\xA9</html>");
  if (store.Store(L"51234_0001.htm", page)) {
    EXPECT_EQ(page.use_count(), 1);
  }
  store.WaitUntilIdle();
  EXPECT_EQ(page.use_count(), 1);
  EXPECT_FALSE(store.Failing());
  EXPECT_EQ(scratch::Contents(Dated() + "51234_0001.htm"), *page);
}

// A folder stands where a page's file should go. The failure is traced
// once; while it lasts Store does not wait, each page is tried once without
// retries or pauses, and the first page stored ends it.
TEST(IndexStore, AFailureIsTracedOnceAndStoringResumesByItself) {
  scratch::ScratchFolder scratch;
  const fixtures::CountedPauses pauses;
  std::filesystem::create_directories(Dated() + "51234_0001.htm");
  std::filesystem::create_directories(Dated() + "51234_0002.htm");
  IndexStore store;
  const auto page = std::make_shared<const std::string>("<html></html>");
  store.Store(L"51234_0001.htm", page);
  store.WaitUntilIdle();
  EXPECT_TRUE(store.Failing());
  EXPECT_FALSE(store.Store(L"51234_0002.htm", page)) << "no wait while failing";
  store.WaitUntilIdle();
  EXPECT_TRUE(store.Failing());
  EXPECT_FALSE(store.Store(L"51234_0003.htm", page));
  store.WaitUntilIdle();
  EXPECT_FALSE(store.Failing()) << "resumed";
  EXPECT_EQ(scratch::Contents(Dated() + "51234_0003.htm"), *page);
  EXPECT_EQ(page.use_count(), 1);
  EXPECT_EQ(StoreFailuresTraced(scratch), 1);
}

}  // namespace
}  // namespace leafpress
