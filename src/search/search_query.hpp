#pragma once
// What a reader types into the search box, turned into the FTS5 query we
// build ourselves. The reader's text never reaches SQLite as query syntax:
// every word and phrase becomes a quoted FTS5 string, and the query is
// bound as a parameter.

#include <cstddef>
#include <string>
#include <string_view>

namespace leafpress::search {

// The longest text searched for, in characters.
inline constexpr std::size_t kMaxQueryCharacters = 300;
// The most words and phrases one search takes.
inline constexpr std::size_t kMaxQueryTerms = 32;
// The fewest letters a prefix search ("wor*") takes: a shorter prefix
// would match much of the index.
inline constexpr std::size_t kMinPrefixCharacters = 2;

struct FtsQuery {
  std::string fts;    // the FTS5 query; empty when error is set
  std::string title;  // the same, in the title alone
  std::string error;  // a message for the reader, in plain words
};

// The FTS5 query for a search text (UTF-8). Words are all to match, in any
// order; "quoted phrases" match as written; a word or phrase ending in "*"
// matches as a prefix. A word holding punctuation stays one quoted string,
// which FTS5 matches as the phrase of the parts the index splits it into:
// "e-mail" finds "e" and "mail" in a row.
//   "cat dog"          => "\"cat\" \"dog\""
//   "\"red fox\" jump*" => "\"red fox\" \"jump\"*"
//   "e-mail"           => "\"e-mail\""
// The title query is the same search in the title alone:
//   "\"red fox\" jump*" => title "{title} : (\"red fox\" \"jump\"*)"
// Refused, with a message: an empty text; one over 300 characters or 32
// terms; an unclosed quotation mark; the operators AND, OR, NOT, NEAR;
// "(", ")", ":", "^", "{", "}", "+"; a "*" inside a word or after fewer
// than 2 letters.
//   "\") OR 1=1 --"     => error (unclosed quotation mark)
//   "title:x"          => error (column filters)
FtsQuery BuildFtsQuery(std::string_view text);

}  // namespace leafpress::search
