/*
 * Checks the console progress display through Probe, a subclass that exposes the static run
 * totals, nesting level and last-redraw tick that all displays share, and that swaps the tick
 * source for a settable fake clock. Most tests capture stderr, drive displays through SetBarInc,
 * SetBarCount, SetBarMax and SetBar, and compare the exact lines written, each ended by a carriage
 * return, together with the blank-out a drawn display writes when it ends. The shared statics
 * outlive every display, so the fixture resets the clock for each test and checks that every
 * display has ended.
 */
#include "desktop/message_con.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.hpp"

namespace leafpress {
namespace {

// A display that lets the test see the run totals, drive the clock and count
// redraws.
class Probe : public MessageCon {
 public:
  using MessageCon::MessageCon;

  // Counts every call before drawing as the base does, so a test can tell throttled steps from
  // drawn ones.
  bool Draw() override {
    ++draws;
    return MessageCon::Draw();
  }

  // These accessors only read or set MessageCon statics, which every display alive at the same
  // time shares.
  static uint32_t RunCount() { return R_Counter; }
  static uint32_t RunMax() { return RMCounter; }
  static int32_t Nesting() { return NestLevel; }
  static double LastTick() { return Last_Tick; }
  static void SetLastTick(double ms) { Last_Tick = ms; }
  // Replaces the tick function that all displays read; TearDown puts the real one back.
  static void UseClock(uint32_t (*clock)()) { TickSource = clock; }
  bool IsDrawn() const { return Drawn; }
  uint32_t Width() const { return DrawnWidth; }

  // Kept per object, so nested displays are counted separately.
  int draws = 0;
};

// What resetting a display writes after its longest line was `line`: as many
// blanks as the line has characters, its carriage return included, then "\r".
std::string BlankOut(const std::string& line) { return std::string(line.size(), ' ') + "\r"; }

// A plain global, because UseClock takes a bare function pointer, which cannot carry a captured
// value.
uint32_t fake_ms = 0;
uint32_t FakeClock() { return fake_ms; }

class MessageConTest : public testing::Test {
 protected:
  void SetUp() override {
    // Starting at 10000 keeps the backward moves of the gap test (-100, then -52) from wrapping
    // the unsigned clock.
    fake_ms = 10'000;
    Probe::UseClock(&FakeClock);
    Probe::SetLastTick(0.0);
  }
  void TearDown() override {
    Probe::UseClock(&platform::TickCount);
    Probe::SetLastTick(0.0);
    // A nesting level above zero means a display outlived its test, and its run totals would carry
    // into the next test.
    EXPECT_EQ(Probe::Nesting(), 0);
  }
  // Moves the clock on far enough for the next redraw. (A gap of exactly
  // 100 ms may read as 99.999... once the tick is scaled to a double.)
  static void PassRedrawGap() { fake_ms += 101; }
};

// ---- inactive displays --------------------------------------------------------------

TEST_F(MessageConTest, FewerThanTenStepsCountAndDrawNothing) {
  testing::internal::CaptureStderr();
  {
    // The outer display of 10 steps makes the run active, so the checks below show that the inner
    // display of 9 adds nothing to RunMax.
    Probe outer(L"outer", 10);
    {
      // Nine steps is below the ten-step threshold: the display keeps a maximum of 0, refuses
      // steps with false and never draws, even after the gap has passed.
      Probe display(L"small", 9);
      PassRedrawGap();
      EXPECT_FALSE(display.SetBarInc());
      EXPECT_EQ(display.GetBarMax(), 0u);
      EXPECT_EQ(display.GetBarCount(), 0u);
      EXPECT_EQ(Probe::RunCount(), 0u);
      EXPECT_EQ(Probe::RunMax(), 10u);
      EXPECT_EQ(display.draws, 0);
    }
  }
  // Neither display drew, so neither wrote a blank-out when it ended.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- stepping and redraws --------------------------------------------------------------

TEST_F(MessageConTest, TenStepsRedrawOnEveryStepWithExactLines) {
  testing::internal::CaptureStderr();
  {
    Probe display(L"c", 10);
    // Each step is a tenth of the bar, and with the gap passed before it, every step draws.
    for (int step = 1; step <= 10; ++step) {
      PassRedrawGap();
      EXPECT_TRUE(display.SetBarInc());
    }
    EXPECT_EQ(display.draws, 10);
  }
  // With a 20-cell bar, step k shows 2k stars (3 of 10 gives 6). The closing blank-out matches the
  // longest line, the one that reads 10 / 10.
  const std::string expected =
      "c    ( 1 / 10 )    **..................\r"
      "c    ( 2 / 10 )    ****................\r"
      "c    ( 3 / 10 )    ******..............\r"
      "c    ( 4 / 10 )    ********............\r"
      "c    ( 5 / 10 )    **********..........\r"
      "c    ( 6 / 10 )    ************........\r"
      "c    ( 7 / 10 )    **************......\r"
      "c    ( 8 / 10 )    ****************....\r"
      "c    ( 9 / 10 )    ******************..\r"
      "c    ( 10 / 10 )    ********************\r" +
      BlankOut("c    ( 10 / 10 )    ********************\r");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

// One step of 1000 moves the percentage by 0.1, so a redraw comes only when a whole percentage
// changes: none by step 9, the first at step 10, and 100 in all.
TEST_F(MessageConTest, ThousandStepsRedrawOnEveryTenthStep) {
  testing::internal::CaptureStderr();
  {
    Probe display(L"c", 1000);
    for (int step = 1; step <= 1000; ++step) {
      PassRedrawGap();
      display.SetBarInc();
      if (step == 9) {
        EXPECT_EQ(display.draws, 0);
      }
      if (step == 10) {
        EXPECT_EQ(display.draws, 1);
      }
    }
    EXPECT_EQ(display.draws, 100);
  }
  // The output is discarded because only the draw counts are checked here.
  testing::internal::GetCapturedStderr();
}

TEST_F(MessageConTest, StepBeyondTheMaximumRestartsTheCount) {
  testing::internal::CaptureStderr();
  {
    Probe display(L"c", 10);
    // The clock does not move during these ten steps, so all of them fall within 100 ms of
    // creation and none draws.
    for (int step = 1; step <= 10; ++step) display.SetBarInc();
    PassRedrawGap();
    // The eleventh step wraps the display's own count to 0, while the run count goes on to 11,
    // past the run maximum of 10.
    EXPECT_TRUE(display.SetBarInc());
    EXPECT_EQ(display.GetBarCount(), 0u);
    EXPECT_EQ(Probe::RunCount(), 11u);
    EXPECT_EQ(display.draws, 1);  // the restart counts as a change of percentage
  }
  // The run is past its maximum: its fraction is 0, so the bar is empty.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "c    ( 11 / 10 )    ....................\r" +
                BlankOut("c    ( 11 / 10 )    ....................\r"));
}

TEST_F(MessageConTest, RedrawsWaitHundredMillisecondsEitherWay) {
  testing::internal::CaptureStderr();
  {
    Probe display(L"c", 10);
    struct Step {
      int clock_move;
      int draws_after;
    };
    // Each move is relative to the previous step. The display takes its creation tick as the last
    // redraw, so the first gap is counted from there.
    const Step steps[] = {
        {99, 0},    // within 100 ms of the creation
        {2, 1},     // 101 ms
        {50, 1},    // 50 ms after the redraw
        {-100, 1},  // 50 ms before it
        {-52, 2},   // 102 ms before it: the gap is measured both ways
        {250, 3},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.clock_move);
      fake_ms += step.clock_move;
      display.SetBarInc();
      EXPECT_EQ(display.draws, step.draws_after);
    }
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(MessageConTest, SetBarCountSetsAndRedrawsWhenAllowed) {
  testing::internal::CaptureStderr();
  {
    Probe display(L"c", 20);
    EXPECT_TRUE(display.SetBarCount(4));  // within the first 100 ms: counted, not drawn
    EXPECT_EQ(display.GetBarCount(), 4u);
    EXPECT_EQ(Probe::RunCount(), 4u);
    EXPECT_EQ(display.draws, 0);
    PassRedrawGap();
    // Lowering the display's count to 3 still redraws. The line shows the run total of 4 of 20, so
    // 4 of the 20 cells are filled.
    EXPECT_TRUE(display.SetBarCount(3));
    EXPECT_EQ(Probe::RunCount(), 4u);  // the run count never goes back
    EXPECT_EQ(display.draws, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "c    ( 4 / 20 )    ****................\r" +
                BlankOut("c    ( 4 / 20 )    ****................\r"));
}

TEST_F(MessageConTest, RefusedCountAndMaximumChangeNothing) {
  Probe display(L"c", 10);
  display.SetBarCount(5);
  // 11 is above the maximum of 10, so the count stays at 5.
  EXPECT_FALSE(display.SetBarCount(11));
  EXPECT_EQ(display.GetBarCount(), 5u);
  // A maximum of 9 is refused as well, and neither the display's maximum nor the run's changes.
  EXPECT_FALSE(display.SetBarMax(9));
  EXPECT_EQ(display.GetBarMax(), 10u);
  EXPECT_EQ(Probe::RunMax(), 10u);

  // Raising the maximum to 25 adds 15 to the run maximum, so with one display both read 25, and
  // the count of 5 is kept.
  EXPECT_TRUE(display.SetBarMax(25));
  EXPECT_EQ(display.GetBarMax(), 25u);
  EXPECT_EQ(display.GetBarCount(), 5u);
  EXPECT_EQ(Probe::RunMax(), 25u);  // the difference to the old maximum is added
}

TEST_F(MessageConTest, SetBarSetsCaptionAndGivesTrueAlsoForSmallMaximum) {
  testing::internal::CaptureStderr();
  {
    Probe display(L"old", 10);
    // A maximum of 5 still returns true, but only the caption changes and the maximum stays at 10.
    // The later call with 40 raises it, and the drawn line shows the latest caption.
    EXPECT_TRUE(display.SetBar(L"new", 5));
    EXPECT_EQ(display.GetBarMax(), 10u);
    EXPECT_TRUE(display.SetBar(L"newer", 40));
    EXPECT_EQ(display.GetBarMax(), 40u);
    PassRedrawGap();
    display.SetBarCount(40);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "newer    ( 40 / 40 )    ********************\r" +
                BlankOut("newer    ( 40 / 40 )    ********************\r"));
}

// ---- nesting and run totals --------------------------------------------------------------

TEST_F(MessageConTest, NestedDisplaysShareRunTotalsUntilTheLastEnds) {
  {
    Probe outer(L"outer", 10);
    EXPECT_EQ(Probe::Nesting(), 1);
    {
      Probe inner(L"inner", 20);
      EXPECT_EQ(Probe::Nesting(), 2);
      // The run maximum is the sum of the maxima of all open displays: 10 + 20.
      EXPECT_EQ(Probe::RunMax(), 30u);
      outer.SetBarInc();
      inner.SetBarInc();
      inner.SetBarInc();
      // Steps of either display add to the one run count: 1 + 2.
      EXPECT_EQ(Probe::RunCount(), 3u);
    }
    EXPECT_EQ(Probe::Nesting(), 1);
    // Ending the inner display keeps the totals; they are cleared to 0 only when the last display
    // ends.
    EXPECT_EQ(Probe::RunMax(), 30u);
    EXPECT_EQ(Probe::RunCount(), 3u);
  }
  EXPECT_EQ(Probe::Nesting(), 0);
  EXPECT_EQ(Probe::RunMax(), 0u);
  EXPECT_EQ(Probe::RunCount(), 0u);
}

TEST_F(MessageConTest, NewRunStartsFromZero) {
  { Probe first(L"a", 10); first.SetBarInc(); }
  // The first run ended together with its display, so this run's totals start afresh instead of
  // from 1 and 10.
  Probe second(L"b", 12);
  EXPECT_EQ(Probe::RunMax(), 12u);
  EXPECT_EQ(Probe::RunCount(), 0u);
}

// ---- the drawn line ---------------------------------------------------------------------------

TEST_F(MessageConTest, ExampleLineIsSixtyCharactersAndResetBlanksThem) {
  testing::internal::CaptureStderr();
  {
    // The caption's 21 characters, 4 blanks, the 10 characters of ( 5 / 20 ), 4 blanks, 20 bar
    // cells and the carriage return make 60, the width that Reset then blanks.
    Probe display(L"Xml_E::GetElement ...", 20);
    PassRedrawGap();
    display.SetBarCount(5);
    EXPECT_EQ(display.Width(), 60u);
    EXPECT_TRUE(display.IsDrawn());
    // Reset blanks the line and clears the drawn flag, the width, the shared last tick and the
    // maximum.
    EXPECT_TRUE(display.Reset());
    EXPECT_FALSE(display.IsDrawn());
    EXPECT_EQ(display.Width(), 0u);
    EXPECT_EQ(Probe::LastTick(), 0.0);
    EXPECT_EQ(display.GetBarMax(), 0u);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Xml_E::GetElement ...    ( 5 / 20 )    *****...............\r" +
                std::string(60, ' ') + "\r");
}

TEST_F(MessageConTest, BarUsesTheRunTotalsTruncated) {
  testing::internal::CaptureStderr();
  {
    Probe outer(L"o", 10);
    Probe inner(L"i", 20);
    PassRedrawGap();
    inner.SetBarCount(7);
    EXPECT_EQ(inner.GetCountR_Pos(20), 4u);  // 7 / 30 * 20 = 4.67
    // After this Reset, the output still holds only one blank-out, so ending the display writes no
    // second one.
    inner.Reset();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "i    ( 7 / 30 )    ****................\r" +
                BlankOut("i    ( 7 / 30 )    ****................\r"));
}

TEST_F(MessageConTest, InactiveDisplayDrawsEightSpacesAndAnEmptyBar) {
  testing::internal::CaptureStderr();
  {
    // A maximum of 0 leaves the display inactive. Its run count text is empty, so the two
    // four-blank gaps on either side of it join into eight.
    Probe display(L"c", 0);
    EXPECT_EQ(display.GetCountR_Str(), L"");
    EXPECT_TRUE(display.Draw());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "c        ....................\r" + BlankOut("c        ....................\r"));
}

TEST_F(MessageConTest, ResetBlanksTheLongestLineDrawn) {
  testing::internal::CaptureStderr();
  {
    // The second, shorter line does not cover the first, so the blank-out at the end uses the
    // widest line drawn, not the last one.
    Probe display(L"a long caption", 10);
    display.Draw();
    display.SetMessage(L"short");
    display.Draw();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "a long caption    ( 0 / 10 )    ....................\r"
            "short    ( 0 / 10 )    ....................\r" +
                BlankOut("a long caption    ( 0 / 10 )    ....................\r"));
}

TEST_F(MessageConTest, CaptionIsWrittenAsUtf8) {
  testing::internal::CaptureStderr();
  { Probe display(L"\u00e9\u65e5", 0); display.Draw(); }
  // The caption's two wide characters are written as five UTF-8 bytes, but the blank-out counts
  // characters: 2 + 8 + 20 + 1 = 31.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\xC3\xA9\xE6\x97\xA5        ....................\r" + std::string(31, ' ') + "\r");
}

TEST_F(MessageConTest, ResetOfUndrawnDisplayWritesNothingAndKeepsTheClock) {
  testing::internal::CaptureStderr();
  Probe display(L"c", 10);
  // Construction stores the clock reading as the last tick. A Reset of an undrawn display keeps
  // that tick and writes nothing.
  const double created_at = Probe::LastTick();
  EXPECT_TRUE(display.Reset());
  EXPECT_EQ(Probe::LastTick(), created_at);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MessageConTest, AfterABlankedLineTheNextDisplayWaitsItsFirstGap) {
  testing::internal::CaptureStderr();
  {
    Probe first(L"c", 10);
    PassRedrawGap();
    first.SetBarCount(1);
    EXPECT_EQ(first.draws, 1);
  }
  // Ending a drawn display sets the shared tick back to 0.0.
  EXPECT_EQ(Probe::LastTick(), 0.0);
  fake_ms += 5'000;
  {
    Probe second(L"c", 10);
    // The new display takes the current clock as its last tick, so its first redraw still waits a
    // full gap, even though the previous display ended 5 seconds earlier.
    EXPECT_EQ(Probe::LastTick(), static_cast<double>(fake_ms));
    second.SetBarCount(1);
    EXPECT_EQ(second.draws, 0);
    PassRedrawGap();
    second.SetBarCount(2);
    EXPECT_EQ(second.draws, 1);
  }
  testing::internal::GetCapturedStderr();
}

// ---- counts and positions -----------------------------------------------------------------------

TEST_F(MessageConTest, CountTextsAndPositions) {
  // Two displays of 10 make a run maximum of 20, which halves the run texts and positions: 3/20 =
  // 0.15, and 0.15 of 20 cells is 3.
  Probe outer(L"o", 10);
  Probe display(L"c", 10);
  display.SetBarCount(3);
  EXPECT_EQ(display.GetCountStr(), L"( 3 / 10 )");
  EXPECT_EQ(display.GetCountR_Str(), L"( 3 / 20 )");
  EXPECT_DOUBLE_EQ(display.GetCountPos(), 0.3);
  EXPECT_EQ(display.GetCountPos(20), 6u);
  EXPECT_EQ(display.GetCountPos(7), 2u);  // 2.1 truncated
  EXPECT_DOUBLE_EQ(display.GetCountR_Pos(), 0.15);
  EXPECT_EQ(display.GetCountR_Pos(20), 3u);
}

TEST_F(MessageConTest, PositionsOfInactiveDisplayAreZero) {
  // 3 is below the ten-step threshold, so every position is 0 and the count text shows a maximum
  // of 0.
  Probe display(L"c", 3);
  EXPECT_EQ(display.GetCountPos(), 0.0);
  EXPECT_EQ(display.GetCountR_Pos(), 0.0);
  EXPECT_EQ(display.GetCountPos(100), 0u);
  EXPECT_EQ(display.GetCountStr(), L"( 0 / 0 )");
}

TEST_F(MessageConTest, BaseDisplayDrawsNothing) {
  testing::internal::CaptureStderr();
  {
    MessageBase base(L"b", 15);
    EXPECT_EQ(base.GetBarMax(), 15u);
    // MessageBase keeps all the counting, but its Draw writes nothing and returns false.
    EXPECT_FALSE(base.Draw());
    // A full second passes, so SetBarCount does attempt a redraw and passes on that redraw's false
    // result.
    fake_ms += 1'000;
    EXPECT_FALSE(base.SetBarCount(15));  // the redraw is the base's Draw
    EXPECT_EQ(base.GetBarCount(), 15u);
    EXPECT_TRUE(base.Reset());
    EXPECT_EQ(base.GetBarMax(), 0u);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace leafpress
