#include "server/answers/file_answer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace leafpress {
namespace {

constexpr int64_t kModified = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
constexpr const char* kTag = "\"1-2-3-4\"";
constexpr uint64_t kSize = 1000;

// One adapter, so each case is one comparison:
// "206 body 100+10, length 10, bytes 100-109/1000"; "304 no body, length 1000".
std::string Choose(const FileAsked& asked, uint64_t size = kSize) {
  const FileAnswer answer = FileAnswer_Choose(asked, kTag, kModified, size);
  std::string text = std::to_string(static_cast<unsigned>(answer.status));
  text += answer.send_body
              ? " body " + std::to_string(answer.offset) + "+" + std::to_string(answer.length)
              : " no body";
  text += ", length " + std::to_string(answer.content_length);
  if (!answer.content_range.empty()) text += ", " + answer.content_range;
  return text;
}

TEST(FileAnswer, StatusAndBytesFollowTheRequest) {
  struct Row {
    const char* why;
    FileAsked asked;
    const char* answer;
  };
  const Row rows[] = {
      // anything else                                  => 200, the whole file
      {"plain", {true, {}, {}}, "200 body 0+1000, length 1000"},
      // GET or HEAD, a Range honoured within it        => 206 "bytes first-last/size"
      {"a part", {true, {}, "bytes=100-109"}, "206 body 100+10, length 10, bytes 100-109/1000"},
      {"the last bytes", {true, {}, "bytes=-10"}, "206 body 990+10, length 10, bytes 990-999/1000"},
      // GET or HEAD, a Range honoured past the end     => 416 "bytes */size", no body
      // size 1000, "bytes=1000-"                        => 416 "bytes */1000"
      {"past the end", {true, {}, "bytes=1000-"}, "416 no body, length 0, bytes */1000"},
      // size 1000, "bytes=0-99"                         => 206 0..99 "bytes 0-99/1000"
      {"the first hundred", {true, {}, "bytes=0-99"}, "206 body 0+100, length 100, bytes 0-99/1000"},
      // size 1000, If-None-Match the tag, "bytes=0-99"  => 304, Content-Length 1000
      {"unchanged wins over the first hundred", {true, {kTag, {}, {}}, "bytes=0-99"}, "304 no body, length 1000"},
      {"several ranges: the whole file", {true, {}, "bytes=0-1,5-6"}, "200 body 0+1000, length 1000"},
      {"unreadable range: the whole file", {true, {}, "bytes=x"}, "200 body 0+1000, length 1000"},
      // GET or HEAD, the conditions find it unchanged  => 304, no body
      {"unchanged", {true, {kTag, {}, {}}, {}}, "304 no body, length 1000"},
      {"unchanged wins over a range", {true, {kTag, {}, {}}, "bytes=0-9"}, "304 no body, length 1000"},
      {"unchanged wins over a range past the end", {true, {kTag, {}, {}}, "bytes=5000-"},
       "304 no body, length 1000"},
      {"unchanged since a date", {true, {{}, "Sun, 06 Nov 1994 08:49:37 GMT", {}}, {}},
       "304 no body, length 1000"},
      {"changed", {true, {"\"x\"", {}, {}}, "bytes=0-9"}, "206 body 0+10, length 10, bytes 0-9/1000"},
      {"If-Range current", {true, {{}, {}, kTag}, "bytes=0-9"}, "206 body 0+10, length 10, bytes 0-9/1000"},
      {"If-Range old: the whole file", {true, {{}, {}, "\"old\""}, "bytes=0-9"},
       "200 body 0+1000, length 1000"},
      {"If-Range old, past the end: the whole file", {true, {{}, {}, "\"old\""}, "bytes=5000-"},
       "200 body 0+1000, length 1000"},
      {"not GET or HEAD: no condition", {false, {kTag, {}, {}}, {}}, "200 body 0+1000, length 1000"},
      // size 1000, POST with "bytes=0-99"               => 200 0..999
      {"not GET or HEAD: no range", {false, {}, "bytes=0-99"}, "200 body 0+1000, length 1000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(Choose(row.asked), row.answer);
  }
}

TEST(FileAnswer, EmptyFile) {
  EXPECT_EQ(Choose({true, {}, {}}, 0), "200 body 0+0, length 0");
  EXPECT_EQ(Choose({true, {}, "bytes=0-"}, 0), "200 body 0+0, length 0") << "no range of nothing";
  EXPECT_EQ(Choose({true, {kTag, {}, {}}, {}}, 0), "304 no body, length 0");
}

}  // namespace
}  // namespace leafpress
