#pragma once
// Times as text with a caller-given wcsftime format (default "C" locale;
// the system never sets one). Results hold at most 254 characters: a result
// that would be longer is not cut, the empty text is returned instead.
//
//   "%Y/%m/%d %H:%M:%S" => L"2024/03/05 14:07:09"
//   "%Y%m%d"            => L"20240305"
//   ""                  => L""          (an empty result is the empty text)

#include <cstdint>
#include <ctime>
#include <string>

namespace leafpress {

// A broken-down time formatted; empty when the result is empty or would need
// more than 254 characters.
std::wstring Time_Format(const std::tm& stm, const wchar_t* fmt);

// Seconds since 1970-01-01 UTC as local time (process time zone, daylight
// saving included), formatted. A time before 1970 (negative) or one the
// conversion rejects gives L"".
std::wstring Time_Format(const int64_t& tim_v, const wchar_t* fmt);

// The current time formatted as local time.
std::wstring Now_Format(const wchar_t* fmt);

}  // namespace leafpress
