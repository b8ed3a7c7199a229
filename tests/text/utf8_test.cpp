#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace leafpress::utf8 {
namespace {

TEST(Utf8, EncodesCodePoints) {
  struct Row { std::wstring text; std::string bytes; };
  const Row rows[] = {
      {L"", ""},
      {L"A\u00e9\u20ac", "\x41\xC3\xA9\xE2\x82\xAC"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::wstring{L'\xD83D', L'\xDE00'}, "\xF0\x9F\x98\x80"},  // a pair still in the text
      {std::wstring{L'\xD800'}, "\xEF\xBF\xBD"},                  // lone high surrogate
      {std::wstring{L'\xDC80'}, "\xEF\xBF\xBD"},                  // escaped byte, text mode
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(Encode(row.text), row.bytes);
  }
}

// Appending encodes after what is there; runs of ASCII between other
// characters come out whole.
TEST(Utf8, AppendEncodedAddsToTheBytes) {
  struct Row { std::string before; std::wstring text; std::string bytes; };
  const Row rows[] = {
      {"", L"", ""},
      {"x", L"", "x"},
      {"x", L"abc", "xabc"},
      {"<", L"ab\u00e9cd\u20ac", "<ab\xC3\xA9" "cd\xE2\x82\xAC"},
      {"", std::wstring{L'a', L'\xD83D', L'\xDE00', L'b'}, "a\xF0\x9F\x98\x80" "b"},
      {"", std::wstring{L'a', L'\xD800'}, "a\xEF\xBF\xBD"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    std::string out = row.before;
    AppendEncoded(out, row.text);
    EXPECT_EQ(out, row.bytes);
    EXPECT_EQ(out, row.before + Encode(row.text));
  }
}

TEST(Utf8, InvalidBytesBecomeEscapes) {
  struct Row { std::string bytes; std::wstring text; };
  const Row rows[] = {
      {"a\xFF" "b", std::wstring{L'a', L'\xDCFF', L'b'}},
      {"\xC0\xAE", std::wstring{L'\xDCC0', L'\xDCAE'}},             // overlong "."
      {"\xED\xA0\x80", std::wstring{L'\xDCED', L'\xDCA0', L'\xDC80'}},  // encoded surrogate
      {"\xF4\x90\x80\x80", std::wstring{L'\xDCF4', L'\xDC90', L'\xDC80', L'\xDC80'}},
      {"\xE2\x82", std::wstring{L'\xDCE2', L'\xDC82'}},             // cut sequence
      {"\xC3\xA9", L"\u00e9"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(Decode(row.bytes), row.text);
  }
}

TEST(Utf8, AnyBytesRoundTripThroughEscapes) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  all += "\xC3\xA9\xF0\x9F\x98\x80\xE2\x82";
  EXPECT_EQ(Encode(Decode(all), LoneSurrogate::kRestoreByte), all);
}

TEST(Utf8, Utf16leWritesPairsAboveBmp) {
  std::vector<char> out;
  AppendUtf16le(L"AB\U0001F600", out);
  const std::vector<char> expected = {0x41, 0, 0x42, 0, '\x3D', '\xD8', '\x00', '\xDE'};
  EXPECT_EQ(out, expected);
}

// The examples utf8.hpp gives, as it states them.
TEST(Utf8, HeaderExamplesHold) {
  // L"A\u00e9\u20ac"          => "\x41\xC3\xA9\xE2\x82\xAC"
  EXPECT_EQ(Encode(L"A\u00e9\u20ac"), "\x41\xC3\xA9\xE2\x82\xAC");
  // L"\xDC80" (kRestoreByte)  => "\x80"
  EXPECT_EQ(Encode(std::wstring{L'\xDC80'}, LoneSurrogate::kRestoreByte), "\x80");
  // L"\xDC80" (kReplace)      => "\xEF\xBF\xBD"
  EXPECT_EQ(Encode(std::wstring{L'\xDC80'}, LoneSurrogate::kReplace), "\xEF\xBF\xBD");
  // "\xC3\xA9"  => L"\u00e9"
  EXPECT_EQ(Decode("\xC3\xA9"), L"\u00e9");
  // "a\xFFb"    => L"a\xDCFF" L"b"
  EXPECT_EQ(Decode("a\xFF" "b"), (std::wstring{L'a', L'\xDCFF', L'b'}));
  // "\xC0\xAE"  => L"\xDCC0\xDCAE"   (overlong ".", never a dot)
  EXPECT_EQ(Decode("\xC0\xAE"), (std::wstring{L'\xDCC0', L'\xDCAE'}));
  //   "\xC3\xA9", 0 => 2     "\xC0\xAE", 0 => 0     "\xED\xA0\x80", 0 => 0
  EXPECT_EQ(SequenceAt("\xC3\xA9", 0), 2u);
  EXPECT_EQ(SequenceAt("\xC0\xAE", 0), 0u);
  EXPECT_EQ(SequenceAt("\xED\xA0\x80", 0), 0u);
  EXPECT_EQ(SequenceAt("a\xF4\x90\x80\x80", 1), 0u);  // past U+10FFFF
  EXPECT_EQ(SequenceAt("a\xC3", 1), 0u);                 // cut short
  std::vector<char> utf16;
  // L"AB" => 41 00 42 00
  AppendUtf16le(L"AB", utf16);
  EXPECT_EQ(utf16, (std::vector<char>{0x41, 0x00, 0x42, 0x00}));
}

}  // namespace
}  // namespace leafpress::utf8
