#pragma once
// Validators of file responses (ETag, Last-Modified) and the conditional
// request fields that compare against them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_status.hpp"

namespace leafpress {

// A strong entity tag, made from the file's status, never from its bytes,
// so making one costs no read: the hexadecimal device, inode, size and
// modification time in nanoseconds, joined by "-" and quoted. An edit
// changes size or time; a file replaced by another changes the inode.
//   device 1, inode 2, size 3, modified 4 s 5 ns => "\"1-2-3-ee6b2805\""
std::string ETag_Make(const platform::FileStatus& status);

// The conditional fields of a request, absent when not sent.
struct Conditions {
  std::optional<std::string_view> if_none_match;
  std::optional<std::string_view> if_modified_since;
  std::optional<std::string_view> if_range;
};

// True when a GET or HEAD is to be answered 304 Not Modified. If-None-Match
// decides whenever it is present (weak comparison, "*" matches any file);
// only without it is If-Modified-Since asked, and an unreadable date
// counts as absent.
//   etag "\"a\"": If-None-Match "\"x\", W/\"a\"" => true
//                 If-None-Match "\"x\"" with an If-Modified-Since after
//                 the modification time => false (If-None-Match wins)
bool Validators_NotModified(const Conditions& conditions, std::string_view etag,
                            int64_t modify_seconds);

// True when a Range field may be honoured. Without If-Range always; an
// entity tag must equal the current one (strong comparison: a weak tag
// never matches); a date must equal the file's Last-Modified to the second.
bool Validators_RangeAllowed(const Conditions& conditions, std::string_view etag,
                             int64_t modify_seconds);

}  // namespace leafpress
