#include "text/strings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace leafpress {
namespace {

using namespace std::string_literals;

TEST(Strings, ToLowerFoldsOnlyAsciiCapitals) {
  struct Row { std::wstring text; std::wstring lower; };
  const Row rows[] = {
      {L"", L""},
      {L"ABC xyz 09", L"abc xyz 09"},
      // L"\u00c4BC" => L"\u00c4bc"
      {L"\u00c4BC", L"\u00c4bc"},                // accented capitals stay
      {L"@[`{", L"@[`{"},                        // neighbours of A-Z and a-z
      {L"\u0130I\u03a3", L"\u0130i\u03a3"},
      // L"AB\0CD"   => L"ab"
      {L"AB\0CD"s, L"ab"},                       // read up to the first null
      {L"\0A"s, L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(String_ToLower(row.text), row.lower);
  }
}

TEST(Strings, CompareNoCase) {
  struct Row { std::wstring a; std::wstring b; bool equal; };
  const Row rows[] = {
      // (L"ABC", L"abc")           => true
      {L"ABC", L"abc", true},
      // (L"\u00c4B", L"\u00e4b")   => false
      {L"\u00c4B", L"\u00e4b", false},
      {L"\u00c4B", L"\u00c4b", true},
      {L"", L"", true},
      {L"a", L"", false},
      {L"abc", L"abcd", false},
      {L"a\0B"s, L"a\0B"s, true},
      // Both sides are folded as null-terminated texts, so what follows a
      // null is not compared once the exact comparison failed.
      {L"a\0x"s, L"A\0y"s, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.a + L" / " + row.b);
    EXPECT_EQ(String_CompareNoCase(row.a, row.b), row.equal);
    EXPECT_EQ(String_CompareNoCase(row.b, row.a), row.equal);
  }
}

TEST(Strings, FindNoCasePrefersAnExactMatch) {
  constexpr auto npos = std::wstring::npos;
  struct Row { std::wstring text; std::wstring sought; std::wstring::size_type pos; std::wstring::size_type found; };
  const Row rows[] = {
      // (L"Abc abc", L"abc", 0) => 4
      {L"Abc abc", L"abc", 0, 4},  // exact match wins over the earlier folded one
      {L"Abc ABC", L"abc", 0, 0},
      {L"Abc ABC", L"abc", 1, 4},
      // (L"xABC", L"abc", 0)    => 1
      {L"xABC", L"abc", 0, 1},
      {L"xABC", L"abd", 0, npos},
      {L"xABC", L"abc", 2, npos},
      {L"abc", L"", 0, 0},
      {L"abc", L"", 3, 3},
      {L"abc", L"", 4, npos},
      {L"", L"a", 0, npos},
      {L"\u00c4b", L"\u00e4B", 0, npos},
      {L"index.HTML", L".htm", 0, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text + L" / " + row.sought);
    EXPECT_EQ(String_FindNoCase(row.text, row.sought, row.pos), row.found);
  }
}

TEST(Strings, ChangeWorksOverTheFullLength) {
  // null character).   (L"a|b|", L'|', L'\0') => L"a\0b\0"
  EXPECT_EQ(String_Change(L"a|b|", L'|', L'\0'), L"a\0b\0"s);
  EXPECT_EQ(String_Change(L"a\0b\0"s, L'\0', L'|'), L"a|b|");
  EXPECT_EQ(String_Change(L"abc", L'x', L'y'), L"abc");
  EXPECT_EQ(String_Change(L"", L'x', L'y'), L"");
  EXPECT_EQ(String_Change(L"a\\b\\c", L'\\', L'/'), L"a/b/c");
}

TEST(Strings, CrLfToSP) {
  struct Row { std::wstring text; const wchar_t* sp; std::wstring flat; };
  const Row rows[] = {
      // (L"a\r\nb", L"\t\t") => L"a\t\tb"
      {L"a\r\nb", L"\t\t", L"a\t\tb"},
      // (L"a\nb", L"\t\t")   => L"a\tb"
      {L"a\nb", L"\t\t", L"a\tb"},
      {L"a\rb", L"\t\t", L"a\tb"},
      {L"a\r\nb", L" ", L"a b"},              // one character: line feeds vanish
      {L"a\r\nb", L"<>|", L"a<>|b"},          // line feed takes the rest
      {L"\n\n", L"\t\t", L"\t\t"},
      {L"", L"\t\t", L""},
      {L"no breaks", L"\t\t", L"no breaks"},
      {L"a\nb\0c\nd"s, L"\t\t", L"a\tb"},     // read up to the first null
      // (L"a\r\nb", L"")     => L"ab"     (empty sp: line breaks are dropped)
      {L"a\r\nb", L"", L"ab"},                // empty sp: breaks are dropped
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(String_CrLfToSP(row.text, row.sp), row.flat);
    EXPECT_EQ(String_CrLfToSP(row.text.c_str(), row.sp), row.flat);
  }
}

TEST(Strings, ToVCharCopiesBytes) {
  EXPECT_EQ(To_v_char(std::string("ab\0c", 4)), (ByteList{'a', 'b', '\0', 'c'}));
  EXPECT_EQ(To_v_char(std::string()), ByteList{});
  EXPECT_EQ(To_v_char(std::string("\xC3\xA9")), (ByteList{'\xC3', '\xA9'}));
}

TEST(Strings, ToVCharWritesUtf16le) {
  struct Row { std::wstring text; ByteList bytes; };
  const Row rows[] = {
      // L"AB" => 41 00 42 00
      {L"AB", {0x41, 0x00, 0x42, 0x00}},
      // L""   => (no bytes)
      {L"", {}},
      {L"a\0b"s, {0x61, 0x00, 0x00, 0x00, 0x62, 0x00}},  // full length
      {L"\u00e9\u20ac", {'\xE9', 0x00, '\xAC', 0x20}},
      {L"\U0001F600", {0x3D, '\xD8', 0x00, '\xDE'}},       // surrogate pair
      {L"\xDC80", {'\x80', '\xDC'}},                       // escaped byte as its unit
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(To_v_char(row.text), row.bytes);
  }
}

TEST(Strings, ListCleanUp) {
  const StringList list = {L"b", L"", L"B", L"a", L"ab", L"b", L""};
  EXPECT_EQ(SkipEmpty(list), (StringList{L"b", L"B", L"a", L"ab", L"b"}));
  EXPECT_EQ(Sort(list), (StringList{L"", L"", L"B", L"a", L"ab", L"b", L"b"}));
  EXPECT_EQ(Reverse(list), (StringList{L"", L"b", L"ab", L"a", L"B", L"", L"b"}));
  EXPECT_EQ(Unique(list), (StringList{L"", L"B", L"a", L"ab", L"b"}));
  EXPECT_EQ(Unique({L"abc", L"Abc", L"abc"}), (StringList{L"Abc", L"abc"}));
  for (auto op : {SkipEmpty, Sort, Reverse, Unique}) EXPECT_EQ(op({}), StringList{});
  // before a longer text that begins with it.   [b, B, a, ab] => [B, a, ab, b]
  EXPECT_EQ(Sort({L"b", L"B", L"a", L"ab"}), (StringList{L"B", L"a", L"ab", L"b"}));
  // [b, a, b, A] => [A, a, b]
  EXPECT_EQ(Unique({L"b", L"a", L"b", L"A"}), (StringList{L"A", L"a", L"b"}));
}

TEST(Strings, SortComparesUnitsAsUnsigned) {
  const StringList list = {L"\xDCFF", L"\U0001F600", L"\uFFFD", L"z", L"a\0b"s, L"a"};
  // Code units decide: where a wchar_t is a UTF-16 unit, U+1F600 is the pair
  // D83D DE00 and sorts before DCFF.
  const StringList sorted = sizeof(wchar_t) == 2
      ? StringList{L"a", L"a\0b"s, L"z", L"\U0001F600", L"\xDCFF", L"\uFFFD"}
      : StringList{L"a", L"a\0b"s, L"z", L"\xDCFF", L"\uFFFD", L"\U0001F600"};
  EXPECT_EQ(Sort(list), sorted);
  EXPECT_EQ(Unique({L"a\0b"s, L"a\0c"s, L"a\0b"s}), (StringList{L"a\0b"s, L"a\0c"s}));
}

TEST(Strings, SplitAtComma) {
  struct Row { std::wstring text; StringList pieces; };
  const Row rows[] = {
      // ","  : L""         => []
      {L"", {}},
      {L"a", {L"a"}},
      {L"a,b", {L"a", L"b"}},
      // L",a"       => ["", "a"]
      {L",a", {L"", L"a"}},
      {L"a,,b", {L"a", L"", L"b"}},
      {L"a,", {L"a"}},
      // L"a,,"      => ["a", ""]
      {L"a,,", {L"a", L""}},
      // L","        => [""]
      {L",", {L""}},
      // L"'x,y',z"  => ["'x,y'", "z"]
      {L"'x,y',z", {L"'x,y'", L"z"}},
      // L"'x,y"     => ["'x,y"]       (no closing mate: the rest is one piece)
      {L"'x,y", {L"'x,y"}},
      // L"a'b,c'"   => ["a'b", "c'"]
      {L"a'b,c'", {L"a'b", L"c'"}},
      {L"'x'y,z", {L"'x'y", L"z"}},
      // beyond the table: quotation marks, and the text up to its null
      {L"\"p,q\",r", {L"\"p,q\"", L"r"}},
      {L"\"p,q',r", {L"\"p,q',r"}},           // an apostrophe is no mate of "
      {L"'x',", {L"'x'"}},
      {L"''", {L"''"}},
      {L"a,b\0,c"s, {L"a", L"b"}},
      {L"\0a,b"s, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(String_Split(row.text, L','), row.pieces);
    EXPECT_EQ(String_Split(row.text, false, L","), row.pieces);
  }
}

TEST(Strings, SplitAtAnyCharacterOfASet) {
  EXPECT_EQ(String_Split(L"a,b;c", false, L",;"), (StringList{L"a", L"b", L"c"}));
  EXPECT_EQ(String_Split(L"a;,b", false, L",;"), (StringList{L"a", L"", L"b"}));
  EXPECT_EQ(String_Split(L"a,b", false, L""), (StringList{L"a,b"}));
}

TEST(Strings, SplitAtWholeSeparatorText) {
  struct Row { std::wstring text; StringList pieces; };
  const Row rows[] = {
      {L"", {}},
      {L"a\r\nb", {L"a", L"b"}},
      {L"a\r\nb\r\n", {L"a", L"b"}},
      {L"a\r\n\r\nb", {L"a", L"", L"b"}},
      {L"a\rb\nc", {L"a\rb\nc"}},
      {L"\r\na", {L"", L"a"}},
      {L"'x\r\ny'\r\nz", {L"'x\r\ny'", L"z"}},
      {L"a\r", {L"a\r"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(String_Split(row.text, true, L"\r\n"), row.pieces);
  }
  // No caller passes an empty separator text; the text then stays whole.
  EXPECT_EQ(String_Split(L"abc", true, L""), (StringList{L"abc"}));
  EXPECT_EQ(String_Split(L"", true, L""), StringList{});
}

TEST(Strings, SplitThenJoinGivesTheTextBack) {
  // Without quotation marks and a final separator, join undoes split.
  for (const std::wstring text : {L"a", L",a", L"a,,b", L",", L",,", L"a,b,c,d,,e"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(String_Join(String_Split(text, L','), L','), text.back() == L',' ? text.substr(0, text.size() - 1) : text);
  }
}

TEST(Strings, SplitSpaceDropsEmptyPieces) {
  const wchar_t* const spaces = L" \t\r\n";
  // (L"  10:20  x ", L" \t\r\n") => ["10:20", "x"]
  EXPECT_EQ(String_SplitSpace(L"  10:20  x ", spaces), (StringList{L"10:20", L"x"}));
  EXPECT_EQ(String_SplitSpace(L"", spaces), StringList{});
  EXPECT_EQ(String_SplitSpace(L" \t\r\n", spaces), StringList{});
  EXPECT_EQ(String_SplitSpace(L"a\tb\r\nc", spaces), (StringList{L"a", L"b", L"c"}));
  EXPECT_EQ(String_SplitSpace(L"\"a b\" c", spaces), (StringList{L"\"a b\"", L"c"}));
}

TEST(Strings, JoinPutsSeparatorsBetweenNeighboursOnly) {
  struct Row { StringList list; std::wstring joined; };
  const Row rows[] = {
      // []          => L""
      {{}, L""},
      // ["a"]       => L"a"
      {{L"a"}, L"a"},
      {{L""}, L""},
      // ["", ""]    => L","
      {{L"", L""}, L","},
      {{L"a", L"b", L"c"}, L"a,b,c"},
      {{L"", L"a", L""}, L",a,"},
      {{L"a\0b"s, L"c"}, L"a\0b,c"s},  // elements over their full length
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.joined);
    EXPECT_EQ(String_Join(row.list, L","), row.joined);
    EXPECT_EQ(String_Join(row.list, std::wstring(L",")), row.joined);
    EXPECT_EQ(String_Join(row.list, L','), row.joined);
  }
  EXPECT_EQ(String_Join({L"a", L"b"}, L", "), L"a, b");
  EXPECT_EQ(String_Join({L"a", L"b"}, L""), L"ab");
  EXPECT_EQ(String_Join({L"a", L"b"}, std::wstring(L"-\0+", 3)), L"a-b");  // read up to the null
}

// The plain join, for comparison with the grouped one.
std::wstring PlainJoin(const StringList& list, const std::wstring& sp) {
  std::wstring joined;
  for (size_t i = 0; i < list.size(); ++i) joined += (i == 0 ? L"" : sp) + list[i];
  return joined;
}

TEST(Strings, JoinOfLongListsEqualsThePlainJoin) {
  // Among the sizes: those where a join built in groups (the first ending
  // after index 100, then every 128 elements) ends a group exactly, and
  // where it would have more than 101 groups to join again.
  for (size_t n : {1u, 100u, 101u, 102u, 228u, 229u, 230u, 357u, 1000u, 12901u, 12902u, 12903u, 20000u}) {
    SCOPED_TRACE(n);
    StringList empties(n);
    EXPECT_EQ(String_Join(empties, L","), std::wstring(n - 1, L','));
    StringList numbered;
    for (size_t i = 0; i < n; ++i) numbered.push_back(L"e" + std::to_wstring(i));
    EXPECT_EQ(String_Join(numbered, L", "), PlainJoin(numbered, L", "));
  }
  EXPECT_EQ(String_Join(StringList(102), L','), std::wstring(101, L','));
}

TEST(Strings, QuoteAndBracket) {
  // q + str + q.   (L"a b", L'"') => L"\"a b\""
  EXPECT_EQ(QuotM_Add(L"a b", L'"'), L"\"a b\"");
  EXPECT_EQ(QuotM_Add(L"", L' '), L"  ");
  struct Row { wchar_t open; std::wstring bracketed; };
  const Row rows[] = {
      // with itself.   (L"x", L'(') => L"(x)"    (L"x", L'|') => L"|x|"
      {L'(', L"(x)"}, {L'<', L"<x>"}, {L'[', L"[x]"}, {L'{', L"{x}"},
      {L'|', L"|x|"}, {L')', L")x)"}, {L'"', L"\"x\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bracketed);
    EXPECT_EQ(Bracket_Add(L"x", row.open), row.bracketed);
  }
}

TEST(Strings, PointerToText) {
  EXPECT_EQ(ts_toWCs(L"abc"), L"abc");
  EXPECT_EQ(ts_toWCs(L""), L"");
  EXPECT_EQ(ts_toWCs(L"ab\0c"), L"ab");
  EXPECT_EQ(ts_toWCs(nullptr), L"");
  EXPECT_EQ(To_wstring(L"\u00e9x"), L"\u00e9x");
  EXPECT_EQ(To_wstring(nullptr), L"");
}

}  // namespace
}  // namespace leafpress
