/*
 * Makes an entity tag from a file version and judges the conditional request fields against that
 * tag and the modification second. Validators_NotModified and Validators_RangeAllowed share the
 * trimming and tag splitting done here.
 */
#include "server/file_validators.hpp"

#include <cstdio>

#include "server/http_date.hpp"

namespace leafpress {

namespace {

// Only spaces and tabs are stripped, and only at the two ends.
std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The quoted part of a tag, without its weakness prefix "W/".
std::string_view Opaque(std::string_view tag) {
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

bool AnyTagMatchesWeakly(std::string_view list, std::string_view etag) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view tag = TrimSpace(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    // A weak comparison: "W/\"a\"" matches "\"a\"". A "*" element matches any tag, and an empty
    // element from ",," matches nothing.
    if (tag == "*" || (!tag.empty() && Opaque(tag) == Opaque(etag))) return true;
  }
  return false;
}

}  // namespace

std::string ETag_Make(const FileVersion& version) {
  // The whole modification time in nanoseconds, so edits within the same second still give a new
  // tag.
  const uint64_t nanoseconds = static_cast<uint64_t>(version.modify_seconds) * 1000000000u +
                               version.modify_nanoseconds;
  // Two quotes, four values of at most 16 hex digits each and three dashes make 69 characters,
  // which fits with its terminator.
  char text[80];
  std::snprintf(text, sizeof text, "\"%llx-%llx-%llx-%llx\"",
                static_cast<unsigned long long>(version.device),
                static_cast<unsigned long long>(version.inode),
                static_cast<unsigned long long>(version.size),
                static_cast<unsigned long long>(nanoseconds));
  return text;
}

bool Validators_NotModified(const Conditions& conditions, std::string_view etag,
                            int64_t modify_seconds) {
  // When If-None-Match is present, it alone decides, whatever If-Modified-Since says.
  if (conditions.if_none_match) return AnyTagMatchesWeakly(*conditions.if_none_match, etag);
  if (!conditions.if_modified_since) return false;
  const auto since = HttpDate_Parse(TrimSpace(*conditions.if_modified_since));
  // A date that cannot be read gives false, so the full answer is sent.
  return since && modify_seconds <= *since;
}

bool Validators_RangeAllowed(const Conditions& conditions, std::string_view etag,
                             int64_t modify_seconds) {
  if (!conditions.if_range) return true;
  const std::string_view value = TrimSpace(*conditions.if_range);
  // Anything shaped like a tag must match exactly. A "W/" value never equals a tag from ETag_Make,
  // which starts with a quote.
  if (value.starts_with('"') || value.starts_with("W/")) return value == etag;
  const auto date = HttpDate_Parse(value);
  return date && *date == modify_seconds;
}

}  // namespace leafpress
