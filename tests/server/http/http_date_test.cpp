/*
 * Checks HTTP dates in the IMF-fixdate form in both directions: formatting signed Unix seconds,
 * parsing back only that one form, and HttpDate_Now for a given second.
 */
#include "server/http/http_date.hpp"

#include <gtest/gtest.h>

namespace leafpress {
namespace {

TEST(HttpDate, FormatsImfFixdate) {
  struct Row { int64_t seconds; const char* text; };
  const Row rows[] = {
      // 0          => "Thu, 01 Jan 1970 00:00:00 GMT"
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      // 784111777  => "Sun, 06 Nov 1994 08:49:37 GMT"
      // "Sun, 06 Nov 1994 08:49:37 GMT"  => 784111777
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      // -1         => "Wed, 31 Dec 1969 23:59:59 GMT"
      {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"},
  };
  // Each row is checked both ways, so format and parse must be exact inverses on it, including
  // negative seconds.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(HttpDate_Format(row.seconds), row.text);
    EXPECT_EQ(HttpDate_Parse(row.text), row.seconds);
  }
}

TEST(HttpDate, NowIsTheFormOfTheSecondAsked) {
  // The seconds are repeated and out of order, so HttpDate_Now must answer for the second passed
  // in, whatever it answered on the call before.
  const int64_t seconds[] = {784111777, 784111777, 784111778, 0, -1, 784111777};
  for (const int64_t second : seconds) {
    SCOPED_TRACE(second);
    EXPECT_EQ(HttpDate_Now(second), HttpDate_Format(second));
  }
}

TEST(HttpDate, RefusesEverythingElse) {
  struct Row { const char* text; const char* why; };
  // Parsing is strict. Other date forms, other zones, a weekday that does not fit the date,
  // impossible days, hours or months, and any extra character are all refused.
  const Row rows[] = {
      {"", "empty"},
      // "Sun, 06 Nov 1994 08:49:37 UTC"  => nothing
      {"Sun, 06 Nov 1994 08:49:37 UTC", "zone other than GMT"},
      // "Sunday, 06-Nov-94 08:49:37 GMT" => nothing
      {"Sunday, 06-Nov-94 08:49:37 GMT", "RFC 850 form"},
      {"Sun Nov  6 08:49:37 1994", "asctime form"},
      {"Mon, 06 Nov 1994 08:49:37 GMT", "weekday does not fit the date"},
      // "Sun, 31 Feb 1994 08:49:37 GMT"  => nothing (no such day)
      {"Sun, 31 Feb 1994 08:49:37 GMT", "no such day"},
      {"Sun, 06 Nov 1994 24:00:00 GMT", "hour out of range"},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", "no such month"},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", "trailing blank"},
      {"Sun, 0x Nov 1994 08:49:37 GMT", "not a digit"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_FALSE(HttpDate_Parse(row.text).has_value());
  }
}

TEST(HttpDate, RoundTripsEveryDayOfAFourYearCycle) {
  // Each step adds a day plus 3661 seconds, so the time of day moves by one hour, minute and
  // second each time. The 4*366 days cover a four-year leap cycle. ASSERT stops at the first
  // mismatch.
  for (int64_t seconds = 946684800; seconds < 946684800 + 4 * 366 * 86400; seconds += 86400 + 3661) {
    ASSERT_EQ(HttpDate_Parse(HttpDate_Format(seconds)), seconds) << HttpDate_Format(seconds);
  }
}

}  // namespace
}  // namespace leafpress
