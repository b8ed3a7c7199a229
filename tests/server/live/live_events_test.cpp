/*
 * Checks the pure pieces of live mode: turning an events query into the pages a stream watches,
 * turning a page key into its URL path, and the exact texts of the hello, reload and css events.
 * Each table row pairs an input with its expected output, and a SCOPED_TRACE names the row when a
 * check fails.
 */
#include "server/live/live_events.hpp"

#include <gtest/gtest.h>

namespace leafpress {
namespace {

TEST(LiveEvents, StreamPages) {
  using Pages = std::vector<LiveStreamPage>;
  struct Row {
    const char* query;
    std::optional<Pages> expected;
  };
  // page=%2Fa.htm&since=1700000000000&page=%2Fdocs%2F&since=
  //   => {L"a.htm" since 1700000000000, L"docs/" with no since}
  // "page=%2Fa.htm"        => {a.htm}
  // "page=a.htm"           => nothing (not a path)
  // "page=%2F..%2Fx"       => nothing (above the served folder)
  const Row rows[] = {
      {"page=%2Fa.htm", Pages{{L"a.htm", std::nullopt}}},
      {"page=%2Fa.htm&since=1700000000000&page=%2Fdocs%2F&since=",
       Pages{{L"a.htm", 1700000000000}, {L"docs/", std::nullopt}}},
      {"x=1&page=%2F", Pages{{L".", std::nullopt}}},
      {"page=%2Fa%20b.htm&since=x", Pages{{L"a b.htm", std::nullopt}}},
      {"page=a.htm", std::nullopt},
      {"page=%2F..%2Fx", std::nullopt},
      {"page=%2Fa.htm&page=%2F%00", std::nullopt},
      {"", std::nullopt},
      {"since=5", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.query);
    // A query with any bad page gives nothing at all, not just its good pages: the %00 row fails
    // though its first page is valid, while an unreadable since only leaves that page without one.
    EXPECT_EQ(Live_StreamPages(row.query), row.expected);
  }
  std::string many;
  // The loop runs kLivePagesPerStream + 1 times, so the query names one page more than a stream
  // takes.
  for (std::size_t i = 0; i <= kLivePagesPerStream; ++i) many += "page=%2Fa.htm&";
  EXPECT_FALSE(Live_StreamPages(many));
}

TEST(LiveEvents, UrlPaths) {
  struct Row {
    std::wstring key;
    std::string path;
  };
  // L"css/a b.css" => "/css/a%20b.css"     L"." => "/"     L"docs/" => "/docs/"
  const Row rows[] = {
      {L"css/a b.css", "/css/a%20b.css"}, {L".", "/"},         {L"docs/", "/docs/"},
      {L"\u00e9.htm", "/%C3%A9.htm"},    {L"a\nb", "/a%0Ab"}, {L"a+b%c#d?", "/a+b%25c%23d%3F"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // '+' passes unchanged while '%', '#' and '?' are escaped, as each would otherwise alter how
    // the path reads.
    EXPECT_EQ(Live_UrlPath(row.key), row.path);
  }
}

TEST(LiveEvents, EventTexts) {
  // Live_HelloEvent(5)                    => "event: hello\ndata: 5\n\n"
  // Live_ReloadEvent(L"a.htm")            => "event: reload\ndata: /a.htm\n\n"
  // Live_SheetsEvent(L"a.htm", {L"s.css"}) => "event: css\ndata: /a.htm /s.css\n\n"
  EXPECT_EQ(Live_HelloEvent(5), "event: hello\ndata: 5\n\n");
  EXPECT_EQ(Live_ReloadEvent(L"a.htm"), "event: reload\ndata: /a.htm\n\n");
  EXPECT_EQ(Live_SheetsEvent(L"a.htm", {L"s.css"}), "event: css\ndata: /a.htm /s.css\n\n");
  // Each sheet follows the page path after a single space, escaped like a page path.
  EXPECT_EQ(Live_SheetsEvent(L"a.htm", {L"s.css", L"t u.css"}), "event: css\ndata: /a.htm /s.css /t%20u.css\n\n");
}

}  // namespace
}  // namespace leafpress
