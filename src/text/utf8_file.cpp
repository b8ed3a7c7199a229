/*
 * Turns wide texts, null-terminated or given with a length, into UTF-8 bytes with lone surrogates
 * replaced.
 */
#include "text/utf8_file.hpp"

#include <cwchar>
#include <string_view>

#include "text/utf8.hpp"

namespace leafpress {

std::string ws_To_UTF8(const wchar_t* wcStr, int wLen) {
  if (wcStr == nullptr) return {};
  const size_t length = wLen < 0 ? std::wcslen(wcStr) : static_cast<size_t>(wLen);
  return utf8::Encode(std::wstring_view(wcStr, length));
}

// To_wstring turns a null pointer into L"".
std::string To_UTF8(const wchar_t* strP) { return ws_To_UTF8(To_wstring(strP).c_str(), -1); }

}  // namespace leafpress
