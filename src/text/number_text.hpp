#pragma once
// Unsigned numbers as wide text in any radix from 2 to 36.
//
// Digits are 0-9 then lower-case a-z; there is no upper-case variant.
// Fixed widths are reached by filling on the left, never by cutting.
// No operation fails or keeps state.

#include <cstdint>
#include <string>

namespace leafpress {

// Digits of a 32-bit value. The radix is read as unsigned and clamped to
// 2..36. A non-zero is_neg writes "-" and the digits of the 32-bit
// two's-complement negation of val_ (the caller passes a signed pattern).
//   x32tot(10, 0, 0)          => L"1010"     (radix below 2 acts as 2)
//   x32tot(100, 37, 0)        => L"2s"       (radix above 36 acts as 36)
//   x32tot(0xFFFFFFFF, 10, 1) => L"-1"
//   x32tot(0x80000000, 10, 1) => L"-2147483648"
//   x32tot(0, 10, 1)          => L"-0"       (the flag is not checked against the value)
std::wstring x32tot(uint32_t val_, uint32_t radix_, int32_t is_neg);

// As x32tot, on 64 bits.
//   x64tot(UINT64_MAX, 10, 0) => L"18446744073709551615"
std::wstring x64tot(uint64_t val_, uint32_t radix_, int32_t is_neg);

// x32tot / x64tot without sign. A negative radix arrives as a large unsigned
// number and so acts as 36.
//   u32tot(255, 2)    => L"11111111"
//   u32tot(0xFFFFFFFF, 16) => L"ffffffff"
//   u32tot(100, -1)   => L"2s"
std::wstring u32tot(uint32_t value, int32_t radix);
std::wstring u64tot(uint64_t value, int32_t radix);

// str_ preceded by copies of c up to width characters; never cut.
//   tto0t(L"12345", 4, L'0') => L"12345"
//   tto0t(L"7", 0, L'0')     => L"7"     (zero or negative width: unchanged)
//   tto0t(L"", 3, L'0')      => L"000"
std::wstring tto0t(const std::wstring& str_, int32_t width, wchar_t c);

// Digits filled on the left with "0" to at least len characters.
//   u32to0t(7, 10, 4)     => L"0007"
//   u32to0t(0x4b0, 16, 4) => L"04b0"
//   u32to0t(12345, 10, 4) => L"12345"
std::wstring u32to0t(uint32_t value, int32_t radix, int32_t len);

// u32tot / u64tot by the width of the value.
//   To_tstring(uint16_t{50123}, 10) => L"50123"
std::wstring To_tstring(uint16_t v, int32_t r);
std::wstring To_tstring(uint32_t v, int32_t r);
std::wstring To_tstring(uint64_t v, int32_t r);

}  // namespace leafpress
