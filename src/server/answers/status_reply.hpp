#pragma once
// Replies that carry only a short text: statuses, redirects, refusals.

#include <string>
#include <string_view>

#include "server/answers/reply.hpp"

namespace leafpress {

// A reply with `text` as its body.
Reply TextReply(http::status status, const Request& request, std::string text,
                std::string_view content_type);

// "404 Not Found\n": the body of a reply that has nothing else to say.
std::string StatusText(http::status status);

// A reply of that text, as text/plain.
Reply StatusReply(http::status status, const Request& request);

}  // namespace leafpress
