#pragma once
// The order of the names in a folder listing, the same on every system
// whatever order the file system delivers: a-z read as A-Z, names equal but
// for case in code-point order.

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace leafpress::platform {

// The name with a-z turned into A-Z; nothing else changes.
//   L"a_z\u00e9" => L"A_Z\u00e9"
std::wstring Name_Folded(const std::wstring& name);

// True when `a` is listed before `b`.
//   (L"a", L"B")  => true     ("A" before "B")
//   (L"A", L"a")  => true     (equal but for case: code points)
//   (L"Z", L"_")  => true     ("_" is 0x5F, after "Z")
//   (L"a", L"_")  => true     (a is read as A, 0x41)
//   (L"a", L"a")  => false
bool Name_ListedBefore(const std::wstring& a, const std::wstring& b);

// Sorts entries (anything with a wide `name`) in the listing order, folding
// each name once rather than at every comparison.
template <typename Entry>
void SortByName(std::vector<Entry>& entries) {
  std::vector<std::wstring> folded(entries.size());
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    order[i] = i;
    folded[i] = Name_Folded(entries[i].name);
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int by_folded = folded[a].compare(folded[b]);
    return by_folded != 0 ? by_folded < 0 : entries[a].name < entries[b].name;
  });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (const std::size_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

}  // namespace leafpress::platform
