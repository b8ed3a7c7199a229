#pragma once
// The character encoding of a stored page and its text as UTF-8, decided as
// a browser does for a file it has no Content-Type charset for: the
// byte-order mark, else the charset a <meta> tag names in the first 1024
// bytes, else UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace leafpress::search {

enum class PageEncoding { kUtf8, kUtf16LittleEndian, kUtf16BigEndian, kWindows1252 };

// The encoding of a page's bytes.
//   "\xEF\xBB\xBF..."                               => kUtf8 (mark)
//   "\xFF\xFE..." / "\xFE\xFF..."                   => kUtf16LittleEndian / kUtf16BigEndian
//   "<meta charset=\"windows-1252\">"               => kWindows1252
//   "<META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=ISO-8859-1\">"
//                                                   => kWindows1252 (as browsers read Latin-1)
//   "<meta charset=utf-16>"                         => kUtf8 (a page read as ASCII is no UTF-16)
//   "<meta charset=shift_jis>", nothing named       => kUtf8
// Charsets other than the UTF and Latin-1/windows-1252 families are read as
// UTF-8 (with the windows-1252 fallback below).
PageEncoding SniffPageEncoding(std::string_view bytes);

// The page's text as valid UTF-8, without its byte-order mark. In a page read
// as UTF-8, each byte that is not part of a valid sequence is read as the
// windows-1252 character it stands for there, so a page saved in that code
// page without saying so reads as written.
//   "caf\xC3\xA9" => "café"      "caf\xE9" => "café"      "\x80" => "€"
// A UTF-16 page with a lone surrogate gets U+FFFD for it.
std::string PageToUtf8(std::string_view bytes);

// The character a windows-1252 byte stands for.   0x80 => U+20AC   0x41 => U+0041
uint32_t Windows1252Character(unsigned char byte);

}  // namespace leafpress::search
