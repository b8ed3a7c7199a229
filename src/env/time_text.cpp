#include "env/time_text.hpp"

#include <cwchar>

#include "platform/platform.hpp"

namespace leafpress {
namespace {

// 255 of the 256 units are offered: at most 254 characters and the null.
constexpr size_t kWorkSize = 256;
constexpr size_t kOfferedSize = 255;

}  // namespace

std::wstring Time_Format(const std::tm& stm, const wchar_t* fmt) {
  if (fmt == nullptr) return {};
  wchar_t work[kWorkSize] = {};
  // 0 is both "nothing produced" and "too long" (then nothing is cut).
  if (std::wcsftime(work, kOfferedSize, fmt, &stm) == 0) return {};
  return std::wstring(work);
}

std::wstring Time_Format(const int64_t& tim_v, const wchar_t* fmt) {
  // The time conversion takes no time before 1970: such a time has no text.
  if (tim_v < 0) return {};
  std::tm local{};
  if (platform::LocalTime(tim_v, local) != 0) return {};
  return Time_Format(local, fmt);
}

std::wstring Now_Format(const wchar_t* fmt) {
  const int64_t now = platform::CurrentTime();
  return Time_Format(now, fmt);
}

}  // namespace leafpress
