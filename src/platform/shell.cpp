// The shell's text rules, the same on every platform.
#include <string>
#include <vector>

#include "platform/shell.hpp"
#include "platform/shell_text.hpp"

namespace leafpress::platform {

using shell_text::IsAsciiDigit;
using shell_text::IsAsciiLetter;

// Scheme characters run from text[0] to the first one that is not a letter, digit, "+", "-" or
// ".".
bool HasUrlScheme(const std::wstring& text) {
  if (text.empty() || !IsAsciiLetter(text[0])) return false;
  size_t i = 1;
  while (i < text.size() && (IsAsciiLetter(text[i]) || IsAsciiDigit(text[i]) || text[i] == L'+' ||
                             text[i] == L'-' || text[i] == L'.')) {
    ++i;
  }
  // A drive letter stops at i = 1, so "C:\\a.doc" fails the length test, while "http:" stops at i
  // = 4 on its colon.
  return i >= 2 && i < text.size() && text[i] == L':';
}

// Wide form of shell_text::SplitArguments, the splitter the Linux backend also uses.
std::vector<std::wstring> SplitParameters(const std::wstring& parameters) {
  return shell_text::SplitArguments(parameters);
}

}  // namespace leafpress::platform
