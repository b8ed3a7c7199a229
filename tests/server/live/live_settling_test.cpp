// Bursts of changes gathered into one, on a clock the test moves.

#include "server/live/live_settling.hpp"

#include <gtest/gtest.h>

#include "server/live/live_limits.hpp"

namespace leafpress {
namespace {

using namespace std::chrono_literals;
using Clock = LiveSettling::Clock;

// --live-wait: never at once, quiet for its time, at most ten times it.
TEST(LiveSettling, WaitingLimits) {
  //   500ms => settle 500ms, settle_at_most 5s, at_once false
  const LiveLimits waiting = LiveLimits_Waiting(500ms);
  EXPECT_EQ(waiting.settle, 500ms);
  EXPECT_EQ(waiting.settle_at_most, 5s);
  EXPECT_FALSE(waiting.at_once);
  EXPECT_EQ(LiveLimits_Waiting(2s).settle_at_most, 20s);
  EXPECT_TRUE(LiveLimits_Waiting(0ms).at_once);  // the usual limits
}

TEST(LiveSettling, ALoneSaveIsToldAtOnce) {
  LiveSettling settling(50ms, 300ms);
  const Clock::time_point t0{};
  EXPECT_TRUE(settling.Note(L"/s/a.htm", true, true, t0));
  // Its burst is gathered: the next save within the quiet time waits.
  EXPECT_FALSE(settling.Note(L"/s/a.htm", true, true, t0 + 10ms));
  EXPECT_EQ(settling.DueAt(), t0 + 60ms);
  // A file no open page needs, or one still being written, waits too.
  LiveSettling other(50ms, 300ms);
  EXPECT_FALSE(other.Note(L"/s/b.htm", true, false, t0));
  EXPECT_FALSE(other.Note(L"/s/c.htm", false, true, t0));
}

TEST(LiveSettling, ABurstSettlesWhenQuietOrAtMostAfterItsFirst) {
  struct Row {
    const char* name;
    std::vector<std::chrono::milliseconds> saves;
    std::chrono::milliseconds due;
  };
  const Row rows[] = {
      {"one change", {0ms}, 50ms},
      {"quiet after the third", {0ms, 20ms, 40ms}, 90ms},
      {"a steady stream", {0ms, 40ms, 80ms, 120ms, 160ms, 200ms, 240ms, 280ms}, 300ms},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LiveSettling settling(50ms, 300ms);
    const Clock::time_point t0{};
    for (const auto save : row.saves) settling.Note(L"/s/a.htm", false, true, t0 + save);
    ASSERT_TRUE(settling.DueAt());
    EXPECT_EQ(*settling.DueAt() - t0, row.due);
    EXPECT_FALSE(settling.Settle(t0 + row.due - 1ms));
    EXPECT_TRUE(settling.Gathering());
    EXPECT_TRUE(settling.Settle(t0 + row.due));
    EXPECT_FALSE(settling.Gathering());
    EXPECT_FALSE(settling.DueAt());
  }
}

TEST(LiveSettling, ChangesAreKeptForAWhile) {
  LiveSettling settling(50ms, 300ms);
  const Clock::time_point t0{};
  settling.Note(L"/s/old.htm", false, true, t0);
  settling.Settle(t0 + 50ms);
  settling.Note(L"/s/new.htm", false, true, t0 + kLiveChangesKept);
  settling.Settle(t0 + kLiveChangesKept + 50ms);
  EXPECT_EQ(settling.Changes().size(), 1u);
  EXPECT_EQ(settling.Changes().begin()->first, L"/s/new.htm");
}

TEST(LiveSettling, AWaitOfTheUsersGathersEverything) {
  const LiveLimits limits = LiveLimits_Waiting(500ms);
  EXPECT_EQ(limits.settle, 500ms);
  EXPECT_EQ(limits.settle_at_most, 5000ms);
  EXPECT_FALSE(limits.at_once);
  EXPECT_TRUE(LiveLimits_Waiting(0ms).at_once);
  LiveSettling settling(limits.settle, limits.settle_at_most, limits.at_once);
  const Clock::time_point t0{};
  EXPECT_FALSE(settling.Note(L"/s/a.htm", true, true, t0));  // not even a lone save
  EXPECT_EQ(settling.DueAt(), t0 + 500ms);
}

}  // namespace
}  // namespace leafpress
