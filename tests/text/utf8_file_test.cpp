#include "text/utf8_file.hpp"

#include <gtest/gtest.h>

#include <string>

namespace leafpress {
namespace {

TEST(Utf8File, ConvertsToUtf8) {
  struct Row { std::wstring text; int length; std::string bytes; };
  const Row rows[] = {
      // The UTF-8 form of a null-terminated text.   L"" => ""
      {L"", -1, ""},
      // (L"A\u00e9\u20ac", -1) => "\x41\xC3\xA9\xE2\x82\xAC"
      {L"A\u00e9\u20ac", -1, "\x41\xC3\xA9\xE2\x82\xAC"},
      {L"\U0001F343", -1, "\xF0\x9F\x8D\x83"},
      {std::wstring{L'\xD83C', L'\xDF43'}, -1, "\xF0\x9F\x8D\x83"},  // a pair in the text
      {std::wstring{L'a', L'\xD800', L'b'}, -1, "a\xEF\xBF\xBD" "b"},  // lone surrogate
      {std::wstring(L"ab\0cd", 5), -1, "ab"},          // up to the first null
      // (L"ab\0cd", 5)         => "ab\0cd"   (exactly the units asked for)
      {std::wstring(L"ab\0cd", 5), 5, std::string("ab\0cd", 5)},  // exactly the units asked
      {L"abc", 2, "ab"},
      // (L"abc", 0)            => ""
      {L"abc", 0, ""},
      {L"abc", -7, "abc"},  // any negative length reads to the null
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(ws_To_UTF8(row.text.c_str(), row.length), row.bytes);
    if (row.length == -1) {
      EXPECT_EQ(To_UTF8(row.text.c_str()), row.bytes);
    }
  }
  // (nullptr, -1)          => ""
  EXPECT_EQ(ws_To_UTF8(nullptr, -1), "");
  EXPECT_EQ(To_UTF8(nullptr), "");
}

}  // namespace
}  // namespace leafpress
