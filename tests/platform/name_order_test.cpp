#include "platform/name_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Sorting agrees with the comparison, and holds whatever order it starts in.
TEST(NameOrder, SortByNameGivesTheListingOrder) {
  struct Named { std::wstring name; };
  const std::vector<std::wstring> listed = {L".", L"..", L"A", L"a", L"b", L"Bc", L"_x", L"\u00e9"};
  for (size_t shift = 0; shift < listed.size(); ++shift) {
    SCOPED_TRACE(shift);
    std::vector<Named> entries;
    for (size_t i = 0; i < listed.size(); ++i) entries.push_back({listed[(i + shift) % listed.size()]});
    SortByName(entries);
    std::vector<std::wstring> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names, listed);
  }
  for (size_t i = 1; i < listed.size(); ++i) EXPECT_TRUE(Name_ListedBefore(listed[i - 1], listed[i])) << i;
}

}  // namespace
}  // namespace leafpress::platform
