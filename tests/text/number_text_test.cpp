/*
 * Checks the number-to-wide-text helpers against fixed expected strings: the 32- and 64-bit
 * conversions must agree digit for digit, out-of-range radixes must clamp to 2–36, a non-zero
 * negative flag must negate the value within its own width, and left-filling must only ever
 * lengthen text. Each table-driven test wraps its rows in SCOPED_TRACE so a failure names the row
 * that broke.
 */
#include "text/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace leafpress {
namespace {

// Zero must come out as a single "0" in each radix 2–36 and in both widths, and u32to0t then pads
// it to the width like any other digit string.
TEST(NumberText, ZeroIsOneDigitInEveryRadix) {
  for (int32_t radix = 2; radix <= 36; ++radix) {
    SCOPED_TRACE(radix);
    EXPECT_EQ(u32tot(0, radix), L"0");
    EXPECT_EQ(u64tot(0, radix), L"0");
  }
  EXPECT_EQ(u32to0t(0, 10, 4), L"0000");
}

TEST(NumberText, DigitsInRadix) {
  struct Row { uint64_t value; int32_t radix; std::wstring text; };
  // UINT64_MAX rows cover the longest output in radix 2 (64 ones) and the widest radix; 35 and 36
  // in radix 36 show that 'z' is the last digit and that the next value carries to "10".
  const Row rows[] = {
      // x64tot(UINT64_MAX, 10, 0) => L"18446744073709551615"
      {std::numeric_limits<uint64_t>::max(), 10, L"18446744073709551615"},
      {std::numeric_limits<uint64_t>::max(), 16, L"ffffffffffffffff"},
      {std::numeric_limits<uint64_t>::max(), 2, std::wstring(64, L'1')},
      {std::numeric_limits<uint64_t>::max(), 36, L"3w5e11264sgsf"},
      // u32tot(0xFFFFFFFF, 16) => L"ffffffff"
      {0xFFFFFFFFu, 16, L"ffffffff"},
      // u32tot(255, 2)    => L"11111111"
      {255, 2, L"11111111"},
      {35, 36, L"z"},
      {36, 36, L"10"},
      {0xABCDEF, 16, L"abcdef"},
      {1234567890, 10, L"1234567890"},
      {8, 8, L"10"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(u64tot(row.value, row.radix), row.text);
    EXPECT_EQ(x64tot(row.value, static_cast<uint32_t>(row.radix), 0), row.text);
    // Only values that fit in 32 bits go through u32tot/x32tot, since the cast would otherwise cut
    // the larger ones.
    if (row.value <= 0xFFFFFFFFu) {
      EXPECT_EQ(u32tot(static_cast<uint32_t>(row.value), row.radix), row.text);
      EXPECT_EQ(x32tot(static_cast<uint32_t>(row.value), static_cast<uint32_t>(row.radix), 0), row.text);
    }
  }
}

TEST(NumberText, RadixIsClampedTo2Through36) {
  struct Row { int32_t radix; std::wstring text; };
  // Radixes below 2 behave as 2, so 10 gives "1010"; above 36 or negative behave as 36, so 10
  // gives the single digit "a".
  const Row rows[] = {
      {0, L"1010"}, {1, L"1010"},  // 10 in radix 2
      {37, L"a"}, {1000, L"a"}, {-1, L"a"}, {std::numeric_limits<int32_t>::min(), L"a"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.radix);
    EXPECT_EQ(u32tot(10, row.radix), row.text);
    EXPECT_EQ(u64tot(10, row.radix), row.text);
  }
  // 100 in radix 36 is 2×36 + 28, and digit 28 is 's', giving "2s".
  EXPECT_EQ(u32tot(100, 37), L"2s");
  // x32tot(10, 0, 0)          => L"1010"     (radix below 2 acts as 2)
  EXPECT_EQ(x32tot(10, 0, 0), L"1010");
  // x32tot(100, 37, 0)        => L"2s"       (radix above 36 acts as 36)
  EXPECT_EQ(x32tot(100, 37, 0), L"2s");
  // u32tot(100, -1)   => L"2s"
  EXPECT_EQ(u32tot(100, -1), L"2s");
  EXPECT_EQ(u32tot(100, -5), L"2s");
  // The largest unsigned radix also clamps to 36.
  EXPECT_EQ(x32tot(100, 0xFFFFFFFFu, 0), L"2s");
  EXPECT_EQ(x64tot(10, 0, 0), L"1010");
}

TEST(NumberText, NegativeFlagNegatesInOperandWidth) {
  // x32tot(0xFFFFFFFF, 10, 1) => L"-1"
  EXPECT_EQ(x32tot(0xFFFFFFFFu, 10, 1), L"-1");
  // x32tot(0x80000000, 10, 1) => L"-2147483648"
  EXPECT_EQ(x32tot(0x80000000u, 10, 1), L"-2147483648");
  // x32tot(0, 10, 1)          => L"-0"       (the flag is not checked against the value)
  EXPECT_EQ(x32tot(0, 10, 1), L"-0");
  // In 32 bits, -255 negates back to 255, written "ff" in radix 16.
  EXPECT_EQ(x32tot(static_cast<uint32_t>(-255), 16, -7), L"-ff");  // any non-zero flag
  // The flag is not checked against the value: a positive pattern negates too.
  EXPECT_EQ(x32tot(1, 10, 1), L"-4294967295");

  EXPECT_EQ(x64tot(std::numeric_limits<uint64_t>::max(), 10, 1), L"-1");
  EXPECT_EQ(x64tot(0x8000000000000000u, 10, 1), L"-9223372036854775808");
  EXPECT_EQ(x64tot(0, 2, 1), L"-0");
  // Negating 0xFFFFFFFF in 64 bits gives 2^64 − 2^32 + 1, not the 32-bit -1.
  EXPECT_EQ(x64tot(0xFFFFFFFFu, 10, 1), L"-18446744069414584321");  // 64-bit negation
}

// A width at or below the text's length, including INT32_MIN, leaves the text as it is.
TEST(NumberText, LeftFillNeverCuts) {
  struct Row { std::wstring text; int32_t width; wchar_t fill; std::wstring filled; };
  const Row rows[] = {
      // tto0t(L"12345", 4, L'0') => L"12345"
      {L"12345", 4, L'0', L"12345"},
      {L"1234", 4, L'0', L"1234"},
      {L"7", 4, L'0', L"0007"},
      // tto0t(L"7", 0, L'0')     => L"7"     (zero or negative width: unchanged)
      {L"7", 0, L'0', L"7"},
      {L"7", -3, L'0', L"7"},
      // tto0t(L"", 3, L'0')      => L"000"
      {L"", 3, L'0', L"000"},
      {L"", 0, L'0', L""},
      {L"ab", 5, L' ', L"   ab"},
      {L"x", std::numeric_limits<int32_t>::min(), L'0', L"x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.filled);
    EXPECT_EQ(tto0t(row.text, row.width, row.fill), row.filled);
  }
}

TEST(NumberText, CallsMadeByTheSystem) {
  // u32to0t(7, 10, 4)     => L"0007"
  EXPECT_EQ(u32to0t(7, 10, 4), L"0007");
  // u32to0t(12345, 10, 4) => L"12345"
  EXPECT_EQ(u32to0t(12345, 10, 4), L"12345");
  // 0x409 pads to four hex digits with a leading zero.
  EXPECT_EQ(u32to0t(0x409, 16, 4), L"0409");
  // u32to0t(0x4b0, 16, 4) => L"04b0"
  EXPECT_EQ(u32to0t(0x4b0, 16, 4), L"04b0");
  // To_tstring(uint16_t{50123}, 10) => L"50123"
  EXPECT_EQ(To_tstring(uint16_t{50123}, 10), L"50123");
  // To_tstring adds no padding, so the 16-bit maximum in radix 16 is exactly "ffff".
  EXPECT_EQ(To_tstring(uint16_t{65535}, 16), L"ffff");
  EXPECT_EQ(To_tstring(uint32_t{0x80004005u}, 16), L"80004005");
  EXPECT_EQ(To_tstring(uint32_t{42}, 10), L"42");
  EXPECT_EQ(To_tstring(uint64_t{1234567890123456789u}, 10), L"1234567890123456789");
  EXPECT_EQ(To_tstring(uint64_t{0}, 10), L"0");
}

}  // namespace
}  // namespace leafpress
