#pragma once
// ASCII rules of protocol texts (field values, tokens, mark-up names):
// letters fold by ASCII only, and blanks are spaces and tabs.
//   AsciiLower('Q') => 'q'                        AsciiLower('\xC4') => '\xC4'
//   AsciiEqualNoCase("LocalHost", "localhost") => true
//   AsciiStartsNoCase("</BODY>", "</body") => true
//   AsciiTrimBlanks(" \tW/\"a\" ") => "W/\"a\""

#include <cstddef>
#include <string_view>

namespace leafpress {

template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + 32) : c;
}

constexpr bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// True when `text` begins with `prefix`, letters of either case alike.
constexpr bool AsciiStartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AsciiEqualNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool AsciiIsBlank(char c) { return c == ' ' || c == '\t'; }

// Mark-up's whitespace: space, tab, line feed, carriage return, form feed.
constexpr bool AsciiIsWhitespace(char c) { return AsciiIsBlank(c) || c == '\n' || c == '\r' || c == '\f'; }

// The text without the spaces and tabs at either end.
constexpr std::string_view AsciiTrimBlanks(std::string_view text) {
  while (!text.empty() && AsciiIsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && AsciiIsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace leafpress
