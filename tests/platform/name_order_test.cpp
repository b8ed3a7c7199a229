#include "platform/name_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/folder_listing.hpp"
#include "text/utf8.hpp"

namespace leafpress::platform {
namespace {

TEST(NameOrder, FoldsOnlyAToZ) {
  struct Row { std::wstring name; std::wstring folded; };
  const Row rows[] = {
      {L"", L""},
      {L"a_z\u00e9", L"A_Z\u00e9"},
      {L"Index.HTM", L"INDEX.HTM"},
      {L"`{", L"`{"},  // the neighbours of a and z stay
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name.begin(), row.name.end()));
    EXPECT_EQ(Name_Folded(row.name), row.folded);
  }
}

TEST(NameOrder, ListedBefore) {
  struct Row { std::wstring a, b; bool before; };
  const Row rows[] = {
      {L"a", L"B", true},   {L"B", L"a", false},
      {L"A", L"a", true},   {L"a", L"A", false},  // equal but for case: code points
      {L"Z", L"_", true},   {L"a", L"_", true},   // a is read as A, before "_"
      {L"a", L"a", false},  {L"", L"a", true},
      {L"ab", L"AB.", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.a.begin(), row.a.end()) + " / " +
                 std::string(row.b.begin(), row.b.end()));
    EXPECT_EQ(Name_ListedBefore(row.a, row.b), row.before);
  }
}

// A listing sorts in the order of the comparison of its names as texts,
// whatever order it starts in: names whose units are ordered as their
// characters and names with bytes that are not UTF-8 (Linux) alike.
std::basic_string<NativeChar> Native(const std::string& utf8_name) {
#ifdef _WIN32
  return utf8::Decode(utf8_name);
#else
  return utf8_name;
#endif
}

TEST(NameOrder, NameOrderedAsUnitsUnlessAByteIsEscaped) {
  //   "abc" => true    "\xC3\xA9" => true    "a\xFF" => false
  EXPECT_TRUE(NameOrderedAsUnits(Native("abc")));
  EXPECT_TRUE(NameOrderedAsUnits(Native("\xC3\xA9")));
#ifndef _WIN32
  EXPECT_FALSE(NameOrderedAsUnits("a\xFF"));  // a name in UTF-16 always decodes
#endif
}

TEST(NameOrder, ListingSortsInTheOrderOfItsTexts) {
  std::vector<std::basic_string<NativeChar>> names;
  for (const char* name : {
      ".", "..", "A", "a", "b", "Bc", "_x", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8D\x83", "abc", "aBc", "ab"}) {
    names.push_back(Native(name));
  }
#ifndef _WIN32
  // Escaped bytes read as U+DC80..U+DCFF: between U+D7FF and U+E000.
  for (const char* raw : {"a\xFF", "\xE9t\xE9", "\xED\x9F\xBF", "\xEE\x80\x80", "\xC0\xAE", "Z\x80"}) {
    names.push_back(raw);
  }
#endif
  for (size_t shift = 0; shift < names.size(); ++shift) {
    SCOPED_TRACE(shift);
    FolderListing<int> listing;
    for (size_t i = 0; i < names.size(); ++i) {
      const size_t at = (i * 7 + shift) % names.size();  // 7 is prime to the count: each once
      listing.Add(names[at], static_cast<int>(at));
    }
    listing.Sort();
    ASSERT_EQ(listing.size(), names.size());
    for (size_t i = 0; i < listing.size(); ++i) {
      EXPECT_EQ(listing.NativeNameOf(i), names[static_cast<size_t>(listing.FactsOf(i))]) << i;
    }
    for (size_t i = 1; i < listing.size(); ++i) {
      EXPECT_TRUE(Name_ListedBefore(listing.Name(i - 1), listing.Name(i))) << i;
    }
  }
}

}  // namespace
}  // namespace leafpress::platform
