#pragma once
// HTML character references in page text: &name; &#123; &#x7B;

#include <cstddef>
#include <string>
#include <string_view>

namespace leafpress::search {

// Decodes the character reference that begins at text[at] (an "&") and
// appends its UTF-8 to `out`; gives the number of bytes read, or 0 when no
// reference begins there (the caller keeps the "&" as it is).
// Named references are HTML 4's 252 names and &apos;, with ";"; those of
// Latin-1 characters also without it, as browsers read old pages:
//   "&copy 2024" => "©", 5    "&notit;" => "¬", 4 (the page reads "¬it;")
// Numeric ones past U+10FFFF, zero and surrogates give U+FFFD; 0x80..0x9F
// give the windows-1252 character.
//   "&amp;"   => "&", 5       "&#233;" => "é", 6     "&#x20AC;" => "€", 8
//   "&#150;"  => "–", 6       "&#0;"   => U+FFFD     "&bogus;"  => 0
//   "&lt"     => "<", 3       "& b"    => 0
std::size_t DecodeCharRef(std::string_view text, std::size_t at, std::string& out);

}  // namespace leafpress::search
