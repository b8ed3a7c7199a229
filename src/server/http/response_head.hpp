#pragma once
// A response head kept as the text it is sent as. Every response carries
// Date, Content-Length and, unless it is empty, Content-Type; Connection
// follows from the version and keep-alive, as Beast writes it; further
// fields follow in the order they were inserted. Making one costs one
// allocation at most (the further fields), where a field container would
// allocate for every field.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <cstdint>
#include <string>
#include <string_view>

namespace leafpress {

namespace http = boost::beast::http;

class ResponseHead {
 public:
  ResponseHead() = default;
  // `date` is the Date field's value (an HTTP date).
  ResponseHead(http::status status, unsigned version, std::string_view date,
               std::string_view content_type, uint64_t content_length, bool keep_alive);

  http::status result() const { return status_; }
  bool keep_alive() const { return keep_alive_; }
  void keep_alive(bool keep) { keep_alive_ = keep; }
  // The body ends when the connection closes (an event stream): no
  // Content-Length, and the connection is not kept.
  void until_close() {
    until_close_ = true;
    keep_alive_ = false;
  }

  // Adds a field after those there are. The caller gives each field once,
  // with no line break in its value.
  void insert(http::field name, std::string_view value);
  // Adds fields given as they are sent: "Name: value\r\n" each.
  void insert_lines(std::string_view lines) { further_.append(lines); }

  // A field's value, empty when the head has none (as Beast's fields answer).
  //   Content-Length 3 => "3"
  std::string operator[](http::field name) const;
  // 1 when the head has the field, else 0.
  std::size_t count(http::field name) const;

  // Appends the head as it is sent: status line, fields, empty line. The
  // status line says HTTP/1.0 for version 10 and HTTP/1.1 for any other.
  //   200, HTTP/1.1, Content-Length 3 =>
  //     "HTTP/1.1 200 OK\r\nDate: ...\r\nContent-Length: 3\r\n\r\n"
  void Write(std::string& out) const;

 private:
  // "Connection" field's value for this version and keep-alive; empty when
  // the version's default holds (1.1 keeps alive, 1.0 closes).
  std::string_view ConnectionValue() const;
  // The value of an inserted field; false when there is none.
  bool FindFurther(http::field name, std::string_view& value) const;

  http::status status_ = http::status::ok;
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool until_close_ = false;
  uint64_t content_length_ = 0;
  std::string date_;
  std::string content_type_;
  std::string further_;  // "Name: value\r\n" lines
};

// Every response head is made here: status, version, Connection, Date and
// Content-Length, Content-Type unless it is empty, and
// Cross-Origin-Resource-Policy. Callers add further fields with insert, each
// field once.
ResponseHead Head_Make(http::status status, unsigned version, bool keep_alive,
                       uint64_t content_length, std::string_view content_type);

}  // namespace leafpress
