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

namespace leafpress::fixtures {

class PinnedLocalTime {
 public:
  // After this, the current second reads as hour:minute:second local time.
  PinnedLocalTime(int hour, int minute, int second) {
    if (const char* tz = getenv("TZ")) saved_ = tz;
    const long now_of_day = static_cast<long>(std::time(nullptr) % 86400);
    long offset = now_of_day - (hour * 3600L + minute * 60 + second);  // local = UTC - offset
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "LPT%c%02ld:%02ld:%02ld", sign, offset / 3600,
                  offset / 60 % 60, offset % 60);
    setenv("TZ", zone, 1);
    tzset();
  }
  ~PinnedLocalTime() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  PinnedLocalTime(const PinnedLocalTime&) = delete;
  PinnedLocalTime& operator=(const PinnedLocalTime&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A time formatted as local time, as the system formats it.
inline std::string LocalText(std::time_t t, const char* format) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &local));
}

}  // namespace leafpress::fixtures
