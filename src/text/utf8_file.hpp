#pragma once
// The UTF-8 form of wide texts, as the file writers (fs/file_write) store
// them.

#include <string>

#include "text/strings.hpp"

namespace leafpress {

// The UTF-8 bytes of wLen units of wcStr, no terminator added. A negative
// wLen reads wcStr up to its first null character. A lone surrogate becomes
// U+FFFD (EF BF BD).
//   (L"A\u00e9\u20ac", -1) => "\x41\xC3\xA9\xE2\x82\xAC"
//   (L"ab\0cd", 5)         => "ab\0cd"   (exactly the units asked for)
//   (L"abc", 0)            => ""
//   (nullptr, -1)          => ""
std::string ws_To_UTF8(const wchar_t* wcStr, int wLen);

// The UTF-8 form of a null-terminated text.   L"" => ""
std::string To_UTF8(const wchar_t* strP);

}  // namespace leafpress
