/*
 * Turns a search text into an FTS5 MATCH string and a title-only variant of it. The text is first
 * checked for length in characters. QueryReader then splits it into bare words and quoted phrases,
 * each with an optional trailing "*", and refuses FTS5 syntax characters and operators with a
 * message the reader can act on. Terms with no word character are dropped. Each remaining term is
 * wrapped in double quotes and the terms are joined with spaces, so only the quotes and the "*"
 * this code adds reach FTS5 as syntax.
 */
#include "search/search_query.hpp"

#include <vector>

namespace leafpress::search {
namespace {

// Blanks and control characters part words.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

// Characters of FTS5 syntax that have no meaning in a search here.
bool IsSyntax(char c) {
  return c == '(' || c == ')' || c == ':' || c == '^' || c == '{' || c == '}' || c == '+';
}

// A character the index keeps in words: ASCII letters and digits, and
// every character past ASCII (the unicode61 tokenizer decides further).
bool IsWordCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is the bytes 0xC3 0xA9
// and counts 1.
size_t CountCharacters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

size_t CountWordCharacters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    // Only lead bytes are counted, so a multi-byte letter counts once: "né-" gives 2.
    count += IsWordCharacter(c) && (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  return count;
}

bool HasWordCharacter(std::string_view text) { return CountWordCharacters(text) > 0; }

bool IsOperator(std::string_view word) {
  return word == "AND" || word == "OR" || word == "NOT" || word == "NEAR";
}

struct Term {
  std::string_view text;
  bool prefix = false;
};

class QueryReader {
 public:
  explicit QueryReader(std::string_view text) : text_(text) {}

  // The terms, or an error message.
  std::string Read(std::vector<Term>& terms) {
    // Runs until the text ends. A term with no word character, such as -- or "", is dropped
    // silently, so a text of only such terms ends as "Nothing to search for".
    while (true) {
      while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
      if (at_ >= text_.size()) return {};
      Term term;
      std::string error = text_[at_] == '"' ? Phrase(term) : Word(term);
      if (!error.empty()) return error;
      // Punctuation does not count toward the prefix: in "a-*" the word is "a-", which has 1 word
      // character, so it is refused.
      if (term.prefix && CountWordCharacters(term.text) < kMinPrefixCharacters) {
        return "A search for the beginning of a word (with *) needs at least " +
               std::to_string(kMinPrefixCharacters) + " letters before the *.";
      }
      if (HasWordCharacter(term.text)) terms.push_back(term);
    }
  }

 private:
  std::string Phrase(Term& term) {
    // Everything up to the next quotation mark is taken as written, blanks and ( : + included.
    // Inside a quoted FTS5 string they are plain text.
    const size_t close = text_.find('"', at_ + 1);
    if (close == std::string_view::npos) {
      return "A quotation mark is not closed: put a phrase between two quotation marks, \"like this\".";
    }
    term.text = text_.substr(at_ + 1, close - at_ - 1);
    at_ = close + 1;
    return Suffix(term);
  }

  std::string Word(Term& term) {
    const size_t start = at_;
    // Stops at a blank, a quotation mark or a "*"; Suffix then decides whether what follows is
    // allowed. In ab"cd the word is "ab" and the quote that follows is refused.
    while (at_ < text_.size() && !IsBlank(text_[at_]) && text_[at_] != '"' && text_[at_] != '*') {
      if (IsSyntax(text_[at_])) {
        return std::string("The character ") + text_[at_] +
               " is not part of the search syntax: type words, \"quoted phrases\" and a * at the "
               "end of a word.";
      }
      ++at_;
    }
    term.text = text_.substr(start, at_ - start);
    // The check is case-sensitive, so "and" passes as an ordinary word.
    if (IsOperator(term.text)) {
      return "AND, OR, NOT and NEAR are not supported: every word must match. To find the word "
             "itself, put it in quotation marks.";
    }
    return Suffix(term);
  }

  // An optional "*" just after a term, which must then end.
  std::string Suffix(Term& term) {
    // Only one "*" is taken: in "wor**" the second one is not a blank, so it gives the "can only
    // end a word" error.
    if (at_ < text_.size() && text_[at_] == '*') {
      term.prefix = true;
      ++at_;
    }
    if (at_ < text_.size() && !IsBlank(text_[at_])) {
      return text_[at_] == '"'
                 ? "A quotation mark inside a word: put a phrase between two quotation marks, "
                   "separated from other words by blanks."
                 : "A * can only end a word, as in wor*.";
    }
    return {};
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

FtsQuery BuildFtsQuery(std::string_view text) {
  // The limit is in code points, not bytes, so 300 two-byte letters pass.
  if (CountCharacters(text) > kMaxQueryCharacters) {
    return {{}, {}, "The search is too long: at most " + std::to_string(kMaxQueryCharacters) + " characters."};
  }
  std::vector<Term> terms;
  std::string error = QueryReader(text).Read(terms);
  if (!error.empty()) return {{}, {}, error};
  if (terms.empty()) return {{}, {}, "Nothing to search for: type a word."};
  if (terms.size() > kMaxQueryTerms) {
    return {{}, {}, "Too many words: at most " + std::to_string(kMaxQueryTerms) + " words and phrases."};
  }
  std::string fts;
  for (const Term& term : terms) {
    if (!fts.empty()) fts += ' ';
    // No term holds a quotation mark, so the string cannot end early.
    fts += '"';
    fts += term.text;
    fts += '"';
    if (term.prefix) fts += '*';
  }
  return {fts, "{title} : (" + fts + ")", {}};
}

}  // namespace leafpress::search
