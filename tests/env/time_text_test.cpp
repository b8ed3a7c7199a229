/*
 * Tests for the time-formatting helpers, run by the fixture in UTC and then in other zones.
 * Time_Format takes either a broken-down time or seconds since 1970, which are converted to local
 * time. A result longer than 254 characters, a time before 1970 and a time the conversion rejects
 * all give empty text. Now_Format formats the current time.
 */
#include "env/time_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/local_time.hpp"

namespace leafpress {
namespace {

// Runs each test in a fixed time zone and puts the process's back after.
class TimeText : public ::testing::Test {
 protected:
  void SetUp() override {
    // Holds whatever TZ held before the test, so TearDown can put the process's zone back.
    saved_tz_ = scratch::Variable("TZ");
    UseZone("UTC");
  }
  void TearDown() override {
    fixtures::UseTimeZone(saved_tz_);
  }
  static void UseZone(const char* zone) { fixtures::UseTimeZone(std::string(zone)); }

 private:
  std::optional<std::string> saved_tz_;
};

std::tm MakeTm(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so MakeTm(2024, 3, ...) stores 124 and 2. Every
  // other field stays zero.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST_F(TimeText, FormatsABrokenDownTime) {
  const std::tm t = MakeTm(2024, 3, 5, 14, 7, 9);
  struct Row { const wchar_t* fmt; std::wstring text; };
  const Row rows[] = {
      {L"%Y/%m/%d %H:%M:%S", L"2024/03/05 14:07:09"},
      {L"%Y%m%d", L"20240305"},
      {L"%m%d_%H", L"0305_14"},
      {L"plain", L"plain"},
      {L"%%", L"%"},
      {L"", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fmt);
    EXPECT_EQ(Time_Format(t, row.fmt), row.text);
  }
}

TEST_F(TimeText, ResultsOver254CharactersAreEmpty) {
  const std::tm t = MakeTm(2024, 3, 5, 14, 7, 9);
  // 254 produced characters is the largest result that is still returned.
  const std::wstring fits(254, L'x');
  EXPECT_EQ(Time_Format(t, fits.c_str()), fits);
  const std::wstring too_long(255, L'x');
  EXPECT_EQ(Time_Format(t, too_long.c_str()), L"");
  // The limit counts produced characters, not format characters.
  const std::wstring fits_with_year = std::wstring(250, L'x') + L"%Y";
  EXPECT_EQ(Time_Format(t, fits_with_year.c_str()), std::wstring(250, L'x') + L"2024");
  // 251 characters plus the four of 2024 make 255, one past the limit.
  const std::wstring long_with_year = std::wstring(251, L'x') + L"%Y";
  EXPECT_EQ(Time_Format(t, long_with_year.c_str()), L"");
}

TEST_F(TimeText, FormatsATimeValueAsLocalTime) {
  const int64_t moment = 1709647629;  // 2024-03-05 14:07:09 UTC
  EXPECT_EQ(Time_Format(moment, L"%Y/%m/%d %H:%M:%S"), L"2024/03/05 14:07:09");
  const int64_t epoch = 0;
  EXPECT_EQ(Time_Format(epoch, L"%Y/%m/%d %H:%M:%S"), L"1970/01/01 00:00:00");

  // In POSIX TZ notation JST-9 means nine hours ahead of UTC, so 14:07 becomes 23:07.
  UseZone("JST-9");
  EXPECT_EQ(Time_Format(moment, L"%Y/%m/%d %H:%M:%S"), L"2024/03/05 23:07:09");
  UseZone("CET-1CEST,M3.5.0,M10.5.0/3");  // daylight saving counts
  const int64_t summer = 1720000000;      // 2024-07-03 09:46:40 UTC
  // In July the CEST rule applies, UTC+2, so 09:46 UTC reads 11:46.
  EXPECT_EQ(Time_Format(summer, L"%H:%M"), L"11:46");
}

TEST_F(TimeText, TimesBefore1970AreEmpty) {
  const int64_t before = -1;
  EXPECT_EQ(Time_Format(before, L"%Y"), L"");
  // One hundred years of 365 days before 1970.
  const int64_t long_before = -86400LL * 365 * 100;
  EXPECT_EQ(Time_Format(long_before, L"%Y"), L"");
}

TEST_F(TimeText, TimesTheConversionRejectsAreEmpty) {
  const int64_t far = INT64_MAX;
  EXPECT_EQ(Time_Format(far, L"%Y"), L"");
}

TEST_F(TimeText, NowFormat) {
  const std::wstring date = Now_Format(L"%Y%m%d");
  ASSERT_EQ(date.size(), 8u);
  EXPECT_EQ(date.find_first_not_of(L"0123456789"), std::wstring::npos);

  const std::wstring stamp = Now_Format(L"%Y/%m/%d %H:%M:%S");
  ASSERT_EQ(stamp.size(), 19u);
  // The date part of the stamp and the date agree unless midnight passed.
  const std::wstring date_after = Now_Format(L"%Y%m%d");
  // Takes YYYY, MM and DD from positions 0, 5 and 8 of "YYYY/MM/DD HH:MM:SS".
  const std::wstring stamp_date = stamp.substr(0, 4) + stamp.substr(5, 2) + stamp.substr(8, 2);
  EXPECT_TRUE(stamp_date == date || stamp_date == date_after);

  EXPECT_EQ(Now_Format(L""), L"");
}

}  // namespace
}  // namespace leafpress
