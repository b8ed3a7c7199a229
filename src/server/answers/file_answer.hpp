#pragma once
// The status of an answer for a file (200, 206, 304 or 416) and what of the
// file it sends, from the request's fields and the file's version alone.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/beast/http/field.hpp>  // first: the status header needs what it brings
#include <boost/beast/http/status.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/file_validators.hpp"

namespace leafpress {

// What a request for a file asks, besides the file.
struct FileAsked {
  bool get_or_head = true;  // only these are conditional or partial
  Conditions conditions;
  std::optional<std::string_view> range;  // the Range field
};

// The answer for a file, before its head is made.
struct FileAnswer {
  boost::beast::http::status status = boost::beast::http::status::ok;
  // The body: `length` bytes of the file from `offset`; none for 304 and 416.
  uint64_t offset = 0;
  uint64_t length = 0;
  bool send_body = true;
  uint64_t content_length = 0;  // as the head says it: 304 gives the file's size
  std::string content_range;    // the Content-Range field, for 206 and 416
};

// Decided in this order, for a file of `size` bytes with this entity tag and
// modification time:
//   GET or HEAD, the conditions find it unchanged  => 304, no body
//   GET or HEAD, a Range honoured past the end     => 416 "bytes */size", no body
//   GET or HEAD, a Range honoured within it        => 206 "bytes first-last/size"
//   anything else                                  => 200, the whole file
// A Range is honoured when If-Range allows it (Validators_RangeAllowed);
// what Range_Choose takes for the whole file gives 200.
//   size 1000, "bytes=0-99"                         => 206 0..99 "bytes 0-99/1000"
//   size 1000, "bytes=1000-"                        => 416 "bytes */1000"
//   size 1000, If-None-Match the tag, "bytes=0-99"  => 304, Content-Length 1000
//   size 1000, POST with "bytes=0-99"               => 200 0..999
FileAnswer FileAnswer_Choose(const FileAsked& asked, std::string_view etag,
                             int64_t modify_seconds, uint64_t size);

}  // namespace leafpress
