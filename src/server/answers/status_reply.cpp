/*
 * Builds replies that carry only a short text. StatusReply turns a status into its code and reason
 * line through StatusText and passes it to TextReply as text/plain.
 */
#include "server/answers/status_reply.hpp"

namespace leafpress {

Reply TextReply(http::status status, const Request& request, std::string text,
                std::string_view content_type) {
  Reply reply;
  // The length goes into the head before the text is moved into the body on the next line; read
  // after the move, it could be lost.
  reply.head = Head_Make(status, request.version(), request.keep_alive(), text.size(), content_type);
  reply.body.Text(std::move(text));
  return reply;
}

std::string StatusText(http::status status) {
  return std::to_string(static_cast<unsigned>(status)) + " " +
         std::string(http::obsolete_reason(status)) + "\n";
}

Reply StatusReply(http::status status, const Request& request) {
  return TextReply(status, request, StatusText(status), "text/plain");
}

}  // namespace leafpress
