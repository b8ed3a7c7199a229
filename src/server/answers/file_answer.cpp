/*
 * Chooses a file answer's status, byte span and length fields from the request's conditions and
 * Range. Not-modified is checked before any range.
 */
#include "server/answers/file_answer.hpp"

#include "server/http/byte_range.hpp"

namespace leafpress {

using Status = boost::beast::http::status;

FileAnswer FileAnswer_Choose(const FileAsked& asked, std::string_view etag,
                             int64_t modify_seconds, uint64_t size) {
  FileAnswer answer;
  // A 304 keeps the file's size as Content-Length, though no body is sent.
  if (asked.get_or_head && Validators_NotModified(asked.conditions, etag, modify_seconds)) {
    answer.status = Status::not_modified;
    answer.send_body = false;
    answer.content_length = size;
    return answer;
  }
  RangeChoice range;
  if (asked.get_or_head && asked.range &&
      Validators_RangeAllowed(asked.conditions, etag, modify_seconds)) {
    range = Range_Choose(*asked.range, size);
  }
  switch (range.answer) {
    case RangeAnswer::kUnsatisfiable:
      answer.status = Status::range_not_satisfiable;
      answer.send_body = false;
      answer.content_range = "bytes */" + std::to_string(size);
      return answer;
    case RangeAnswer::kPart:
      answer.status = Status::partial_content;
      answer.offset = range.first;
      // Range ends are inclusive: first 0 and last 99 give length 100 and "bytes 0-99/1000" for a
      // 1000-byte file.
      answer.length = range.last - range.first + 1;
      answer.content_length = answer.length;
      answer.content_range = "bytes " + std::to_string(range.first) + "-" +
                             std::to_string(range.last) + "/" + std::to_string(size);
      return answer;
    case RangeAnswer::kWhole:
      break;
  }
  answer.length = size;
  answer.content_length = size;
  return answer;
}

}  // namespace leafpress
