/*
 * Writes unsigned and sign-flagged integers as wide digit texts in any radix from 2 to 36, and
 * pads texts on the left to a width. Every public entry clamps its radix before it reaches the
 * internal digit writer, and the padded and overloaded forms only compose these.
 */
#include "text/number_text.hpp"

#include <algorithm>

namespace leafpress {
namespace {

// Kept internal: radix 0 would divide by zero and radix 1 never ends, so
// only the clamping entry points below may reach it.
std::wstring utot(uint64_t val_, uint32_t radix_) {
  // The do-while writes at least one digit, so zero gives L"0". Digits come least significant
  // first and are then reversed: 300 in radix 16 gives 'c', '2', '1', reversed to L"12c".
  std::wstring digits;
  do {
    const auto d = static_cast<wchar_t>(val_ % radix_);
    val_ /= radix_;
    digits += d <= 9 ? static_cast<wchar_t>(L'0' + d) : static_cast<wchar_t>(L'a' + d - 10);
  } while (val_ != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

uint32_t ClampRadix(uint32_t radix) { return std::clamp<uint32_t>(radix, 2, 36); }

}  // namespace

std::wstring x32tot(uint32_t val_, uint32_t radix_, int32_t is_neg) {
  const uint32_t radix = ClampRadix(radix_);
  if (is_neg == 0) return utot(val_, radix);
  const uint32_t magnitude = 0u - val_;  // negation in 32 bits, widened without sign
  return L"-" + utot(magnitude, radix);
}

std::wstring x64tot(uint64_t val_, uint32_t radix_, int32_t is_neg) {
  const uint32_t radix = ClampRadix(radix_);
  if (is_neg == 0) return utot(val_, radix);
  return L"-" + utot(0u - val_, radix);
}

std::wstring u32tot(uint32_t value, int32_t radix) {
  return x32tot(value, static_cast<uint32_t>(radix), 0);
}

std::wstring u64tot(uint64_t value, int32_t radix) {
  return x64tot(value, static_cast<uint32_t>(radix), 0);
}

std::wstring tto0t(const std::wstring& str_, int32_t width, wchar_t c) {
  // The width is signed, so the size is widened to int64_t before comparing; a zero or negative
  // width returns str_ unchanged.
  const auto length = static_cast<int64_t>(str_.size());
  if (length >= width) return str_;
  return std::wstring(static_cast<size_t>(width - length), c) + str_;
}

std::wstring u32to0t(uint32_t value, int32_t radix, int32_t len) {
  return tto0t(u32tot(value, radix), len, L'0');
}

std::wstring To_tstring(uint16_t v, int32_t r) { return To_tstring(uint32_t{v}, r); }
std::wstring To_tstring(uint32_t v, int32_t r) { return u32tot(v, r); }
std::wstring To_tstring(uint64_t v, int32_t r) { return u64tot(v, r); }

}  // namespace leafpress
