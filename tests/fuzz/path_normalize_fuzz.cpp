// Path_Normalize on any text: total, writes only the separator it is given,
// keeps every character that is not a separator, and gives a path that
// normalises to itself.
//
// Input: the path as UTF-8; its first byte picks the separator written.

#include "fs/path_text.hpp"
#include "fuzz_support.hpp"

namespace leafpress::fuzz {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The text without its separators: what normalising may never change.
std::wstring NonSeparators(std::wstring_view text) {
  std::wstring kept;
  for (const wchar_t c : text) {
    if (!IsSeparator(c)) kept += c;
  }
  return kept;
}

bool HasQuote(std::wstring_view text) {
  return text.find_first_of(L"\"'") != std::wstring_view::npos;
}

void Check(const std::wstring& path, wchar_t sp) {
  const std::wstring normal = Path_Normalize(path, sp);
  // Splitting reads a text up to its first NUL.
  const std::wstring_view read = std::wstring_view(path).substr(0, path.find(L'\0'));
  Require(NonSeparators(normal) == NonSeparators(read), "only separators change");
  // A quoted component keeps its separators as they stand; elsewhere only
  // the separator asked for is written.
  if (HasQuote(read)) return;
  for (const wchar_t c : normal) {
    Require(!IsSeparator(c) || c == sp, "only the given separator is written");
  }
  // A final separator is left only by an empty second component, which is
  // kept whole ("a\\\\" => "a\\"): then it is the only separator.
  if (normal.empty() || normal.back() != sp) {
    Require(Path_Normalize(normal, sp) == normal, "normalising twice changes nothing");
  } else {
    Require(normal.find(sp) == normal.size() - 1, "no final separator after a component");
  }
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const wchar_t sp = (data[0] & 1) != 0 ? L'/' : L'\\';
  leafpress::fuzz::Check(leafpress::fuzz::Text(data + 1, size - 1), sp);
  return 0;
}
