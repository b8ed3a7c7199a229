#pragma once
// The fields of a broken-down time as one comparable line, for tests of the
// build-stamp parser.

#include <ctime>
#include <string>

namespace leafpress::fixtures {

//   Parse_time("14:32:36", "") => "wday 0, mon 0, mday 0, 14:32:36, year 0, yday 0, isdst 0"
inline std::wstring Fields(const std::tm& t) {
  return L"wday " + std::to_wstring(t.tm_wday) + L", mon " + std::to_wstring(t.tm_mon) + L", mday " +
         std::to_wstring(t.tm_mday) + L", " + std::to_wstring(t.tm_hour) + L":" +
         std::to_wstring(t.tm_min) + L":" + std::to_wstring(t.tm_sec) + L", year " +
         std::to_wstring(t.tm_year) + L", yday " + std::to_wstring(t.tm_yday) + L", isdst " +
         std::to_wstring(t.tm_isdst);
}

}  // namespace leafpress::fixtures
