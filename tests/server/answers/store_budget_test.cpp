#include "server/answers/store_budget.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace leafpress {
namespace {

using Spend = StoreBudget::Spend;

class StoreBudgetTest : public ::testing::Test {
 protected:
  StoreBudget::TimePoint now_{};
  StoreBudget budget_{[this] { return now_; }};

  void Wait(std::chrono::milliseconds wait) { now_ += wait; }
  size_t StoredOf(int pages) {
    size_t stored = 0;
    for (int i = 0; i < pages; ++i) stored += budget_.SpendOne() == Spend::kStore ? 1 : 0;
    return stored;
  }
};

// The header's examples, each run by a row of the tests below:
//   10 pages at once          => kStore x10
//   the 11th, 12th at once    => kBoundReached, kNotStored
//   one kWindow after the 1st => kStore
//   kForeignNavigation, "document" => true
//   kOurs, "image"                 => true
//   kOurs, "document", "", "empty" => false

TEST_F(StoreBudgetTest, AtMostTheBoundWithinTheWindow) {
  for (size_t i = 0; i < StoreBudget::kPages; ++i) ASSERT_EQ(budget_.SpendOne(), Spend::kStore) << i;
  EXPECT_EQ(budget_.SpendOne(), Spend::kBoundReached);
  EXPECT_EQ(budget_.SpendOne(), Spend::kNotStored);
  Wait(StoreBudget::kWindow - std::chrono::milliseconds(1));
  EXPECT_EQ(budget_.SpendOne(), Spend::kNotStored);
  Wait(std::chrono::milliseconds(1));
  EXPECT_EQ(StoredOf(20), StoreBudget::kPages) << "a window after the first, all its room again";
}

// A sliding window: at no moment more than kPages in the last kWindow.
TEST_F(StoreBudgetTest, TheWindowSlides) {
  EXPECT_EQ(StoredOf(5), 5u);
  Wait(std::chrono::seconds(30));
  EXPECT_EQ(StoredOf(10), 5u);
  Wait(std::chrono::seconds(30));
  EXPECT_EQ(StoredOf(10), 5u) << "the first five have left the window";
  Wait(std::chrono::seconds(29));
  EXPECT_EQ(StoredOf(10), 0u);
}

// A person clicking links, one every few seconds, is never refused.
TEST_F(StoreBudgetTest, ClicksNeverMeetTheBound) {
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(budget_.SpendOne(), Spend::kStore) << i;
    Wait(std::chrono::seconds(6));
  }
}

// A navigation loop is reported once however long it lasts; a loop after a
// quiet window is reported again.
TEST_F(StoreBudgetTest, TheBoundIsSaidOncePerLoop) {
  std::ostringstream console;
  int stored = 0;
  for (int i = 0; i < 600; ++i) {  // ten minutes, one page a second
    stored += budget_.MayStore(&console) ? 1 : 0;
    Wait(std::chrono::seconds(1));
  }
  EXPECT_EQ(stored, 100);
  const std::string line =
      "More than 10 index pages a minute opened by other sites or asked for as images: they are "
      "answered, but no longer stored\n";
  EXPECT_EQ(console.str(), line);
  Wait(StoreBudget::kWindow);
  for (int i = 0; i < 11; ++i) budget_.MayStore(&console);
  EXPECT_EQ(console.str(), line + line);
  EXPECT_FALSE(budget_.MayStore(nullptr));
}

TEST(StoreBudgetCovers, ForeignNavigationsAndImages) {
  struct Row { Isolation isolation; const char* dest; bool covered; };
  const Row rows[] = {
      {Isolation::kForeignNavigation, "document", true},
      {Isolation::kOurs, "image", true},  // the icon after every page
      {Isolation::kOurs, "document", false},
      {Isolation::kOurs, "", false},      // curl, scripts
      {Isolation::kOurs, "empty", false},
      {Isolation::kOurs, "Image", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.dest) + " " + std::to_string(static_cast<int>(row.isolation)));
    EXPECT_EQ(StoreBudget_Covers(row.isolation, row.dest), row.covered);
  }
}

}  // namespace
}  // namespace leafpress
