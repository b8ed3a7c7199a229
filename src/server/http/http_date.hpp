#pragma once
// HTTP dates in the one form this server writes and reads back:
// the IMF-fixdate of RFC 9110, always in GMT.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace leafpress {

// The IMF-fixdate of a time in seconds since 1970-01-01 00:00:00 UTC.
//   0          => "Thu, 01 Jan 1970 00:00:00 GMT"
//   784111777  => "Sun, 06 Nov 1994 08:49:37 GMT"
//   -1         => "Wed, 31 Dec 1969 23:59:59 GMT"
std::string HttpDate_Format(int64_t seconds);

// HttpDate_Format of a time, remembered (per thread) until it is asked for
// another: the Date field of every response, made once a second.
const std::string& HttpDate_Now(int64_t seconds);

// The seconds of an IMF-fixdate; nothing for any other text. The older
// forms (RFC 850, asctime) are not read: clients send back the date we
// wrote, and a date that cannot be read makes its condition count as absent.
//   "Sun, 06 Nov 1994 08:49:37 GMT"  => 784111777
//   "Sun, 06 Nov 1994 08:49:37 UTC"  => nothing
//   "Sun, 31 Feb 1994 08:49:37 GMT"  => nothing (no such day)
//   "Sunday, 06-Nov-94 08:49:37 GMT" => nothing
std::optional<int64_t> HttpDate_Parse(std::string_view text);

}  // namespace leafpress
