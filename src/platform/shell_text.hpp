/*
 * Splits a parameters text into arguments for both wide and narrow strings, and gives the ASCII
 * letter and digit tests HasUrlScheme uses.
 */
#pragma once
// Text rules of the shell backends: splitting a parameters text into
// arguments (see SplitParameters in shell.hpp), for wide and narrow texts.

#include <string>
#include <vector>

namespace leafpress::platform::shell_text {

inline bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
inline bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

template <typename Char>
inline std::vector<std::basic_string<Char>> SplitArguments(const std::basic_string<Char>& text) {
  std::vector<std::basic_string<Char>> arguments;
  std::basic_string<Char> current;
  // in_argument, not an empty current, marks an argument, so "" yields one empty argument and a
  // run of blanks yields none.
  bool in_argument = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    // Only a backslash before a quotation mark escapes; "C:\\dir" keeps its backslashes.
    if (c == Char('\\') && i + 1 < text.size() && text[i + 1] == Char('"')) {
      current += Char('"');
      in_argument = true;
      ++i;
    } else if (c == Char('"')) {
      // An unclosed quotation mark keeps blanks in the last argument up to the end.
      quoted = !quoted;
      in_argument = true;
    } else if (!quoted && (c == Char(' ') || c == Char('\t'))) {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

}  // namespace leafpress::platform::shell_text
