/*
 * Folds each name's a-z to A-Z in a copy, then orders the pair by the folded forms, and by the
 * original units only when those are equal.
 */
#include "platform/name_order.hpp"

namespace leafpress::platform {

std::wstring Name_Folded(const std::wstring& name) {
  std::wstring folded = name;
  Name_FoldInPlace(folded);
  return folded;
}

bool Name_ListedBefore(const std::wstring& a, const std::wstring& b) {
  const std::wstring folded_a = Name_Folded(a);
  const std::wstring folded_b = Name_Folded(b);
  return Name_ListedBeforeFolded<wchar_t>(folded_a, folded_b, a, b);
}

}  // namespace leafpress::platform
