/*
 * Checks the file validators. ETag_Make builds a quoted tag from a file status, and
 * Validators_NotModified and Validators_RangeAllowed compare a request's conditions against a tag
 * and a modification time in seconds. The condition rows all share one fixed tag and time, so each
 * row varies only the request fields.
 */
#include "server/http/file_validators.hpp"

#include <gtest/gtest.h>

namespace leafpress {
namespace {

constexpr int64_t kModified = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
// The strong, quoted form of the tag. The rows below also send it unquoted, weak, and inside a
// list.
constexpr const char* kTag = "\"1-2-3-4\"";

// A status with only what the tag is made from.
platform::FileStatus Version(uint64_t device, uint64_t inode, uint64_t size, int64_t seconds,
                             uint32_t nanoseconds) {
  // The designated initializers leave every other field, such as links and access time,
  // value-initialized to zero.
  return {.device = device, .inode = inode, .size = size, .modify_seconds = seconds,
          .modify_nanoseconds = nanoseconds};
}

TEST(FileValidators, ETagComesFromIdentitySizeAndTime) {
  // device 1, inode 2, size 3, modified 4 s 5 ns => "\"1-2-3-ee6b2805\""
  EXPECT_EQ(ETag_Make(Version(1, 2, 3, 4, 5)), "\"1-2-3-ee6b2805\"");
  // The rows agree with the fields being printed in hex and joined by dashes. Size 16 shows as 10
  // and UINT64_MAX as sixteen f's. In the first row's time part, ee6b2805 equals 4000000005, which
  // is 4 seconds and 5 nanoseconds counted in nanoseconds.
  EXPECT_EQ(ETag_Make(Version(0, 0, 0, 0, 0)), "\"0-0-0-0\"");
  EXPECT_EQ(ETag_Make(Version(UINT64_MAX, 0xabcdef, 16, 0, 0)), "\"ffffffffffffffff-abcdef-10-0\"");
  const platform::FileStatus base = Version(0xfe00, 0xa7229a, 6, kModified, 123);
  const std::string tag = ETag_Make(base);
  // Each change starts again from base, so only one field differs from it. Links and access time
  // leave the tag alone, while nanoseconds, size and inode each change it.
  platform::FileStatus other = base;
  other.links = 2;
  other.access_seconds = kModified + 60;
  EXPECT_EQ(ETag_Make(other), tag) << "a new link or a read is no new version";
  other = base;
  other.modify_nanoseconds += 1;
  EXPECT_NE(ETag_Make(other), tag) << "an edit within the same second";
  other = base;
  other.size += 1;
  EXPECT_NE(ETag_Make(other), tag);
  other = base;
  other.inode += 1;
  EXPECT_NE(ETag_Make(other), tag) << "a file replaced by another";
  EXPECT_EQ(ETag_Make(base), tag);
}

TEST(FileValidators, NotModified) {
  struct Row {
    const char* why;
    std::optional<std::string_view> if_none_match;
    std::optional<std::string_view> if_modified_since;
    bool not_modified;
  };
  // When If-None-Match is present it decides alone, even against a matching date. A date counts
  // only when no tag is sent, and it holds when it is at or after the modification time. An
  // unreadable date never holds.
  const Row rows[] = {
      {"no condition", {}, {}, false},
      {"same tag", kTag, {}, true},
      {"weak form of the same tag", "W/\"1-2-3-4\"", {}, true},
      {"tag in a list", "\"x\", \"1-2-3-4\"", {}, true},
      {"any", "*", {}, true},
      {"other tag", "\"x\"", {}, false},
      {"unquoted tag", "1-2-3-4", {}, false},
      {"other tag wins over a matching date", "\"x\"", "Sun, 06 Nov 1994 08:49:37 GMT", false},
      {"same date", {}, "Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"later date", {}, "Mon, 07 Nov 1994 08:49:37 GMT", true},
      {"earlier date", {}, "Sun, 06 Nov 1994 08:49:36 GMT", false},
      {"unreadable date", {}, "yesterday", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const Conditions conditions{row.if_none_match, row.if_modified_since, {}};
    EXPECT_EQ(Validators_NotModified(conditions, kTag, kModified), row.not_modified);
  }
  // etag "\"a\"": If-None-Match "\"x\", W/\"a\"" => true
  EXPECT_TRUE(Validators_NotModified({"\"x\", W/\"a\"", {}, {}}, "\"a\"", kModified));
  // the modification time => false (If-None-Match wins)
  EXPECT_FALSE(Validators_NotModified({"\"x\"", "Mon, 07 Nov 1994 08:49:37 GMT", {}}, "\"a\"", kModified));
}

TEST(FileValidators, RangeAllowed) {
  struct Row { const char* why; std::optional<std::string_view> if_range; bool allowed; };
  // If-Range is stricter than If-Modified-Since. A tag must match strongly, so the weak form
  // fails. A date must equal the modification time exactly, so a later date refuses the range as
  // well.
  const Row rows[] = {
      {"no If-Range", {}, true},
      {"current tag", kTag, true},
      {"old tag", "\"1-2-3-3\"", false},
      {"weak tag never matches", "W/\"1-2-3-4\"", false},
      {"current date", "Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"older date", "Sun, 06 Nov 1994 08:49:36 GMT", false},
      {"later date", "Sun, 06 Nov 1994 08:49:38 GMT", false},
      {"unreadable", "soon", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const Conditions conditions{{}, {}, row.if_range};
    EXPECT_EQ(Validators_RangeAllowed(conditions, kTag, kModified), row.allowed);
  }
}

}  // namespace
}  // namespace leafpress
