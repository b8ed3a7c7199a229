// String_Split on any text and separator set: total, and joining the pieces
// with the separator gives the text back (up to its first NUL), less at most
// one final separator.
//
// Input: the separators, a NUL byte, then the text (both UTF-8). The
// separator text is used as a set of characters and, in line mode, as one
// separator text.

#include "fuzz_support.hpp"
#include "text/strings.hpp"

namespace leafpress::fuzz {
namespace {

void CheckSet(const std::wstring& text, wchar_t sp) {
  const std::wstring read = text.substr(0, text.find(L'\0'));
  const StringList pieces = String_Split(text, sp);
  const std::wstring joined = String_Join(pieces, sp);
  Require(joined == read || joined + sp == read, "join(split(text)) is the text");
  if (read.empty()) Require(pieces.empty(), "the empty text has no pieces");
}

void CheckLine(const std::wstring& text, const std::wstring& sp) {
  const std::wstring read = text.substr(0, text.find(L'\0'));
  const std::wstring sp_read = sp.substr(0, sp.find(L'\0'));
  const StringList pieces = String_Split(text, true, sp.c_str());
  if (sp_read.empty()) {
    Require(read.empty() ? pieces.size() <= 1 : pieces.size() == 1 && pieces[0] == read,
            "without a separator the text is one piece");
    return;
  }
  const std::wstring joined = String_Join(pieces, sp_read);
  Require(joined == read || joined + sp_read == read, "join(split(text)) is the text");
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace leafpress;
  const auto [separators, text] = fuzz::TwoTexts(data, size);
  for (const wchar_t sp : separators) {
    if (sp != L'\0') fuzz::CheckSet(text, sp);
  }
  const StringList set_pieces = String_Split(text, false, separators.c_str());
  (void)set_pieces;
  fuzz::CheckLine(text, separators);
  return 0;
}
