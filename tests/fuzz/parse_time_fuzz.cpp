// Parse_time and TS_to_Time_string on any stamp and layout: total, every
// field stays in the range its reader gives (month 0-11, weekday 0-6,
// 16-bit numbers), and formatting the result never fails unsafely.
//
// Input: the stamp, a NUL byte, then the layout (both UTF-8).

#include "fuzz_support.hpp"
#include "html/htmout.hpp"

namespace leafpress::fuzz {
namespace {

void Check(const std::wstring& stamp, const std::wstring& layout) {
  const std::tm parsed = Parse_time(stamp.c_str(), layout.c_str());
  Require(parsed.tm_mon >= 0 && parsed.tm_mon <= 11, "month 0-11");
  Require(parsed.tm_wday >= 0 && parsed.tm_wday <= 6, "weekday 0-6");
  for (const int field : {parsed.tm_hour, parsed.tm_min, parsed.tm_sec, parsed.tm_mday}) {
    Require(field >= 0 && field <= 0xFFFF, "numbers cut to 16 bits");
  }
  Require(parsed.tm_year >= -1900 && parsed.tm_year <= 0xFFFF - 1900, "year from 16 bits");
  for (const wchar_t* format : {L"%Y/%m/%d %H:%M:%S", L"%a %b %d %H:%M:%S %Y", L"%c %x %X %p %j %U"}) {
    const std::wstring text = TS_to_Time_string(stamp.c_str(), format, layout.c_str());
    Require(text.size() <= 254, "at most 254 characters");
  }
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [stamp, layout] = leafpress::fuzz::TwoTexts(data, size);
  leafpress::fuzz::Check(stamp, layout);
  // The layout the system passes itself.
  leafpress::fuzz::Check(stamp, L"%a %b %d %H:%M:%S %Y");
  return 0;
}
