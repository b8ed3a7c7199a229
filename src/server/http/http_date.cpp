/*
 * Writes and reads the fixed-width IMF-fixdate with std::chrono calendar types. HttpDate_Format
 * splits seconds into a day and a time of day and writes each field with fixed widths into a stack
 * buffer. HttpDate_Now keeps one formatted string per thread, so a burst of responses in the same
 * second formats the date only once. HttpDate_Parse checks every separator at its fixed position
 * before reading digits. It then rejects dates the calendar lacks and weekdays that disagree with
 * the date.
 */
#include "server/http/http_date.hpp"

#include <array>
#include <chrono>

namespace leafpress {

namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads exactly `width` decimal digits at `pos`.
std::optional<int> ReadDigits(std::string_view text, size_t pos, size_t width) {
  // There is no bounds check here: HttpDate_Parse checks the length first, so every position it
  // reads exists.
  int value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::optional<unsigned> IndexOf(std::string_view name, auto const& names) {
  for (unsigned i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

// Writes `value` in at least `width` decimal digits, zeros in front.
void PutDigits(char*& at, unsigned value, unsigned width) {
  char digits[10];
  unsigned count = 0;
  do {
    // The digits come out lowest first and are written out in reverse.
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  // The zeros fill the field to its width: 5 with width 2 gives "05".
  for (unsigned i = count; i < width; ++i) *at++ = '0';
  while (count > 0) *at++ = digits[--count];
}

void PutText(char*& at, std::string_view text) {
  for (const char c : text) *at++ = c;
}

}  // namespace

std::string HttpDate_Format(int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds{seconds}};
  // floor, not a cast, so a time before 1970 falls on the earlier day: -1 gives day -1 and 86399 s
  // into it, which is 23:59:59.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  const weekday wd{day};
  char text[40];
  char* at = text;
  // c_encoding counts Sunday as 0, the same order as kWeekdays.
  PutText(at, kWeekdays[wd.c_encoding()]);
  PutText(at, ", ");
  PutDigits(at, static_cast<unsigned>(date.day()), 2);
  *at++ = ' ';
  PutText(at, kMonths[static_cast<unsigned>(date.month()) - 1]);
  *at++ = ' ';
  const int year_number = static_cast<int>(date.year());
  // Writing the minus sign and three digits gives four places in all, the same width as a positive
  // year.
  if (year_number < 0) *at++ = '-';  // four places with the sign, as %04d
  PutDigits(at, static_cast<unsigned>(year_number < 0 ? -year_number : year_number),
            year_number < 0 ? 3 : 4);
  *at++ = ' ';
  PutDigits(at, static_cast<unsigned>(clock.hours().count()), 2);
  *at++ = ':';
  PutDigits(at, static_cast<unsigned>(clock.minutes().count()), 2);
  *at++ = ':';
  PutDigits(at, static_cast<unsigned>(clock.seconds().count()), 2);
  PutText(at, " GMT");
  return std::string(text, at);
}

const std::string& HttpDate_Now(int64_t seconds) {
  // This starting pair already agrees, since cached holds the text for 0 s, so a first call for 0
  // needs no formatting.
  thread_local int64_t cached_seconds = 0;
  thread_local std::string cached = HttpDate_Format(0);
  if (seconds != cached_seconds) {
    cached = HttpDate_Format(seconds);
    cached_seconds = seconds;
  }
  // The reference stays valid until this thread asks for another second.
  return cached;
}

std::optional<int64_t> HttpDate_Parse(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": every field sits at a fixed place.
  constexpr std::string_view kShape = "www, dd mmm yyyy hh:mm:ss GMT";
  // A single length check makes every fixed-position read below stay inside the text.
  if (text.size() != kShape.size()) return std::nullopt;
  if (text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  const auto weekday_index = IndexOf(text.substr(0, 3), kWeekdays);
  const auto month_index = IndexOf(text.substr(8, 3), kMonths);
  const auto day_number = ReadDigits(text, 5, 2);
  const auto year_number = ReadDigits(text, 12, 4);
  const auto hour = ReadDigits(text, 17, 2);
  const auto minute = ReadDigits(text, 20, 2);
  const auto second = ReadDigits(text, 23, 2);
  if (!weekday_index || !month_index || !day_number || !year_number || !hour || !minute ||
      !second || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  using namespace std::chrono;
  // Four digits keep the year within 0000 to 9999.
  const year_month_day date{year{*year_number}, month{*month_index + 1},
                            day{static_cast<unsigned>(*day_number)}};
  // This rejects days the month lacks, such as 31 Feb.
  if (!date.ok()) return std::nullopt;
  const sys_days day_start{date};
  // The weekday must agree with the date: "Mon, 06 Nov 1994" is rejected, since that day was a
  // Sunday.
  if (weekday{day_start}.c_encoding() != *weekday_index) return std::nullopt;
  const auto since_epoch = day_start.time_since_epoch();
  // For "Sun, 06 Nov 1994 08:49:37 GMT": the day starts at 784080000 s, and 8*3600 + 49*60 + 37 =
  // 31777, giving 784111777.
  return duration_cast<seconds>(since_epoch).count() + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace leafpress
