#pragma once
// Puts the process's local time at a chosen time of day, for tests of
// behaviour that depends on the clock (file names per hour, the date):
// the time zone is set so that the current second reads as that local time.
// The earlier time zone comes back when the object ends.

#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "platform/scratch_folder.hpp"

namespace leafpress::fixtures {

// Sets (or, with nothing, unsets) TZ and makes the C runtime read it again.
inline void UseTimeZone(const std::optional<std::string>& zone) {
  if (zone) {
    scratch::SetVariable("TZ", *zone);
  } else {
    scratch::UnsetVariable("TZ");
  }
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
}

class PinnedLocalTime {
 public:
  // After this, the current second reads as hour:minute:second local time.
  PinnedLocalTime(int hour, int minute, int second) {
    saved_ = scratch::Variable("TZ");
    const long now_of_day = static_cast<long>(std::time(nullptr) % 86400);
    long offset = now_of_day - (hour * 3600L + minute * 60 + second);  // local = UTC - offset
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "LPT%c%02ld:%02ld:%02ld", sign, offset / 3600,
                  offset / 60 % 60, offset % 60);
    UseTimeZone(std::string(zone));
  }
  ~PinnedLocalTime() {
    UseTimeZone(saved_);
  }
  PinnedLocalTime(const PinnedLocalTime&) = delete;
  PinnedLocalTime& operator=(const PinnedLocalTime&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A time formatted as local time, as the system formats it.
inline std::string LocalText(std::time_t t, const char* format) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &local));
}

}  // namespace leafpress::fixtures
