/*
 * Builds a response head's text from a few fixed fields kept as members plus a string of further
 * fields kept exactly as they are sent. Write lays out the status line, Date, Content-Type,
 * Content-Length and Connection, then the further lines. operator[] and count answer the fixed
 * fields from the members and any other field by scanning those lines. Head_Make stamps the
 * current date and adds Cross-Origin-Resource-Policy to every head it makes.
 */
#include "server/http/response_head.hpp"

#include <charconv>

#include "platform/platform.hpp"
#include "server/http/http_date.hpp"

namespace leafpress {

namespace {

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

void AppendNumber(std::string& out, uint64_t number) {
  char digits[24];
  // A uint64_t has at most 20 decimal digits, so 24 chars always hold it.
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

std::string_view NameOf(http::field name) {
  // Beast's string view type is rebuilt as std::string_view from its data and size.
  const auto text = http::to_string(name);
  return {text.data(), text.size()};
}

}  // namespace

ResponseHead::ResponseHead(http::status status, unsigned version, std::string_view date,
                           std::string_view content_type, uint64_t content_length,
                           bool keep_alive)
    : status_(status),
      version_(version),
      keep_alive_(keep_alive),
      content_length_(content_length),
      date_(date),
      content_type_(content_type) {}

void ResponseHead::insert(http::field name, std::string_view value) {
  AppendField(further_, NameOf(name), value);
}

std::string_view ResponseHead::ConnectionValue() const {
  // HTTP/1.0 closes by default, so only keep-alive needs saying. HTTP/1.1 keeps alive by default,
  // so only close needs saying: version 11 with keep_alive false gives "close".
  if (version_ == 10) return keep_alive_ ? "keep-alive" : "";
  return keep_alive_ ? "" : "close";
}

bool ResponseHead::FindFurther(http::field name, std::string_view& value) const {
  const std::string_view lines = further_;
  const std::string_view wanted = NameOf(name);
  // Walks the CRLF-ended lines that insert and insert_lines appended.
  for (std::size_t line = 0; line < lines.size();) {
    const std::size_t end = lines.find("\r\n", line);
    const std::string_view text = lines.substr(line, end - line);
    // The name must be followed by ": ", so a search for "Link" skips a "Link-Foo: x" line. The
    // match is case-sensitive, on names as Beast spells them.
    if (text.size() >= wanted.size() + 2 && text.starts_with(wanted) &&
        text.substr(wanted.size(), 2) == ": ") {
      value = text.substr(wanted.size() + 2);
      return true;
    }
    // Steps past the CRLF to the next line.
    line = end + 2;
  }
  return false;
}

std::string ResponseHead::operator[](http::field name) const {
  switch (name) {
    case http::field::date:
      return date_;
    case http::field::content_type:
      return content_type_;
    case http::field::content_length:
      // Given as decimal even after until_close, where count reports no such field.
      return std::to_string(content_length_);
    case http::field::connection:
      return std::string(ConnectionValue());
    default:
      break;
  }
  std::string_view value;
  return FindFurther(name, value) ? std::string(value) : std::string();
}

std::size_t ResponseHead::count(http::field name) const {
  switch (name) {
    case http::field::date:
      return 1;
    case http::field::content_length:
      // A body that ends with the connection carries no Content-Length.
      return until_close_ ? 0 : 1;
    case http::field::content_type:
      return content_type_.empty() ? 0 : 1;
    case http::field::connection:
      return ConnectionValue().empty() ? 0 : 1;
    default:
      break;
  }
  std::string_view value;
  return FindFurther(name, value) ? 1 : 0;
}

void ResponseHead::Write(std::string& out) const {
  out.append(version_ == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
  AppendNumber(out, static_cast<unsigned>(status_));
  out.append(1, ' ');
  // The reason phrase Beast keeps for the status, e.g. "OK" for 200.
  const auto reason = http::obsolete_reason(status_);
  out.append(reason.data(), reason.size());
  out.append("\r\n");
  AppendField(out, "Date", date_);
  if (!content_type_.empty()) AppendField(out, "Content-Type", content_type_);
  if (!until_close_) {
    out.append("Content-Length: ");
    AppendNumber(out, content_length_);
    out.append("\r\n");
  }
  const std::string_view connection = ConnectionValue();
  if (!connection.empty()) AppendField(out, "Connection", connection);
  // The further fields follow the fixed ones, and the empty line ends the head.
  out.append(further_).append("\r\n");
}

ResponseHead Head_Make(http::status status, unsigned version, bool keep_alive,
                       uint64_t content_length, std::string_view content_type) {
  // The Date value is taken from the platform's current time at the moment the head is made.
  ResponseHead head(status, version, HttpDate_Now(platform::CurrentTime()), content_type,
                    content_length, keep_alive);
  // Browsers that send no Fetch Metadata still keep what we answer out of
  // another site's no-cors loads.
  head.insert_lines("Cross-Origin-Resource-Policy: same-site\r\n");
  return head;
}

}  // namespace leafpress
