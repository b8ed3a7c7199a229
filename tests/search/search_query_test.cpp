// Search texts as FTS5 queries: what is built, and what is refused.

#include <gtest/gtest.h>

#include <string>

#include "search/search_query.hpp"

namespace leafpress::search {
namespace {

// Builds long inputs; the é row uses it to show that the 300 limit counts characters, since 300 é
// take 600 bytes and are accepted.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Words w0, w1 and so on are all distinct; 33 of them is refused with "Too many words".
std::string ManyWords(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += 'w';
    out += std::to_string(i);
    out += ' ';
  }
  return out;
}

TEST(SearchQuery, BuildsQuotedTerms) {
  struct Row {
    std::string text;
    std::string fts;
  };
  // Each word is quoted on its own and surrounding blanks are dropped. A trailing * moves outside
  // the quotes. Hyphens and apostrophes stay inside a word. Lowercase and, or, not and near are
  // plain words, and uppercase operators are kept inside a phrase. A lone "-" and an empty phrase
  // are dropped.
  const Row rows[] = {
      {"cat", "\"cat\""},
      // "cat dog"          => "\"cat\" \"dog\""
      {"cat dog", "\"cat\" \"dog\""},
      {"  cat   dog ", "\"cat\" \"dog\""},
      // "\"red fox\" jump*" => "\"red fox\" \"jump\"*"
      {"\"red fox\" jump*", "\"red fox\" \"jump\"*"},
      {"\"red fox\"*", "\"red fox\"*"},
      // "e-mail"           => "\"e-mail\""
      {"e-mail", "\"e-mail\""},
      {"e-mail don't", "\"e-mail\" \"don't\""},
      {"and or not near", "\"and\" \"or\" \"not\" \"near\""},
      {"\"to be OR NOT\"", "\"to be OR NOT\""},
      {"café Ünïcode", "\"café\" \"Ünïcode\""},
      {"a - b", "\"a\" \"b\""},
      {"\"\" word", "\"word\""},
      {std::string(300, 'x'), "\"" + std::string(300, 'x') + "\""},
      {Repeated("\xC3\xA9", 300), Repeated("\xC3\xA9", 300).insert(0, 1, '"') + '"'},  // characters, not bytes
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const FtsQuery query = BuildFtsQuery(row.text);
    EXPECT_EQ(query.error, "");
    EXPECT_EQ(query.fts, row.fts);
    // The title query applies the same fts text to the title column only, as "{title} : (...)".
    EXPECT_EQ(query.title, "{title} : (" + row.fts + ")");
  }
  // "\"red fox\" jump*" => title "{title} : (\"red fox\" \"jump\"*)"
  EXPECT_EQ(BuildFtsQuery("\"red fox\" jump*").title, "{title} : (\"red fox\" \"jump\"*)");
}

TEST(SearchQuery, RefusesWithAMessage) {
  struct Row {
    std::string text;
    std::string reason;
  };
  // Refused inputs: empty or punctuation only, an unclosed quote, and a quote inside a word. So
  // are uppercase operators outside a phrase and the characters ( ) : ^ { +. A * is refused
  // anywhere but at a word's end, as is a prefix with fewer than two letters. The text ") OR 1=1
  // --" is refused for its unclosed quote.
  const Row rows[] = {
      {"", "Nothing to search"},
      {"   ", "Nothing to search"},
      {"- & !", "Nothing to search"},
      {std::string(301, 'x'), "too long"},
      {"\"open phrase", "not closed"},
      // "\") OR 1=1 --"     => error (unclosed quotation mark)
      {"\") OR 1=1 --", "not closed"},
      {"word\"", "quotation mark inside a word"},
      {"a\"b\"", "quotation mark inside a word"},
      {"cat AND dog", "AND, OR, NOT and NEAR"},
      {"cat OR dog", "AND, OR, NOT and NEAR"},
      {"NOT dog", "AND, OR, NOT and NEAR"},
      {"NEAR", "AND, OR, NOT and NEAR"},
      {"(cat", "character ("},
      {"cat)", "character )"},
      // "title:x"          => error (column filters)
      {"title:x", "character :"},
      {"title:cat", "character :"},
      {"^cat", "character ^"},
      {"{title body}:x", "character {"},
      {"a + b", "character +"},
      {"wo*rd", "A * can only end a word"},
      {"*", "at least 2 letters"},
      {"a*", "at least 2 letters"},
      {"cat) OR (1=1", "character )"},
      {ManyWords(33), "Too many words"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const FtsQuery query = BuildFtsQuery(row.text);
    // Each refusal leaves fts empty, and error holds a message containing the reason.
    EXPECT_EQ(query.fts, "");
    EXPECT_NE(query.error.find(row.reason), std::string::npos) << query.error;
  }
}

}  // namespace
}  // namespace leafpress::search
