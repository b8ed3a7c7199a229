/*
 * Checks ResponseHead against Boost.Beast. A head built from status, version, date, content type,
 * length and keep-alive, plus any inserted fields, must write the same bytes as a Beast response
 * set up in a fixed order. Its fields must also be found by name.
 */
#include "server/http/response_head.hpp"

#include <gtest/gtest.h>

#include <boost/beast/http.hpp>
#include <sstream>
#include <string>

namespace leafpress {
namespace {

constexpr const char* kDate = "Sun, 06 Nov 1994 08:49:37 GMT";

// The same head as Beast builds and writes it: fields set in the order
// Date, Content-Type, Content-Length, Connection, then the further ones.
std::string BeastForm(http::status status, unsigned version, const std::string& content_type,
                      uint64_t length, bool keep_alive,
                      const std::vector<std::pair<http::field, std::string>>& further) {
  // empty_body makes this a head only. Streaming head.base() yields the status line and fields as
  // Beast serializes them, ending in the blank line.
  http::response<http::empty_body> head{status, version};
  head.set(http::field::date, kDate);
  // An empty content type is left unset, matching a ResponseHead built with an empty type, as the
  // last check of the next test shows.
  if (!content_type.empty()) head.set(http::field::content_type, content_type);
  head.content_length(length);
  // keep_alive depends on the version. On HTTP/1.1 with true, Beast adds no Connection field,
  // which is why the rows cover both versions with both settings.
  head.keep_alive(keep_alive);
  for (const auto& [name, value] : further) head.insert(name, value);
  std::ostringstream text;
  text << head.base();
  return text.str();
}

TEST(ResponseHead, IsWrittenAsBeastWritesIt) {
  struct Row {
    http::status status;
    unsigned version;
    std::string content_type;
    uint64_t length;
    bool keep_alive;
    std::vector<std::pair<http::field, std::string>> further;
  };
  const Row rows[] = {
      {http::status::ok, 11, "text/html", 1024, true, {}},
      {http::status::ok, 11, "text/html", 1024, false, {}},
      {http::status::ok, 10, "text/html", 7, true, {}},
      {http::status::ok, 10, "text/html", 7, false, {}},
      {http::status::request_header_fields_too_large, 11, "text/plain", 0, false, {}},
      {http::status::not_modified, 11, "", 5000, true,
       {{http::field::etag, "\"1-2-3-4\""}, {http::field::cache_control, "no-cache"}}},
      {http::status::partial_content, 11, "video/webm", 10, true,
       {{http::field::content_range, "bytes 10-19/1000"},
        {http::field::etag, "\"1-2-3-4\""},
        {http::field::last_modified, kDate},
        {http::field::accept_ranges, "bytes"}}},
      {http::status::moved_permanently, 11, "text/plain", 12, true,
       {{http::field::location, "/docs/?x=1"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<unsigned>(row.status));
    ResponseHead head(row.status, row.version, kDate, row.content_type, row.length,
                      row.keep_alive);
    for (const auto& [name, value] : row.further) head.insert(name, value);
    // Write appends, so this prefix must survive in front of the head.
    std::string written = "left alone:";
    head.Write(written);
    EXPECT_EQ(written, "left alone:" + BeastForm(row.status, row.version, row.content_type,
                                                 row.length, row.keep_alive, row.further));
  }
}

TEST(ResponseHead, FieldsAreFoundByName) {
  ResponseHead head(http::status::partial_content, 11, kDate, "text/html", 10, true);
  head.insert(http::field::content_range, "bytes 0-9/20");
  head.insert(http::field::accept_ranges, "bytes");
  EXPECT_EQ(head[http::field::date], kDate);
  EXPECT_EQ(head[http::field::content_type], "text/html");
  EXPECT_EQ(head[http::field::content_length], "10");
  EXPECT_EQ(head[http::field::content_range], "bytes 0-9/20");
  EXPECT_EQ(head[http::field::accept_ranges], "bytes");
  // The range field must not be found inside content_range or accept_ranges, whose names end in
  // it.
  EXPECT_EQ(head.count(http::field::range), 0u) << "a name that ends another is not it";
  EXPECT_EQ(head[http::field::range], "");
  EXPECT_EQ(head.count(http::field::etag), 0u);
  EXPECT_EQ(head.count(http::field::connection), 0u);
  // Calling keep_alive afterwards adds Connection: close to this HTTP/1.1 head, so the field list
  // follows later setter calls.
  head.keep_alive(false);
  EXPECT_EQ(head[http::field::connection], "close");
  EXPECT_EQ(ResponseHead(http::status::ok, 11, kDate, "", 0, true).count(http::field::content_type),
            0u);
}

}  // namespace
}  // namespace leafpress
