// ExtractFiles_match on any name and pattern: total, and for a pattern that
// holds a "*" it agrees with a plain wildcard matcher ("*" any run, A-Z and
// a-z alike). Patterns without "*" match names that begin and end with them
// (a name matches itself), and quotation marks group like String_Split
// reads them, so those are checked for totality only.
//
// Input: the path, a NUL byte, then the pattern (both UTF-8).

#include <vector>

#include "fs/enumerate.hpp"
#include "fs/path_text.hpp"
#include "fuzz_support.hpp"

namespace leafpress::fuzz {
namespace {

wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

// Whether the whole name matches the whole pattern.
bool WildMatch(std::wstring_view name, std::wstring_view pattern) {
  // can[j]: the first i characters of the name match the first j of the pattern.
  std::vector<char> can(pattern.size() + 1, 0);
  can[0] = 1;
  for (size_t j = 0; j < pattern.size() && pattern[j] == L'*'; ++j) can[j + 1] = 1;
  for (const wchar_t c : name) {
    std::vector<char> next(pattern.size() + 1, 0);
    for (size_t j = 0; j < pattern.size(); ++j) {
      if (pattern[j] == L'*') {
        next[j + 1] = next[j] || can[j + 1] || can[j];
      } else if (can[j] && Fold(pattern[j]) == Fold(c)) {
        next[j + 1] = 1;
      }
    }
    can.swap(next);
  }
  return can[pattern.size()] != 0;
}

void Check(const std::wstring& path, const std::wstring& pattern) {
  const bool matched = ExtractFiles_match(path, pattern);
  const bool plain = pattern.find_first_of(std::wstring_view(L"\"'\0", 3)) == std::wstring::npos;
  if (plain && pattern.find(L'*') != std::wstring::npos) {
    Require(matched == WildMatch(Path_GetName(path), pattern), "agrees with the wildcard matcher");
  }
  if (plain && pattern.empty()) Require(matched, "the empty pattern matches every name");
  const std::wstring name = Path_GetName(path);
  if (name.find_first_of(std::wstring_view(L"*\"'\0", 4)) == std::wstring::npos) {
    Require(ExtractFiles_match(path, name), "a name matches itself");
  }
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [path, pattern] = leafpress::fuzz::TwoTexts(data, size);
  leafpress::fuzz::Check(path, pattern);
  return 0;
}
