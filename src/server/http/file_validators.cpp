/*
 * Makes a strong entity tag from a file's status and checks conditional request fields against it.
 * ETag_Make writes the device, inode, size and nanosecond time as hex without leading zeros.
 * Validators_NotModified compares weakly for 304. Validators_RangeAllowed compares the tag
 * strongly, or the date to the second, before a range may be sent.
 */
#include "server/http/file_validators.hpp"

#include "server/http/http_date.hpp"
#include "text/ascii.hpp"

namespace leafpress {

namespace {

// The quoted part of a tag, without its weakness prefix "W/".
std::string_view Opaque(std::string_view tag) {
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

bool AnyTagMatchesWeakly(std::string_view list, std::string_view etag) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    // Blanks around each element are dropped, so "\"x\" , W/\"a\"" is read as two tags.
    const std::string_view tag = AsciiTrimBlanks(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    // "W/" is stripped from both sides, which makes the comparison weak. "*" matches any file.
    if (tag == "*" || (!tag.empty() && Opaque(tag) == Opaque(etag))) return true;
  }
  return false;
}

// Lower-case hexadecimal digits, no leading zeros.   0 => "0", 255 => "ff"
void AppendHex(std::string& text, uint64_t value) {
  // Sixteen hex places hold any 64-bit value.
  char digits[16];
  size_t count = 0;
  do {
    // The low four bits give the next digit, so the digits are collected backwards and written out
    // in reverse below.
    digits[count++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) text += digits[--count];
}

}  // namespace

std::string ETag_Make(const platform::FileStatus& status) {
  const uint64_t nanoseconds = static_cast<uint64_t>(status.modify_seconds) * 1000000000u +
                               status.modify_nanoseconds;
  const uint64_t parts[] = {status.device, status.inode, status.size, nanoseconds};
  std::string text;
  // Two quotes, four parts of up to 16 digits and three dashes.
  text.reserve(2 + 4 * 16 + 3);
  text += '"';
  for (const uint64_t part : parts) {
    // A size of 1 means only the opening quote is there yet, so a dash goes only between parts.
    if (text.size() > 1) text += '-';
    AppendHex(text, part);
  }
  text += '"';
  return text;
}

bool Validators_NotModified(const Conditions& conditions, std::string_view etag,
                            int64_t modify_seconds) {
  if (conditions.if_none_match) return AnyTagMatchesWeakly(*conditions.if_none_match, etag);
  if (!conditions.if_modified_since) return false;
  const auto since = HttpDate_Parse(AsciiTrimBlanks(*conditions.if_modified_since));
  // An unreadable date gives false, so a 200 with the body follows.
  return since && modify_seconds <= *since;
}

bool Validators_RangeAllowed(const Conditions& conditions, std::string_view etag,
                             int64_t modify_seconds) {
  if (!conditions.if_range) return true;
  const std::string_view value = AsciiTrimBlanks(*conditions.if_range);
  // Only an exact, quoted, strong match lets the range through. A "W/" value can never equal a tag
  // ETag_Make made.
  if (value.starts_with('"') || value.starts_with("W/")) return value == etag;
  const auto date = HttpDate_Parse(value);
  // The date must name the same second as the modification time; any other date sends the whole
  // file.
  return date && *date == modify_seconds;
}

}  // namespace leafpress
