#include "platform/name_order.hpp"

namespace leafpress::platform {

std::wstring Name_Folded(const std::wstring& name) {
  std::wstring folded = name;
  for (wchar_t& c : folded) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
  }
  return folded;
}

bool Name_ListedBefore(const std::wstring& a, const std::wstring& b) {
  const int by_folded = Name_Folded(a).compare(Name_Folded(b));
  return by_folded != 0 ? by_folded < 0 : a < b;
}

}  // namespace leafpress::platform
