// What the server sends for a search: golden strings, one line per case.

#include <gtest/gtest.h>

#include <string>

#include "search/search_render.hpp"

namespace leafpress::search {
namespace {

// Sample holds every character the renderers must treat: a tag in the query, %20 in the path, &
// and quotes in the title, and \x01/\x02 markers around red-fox next to a raw <runs>.
SearchResults Sample() {
  SearchResults results;
  results.query = "fox <b>";
  results.indexed = 5;
  results.total = 9;
  results.indexing = true;
  results.matches = 1;
  results.hits.push_back({"/a%20b/c.htm", "Foxes & \"dens\"", "the \x01red-fox\x02 <runs>"});
  return results;
}

TEST(SearchRender, Json) {
  EXPECT_EQ(Search_Json(Sample()),
            "{\"query\": \"fox \\u003cb\\u003e\", \"indexed\": 5, \"total\": 9, \"results\": [{\"path\": "
            "\"/a%20b/c.htm\", \"title\": \"Foxes \\u0026 \\\"dens\\\"\", \"snippet\": \"the "
            "\\u003cmark\\u003ered-fox\\u003c/mark\\u003e \\u0026lt;runs\\u0026gt;\"}]}");
  SearchResults bad;
  bad.query = "\"x";
  bad.error = "A quotation mark is not closed.";
  // An error adds an "error" key ahead of an empty results list.
  EXPECT_EQ(Search_Json(bad),
            "{\"query\": \"\\\"x\", \"indexed\": 0, \"total\": 0, \"error\": \"A quotation mark is not "
            "closed.\", \"results\": []}");
  // A text as a JSON string, quotes included.   "a\"\n<" => "\"a\\\"\\n\\u003c\""
  EXPECT_EQ(JsonString("a\"\n<"), "\"a\\\"\\n\\u003c\"");
  EXPECT_EQ(JsonString(std::string("a\\\n\t\x01\x7F", 6)), "\"a\\\\\\n\\t\\u0001\x7F\"");
}

TEST(SearchRender, PageEscapesEveryTextAndLinksToTheHit) {
  const std::string page = Search_Page(Sample());
  EXPECT_NE(page.find("<meta charset=\"UTF-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>Search: fox &lt;b&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("value=\"fox &lt;b&gt;\""), std::string::npos);
  EXPECT_NE(page.find("<p>5 of 9 pages indexed.</p>"), std::string::npos);
  // The link carries a text fragment built from the marked words, with - encoded as %2D. The title
  // is HTML-escaped, and the path is repeated in small.
  EXPECT_NE(page.find("<li><a href=\"/a%20b/c.htm#:~:text=red%2Dfox\">Foxes &amp; &quot;dens&quot;</a>"
                      "<br><small>/a%20b/c.htm</small><p>the <mark>red-fox</mark> &lt;runs&gt;</p></li>"),
            std::string::npos);
  // The query's <b> never appears raw, and with a single match there is no nav of page links.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<nav>"), std::string::npos);
}

TEST(SearchRender, PageOfAnErrorAndPageLinks) {
  SearchResults bad;
  bad.query = "a OR b";
  bad.error = "AND, OR, NOT and NEAR are not supported.";
  const std::string error_page = Search_Page(bad);
  EXPECT_NE(error_page.find("<p class=\"error\">AND, OR, NOT and NEAR are not supported.</p>"), std::string::npos);
  // An error page shows the message and no indexing count.
  EXPECT_EQ(error_page.find("indexed"), std::string::npos);

  SearchResults middle;
  middle.query = "a&b c";
  middle.offset = 20;
  middle.matches = 60;
  middle.hits.resize(kResultsPerPage);
  const std::string page = Search_Page(middle);
  // At offset 20 with 60 matches, Previous omits start because it goes back to 0, and Next gives
  // start=40. q encodes & as %26 and space as +, and the & between parameters is written &amp;.
  EXPECT_NE(page.find("<a rel=\"prev\" href=\"/.leafpress/search?q=a%26b+c\">Previous</a>"), std::string::npos);
  EXPECT_NE(page.find("<a rel=\"next\" href=\"/.leafpress/search?q=a%26b+c&amp;start=40\">Next</a>"),
            std::string::npos);
  // The list numbers from offset plus one.
  EXPECT_NE(page.find("<ol start=\"21\">"), std::string::npos);
}

TEST(SearchRender, RequestsSnippetsAndFragments) {
  struct Row {
    std::string query;
    std::string text;
    size_t offset;
  };
  // + decodes to a space and %26 to &. A start that is not a number gives 0, and a large one is
  // capped at 1000. The first q wins, and malformed percent escapes are kept as written.
  const Row rows[] = {
      // "q=red+fox&start=20" => {"red fox", 20}      "q=a%26b" => {"a&b", 0}
      {"q=red+fox&start=20", "red fox", 20}, {"q=a%26b", "a&b", 0},
      // "" => {"", 0}         "start=x" => offset 0   "start=999999" => offset 1000
      {"", "", 0}, {"start=x", "", 0}, {"start=999999", "", 1000},
      {"q=1&q=2", "1", 0}, {"x=1&q=%zz%4", "%zz%4", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.query);
    const SearchRequest request = ParseSearchRequest(row.query);
    EXPECT_EQ(request.text, row.text);
    EXPECT_EQ(request.offset, row.offset);
  }
  // "a \x01b<\x02 c" => "a <mark>b&lt;</mark> c"
  EXPECT_EQ(SnippetHtml("a \x01" "b<\x02 c"), "a <mark>b&lt;</mark> c");
  EXPECT_EQ(SnippetHtml("\x01open"), "<mark>open</mark>");
  EXPECT_EQ(SnippetHtml("\x02" "stray\x02"), "stray");
  // "x \x01Red-fox\x02 y" => "#:~:text=Red%2Dfox"
  EXPECT_EQ(HitFragment("x \x01Red-fox\x02 y"), "#:~:text=Red%2Dfox");
  EXPECT_EQ(HitFragment("caf\x01\xC3\xA9\x02"), "#:~:text=%C3%A9");
  EXPECT_EQ(HitFragment("no hit"), "");
  // "a<b & \"c\"" => "a&lt;b &amp; &quot;c&quot;"
  EXPECT_EQ(EscapeHtml("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
  // Single quotes are escaped as &#39;.
  EXPECT_EQ(EscapeHtml("a<b & \"c\" 'd'"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;");
  // The form starts empty, and its maxlength of 300 matches the character limit that BuildFtsQuery
  // enforces.
  EXPECT_EQ(Search_Form(),
            "<form action=\"/.leafpress/search\" role=\"search\"><input type=\"search\" name=\"q\" "
            "value=\"\" maxlength=\"300\" aria-label=\"Search the pages\" placeholder=\"Search\"> "
            "<button type=\"submit\">Search</button></form>");
}

}  // namespace
}  // namespace leafpress::search
