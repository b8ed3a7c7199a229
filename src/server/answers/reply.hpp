#pragma once
// What the handler gives back: a reply (a head and its body), or, for
// content that a mode around the handler may still change, a
// representation, which becomes a reply by the conditional-request step.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/beast/http.hpp>
#include <cstdint>
#include <string>
#include <variant>

#include "server/answers/body.hpp"
#include "server/http/response_head.hpp"

namespace leafpress {

namespace http = boost::beast::http;

// A request as the handler sees it: the head; the body has been dropped.
using Request = http::request<http::empty_body>;

// The answer to one request: its head (whose Content-Length gives the
// body's length) and the body's pieces. A head alone when the body is
// empty (HEAD, 304, 416).
struct Reply {
  ResponseHead head;
  Body body;
};

// Content chosen for a request, whole, before the conditional-request step:
// a file, an index page, or what a mode made of them.
struct Representation {
  std::string content_type;
  // Its validators; an empty tag: none, so no request is conditional.
  std::string etag;
  int64_t modify_seconds = 0;
  bool ranges = false;  // a Range is honoured (files)
  std::string fields;   // further fields, as sent ("Name: value\r\n" each)
  Body body;            // all of it
  // What it is of: the path below the served folder, and the mapped path of
  // the file sent, or of the folder an index page lists.
  std::wstring key;
  std::wstring file;
  std::wstring listed_folder;
  bool IsIndexPage() const { return file.empty(); }
};

// The handler's choice: a finished reply (a refusal, a redirect, a status),
// or content still to go through the conditional step.
using Choice = std::variant<Reply, Representation>;

}  // namespace leafpress
