#pragma once
// The order of the names in a folder listing, the same on every system
// whatever order the file system delivers: a-z read as A-Z, names equal but
// for case in code-point order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace leafpress::platform {

// Turns a-z into A-Z in place, in names of wide characters or of the
// system's units alike; nothing else changes.
template <typename Char>
void Name_FoldInPlace(std::basic_string<Char>& name) {
  for (Char& c : name) {
    if (c >= Char('a') && c <= Char('z')) c = static_cast<Char>(c - (Char('a') - Char('A')));
  }
}

// The name with a-z turned into A-Z; nothing else changes.
//   L"a_z\u00e9" => L"A_Z\u00e9"
std::wstring Name_Folded(const std::wstring& name);

// The listing order of two names given with their folded forms: by the
// folded forms, then, for names equal but for case, by the names' units.
template <typename Char>
bool Name_ListedBeforeFolded(std::basic_string_view<Char> folded_a, std::basic_string_view<Char> folded_b,
                             std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  const int by_folded = folded_a.compare(folded_b);
  return by_folded != 0 ? by_folded < 0 : a < b;
}

// True when `a` is listed before `b`.
//   (L"a", L"B")  => true     ("A" before "B")
//   (L"A", L"a")  => true     (equal but for case: code points)
//   (L"Z", L"_")  => true     ("_" is 0x5F, after "Z")
//   (L"a", L"_")  => true     (a is read as A, 0x41)
//   (L"a", L"a")  => false
bool Name_ListedBefore(const std::wstring& a, const std::wstring& b);

// Where a name lies in a buffer of names, and whether its units are ordered
// as its text's characters (then the units can be compared as they are).
struct NameSpan {
  uint32_t begin = 0;
  uint16_t length = 0;
  bool ordered_as_units = true;
};

// Sorts items (anything with a NameSpan `span`) whose names lie in `names`
// in the listing order, in place. The buffer is folded once as a whole, so
// each name is folded once and compared without a copy; a name whose units
// are not ordered as its characters is compared as the text `text_of` gives.
template <typename Item, typename Char, typename TextOf>
void SortByName(std::vector<Item>& items, std::basic_string_view<Char> names, TextOf text_of) {
  std::basic_string<Char> folded(names);
  Name_FoldInPlace(folded);
  const auto piece = [](std::basic_string_view<Char> buffer, const NameSpan& span) {
    return buffer.substr(span.begin, span.length);
  };
  const std::basic_string_view<Char> folded_names(folded);
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (!a.span.ordered_as_units || !b.span.ordered_as_units) {
      return Name_ListedBefore(text_of(piece(names, a.span)), text_of(piece(names, b.span)));
    }
    return Name_ListedBeforeFolded(piece(folded_names, a.span), piece(folded_names, b.span),
                                   piece(names, a.span), piece(names, b.span));
  });
}

}  // namespace leafpress::platform
