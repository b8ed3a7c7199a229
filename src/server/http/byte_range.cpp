/*
 * Reads one byte range from a Range field and clips it to the file. The set is split on commas,
 * and each element is parsed into WantedRange by ParseWantedRange. Satisfy then turns the range
 * into inclusive offsets or a refusal. Anything unreadable, or more than one range, falls back to
 * the whole file.
 */
#include "server/http/byte_range.hpp"

#include <limits>
#include <optional>

#include "text/ascii.hpp"

namespace leafpress {

namespace {

// The value a number too long for 64 bits saturates to. Such a number is always at or past any
// real size.
constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

// One range as written: "a-b", "a-" or "-n".
struct WantedRange {
  std::optional<uint64_t> first;
  std::optional<uint64_t> last;  // for "-n" this is n, the suffix length
};

// Decimal digits only; a value past 64 bits saturates at kUnbounded.
std::optional<uint64_t> ParseNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // The value stays at kUnbounded once it is reached, because kUnbounded is larger than
    // (kUnbounded - digit) / 10 for every digit.
    value = value > (kUnbounded - digit) / 10 ? kUnbounded : value * 10 + digit;
  }
  return value;
}

std::optional<WantedRange> ParseWantedRange(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view before = text.substr(0, dash);
  const std::string_view after = text.substr(dash + 1);
  WantedRange wanted;
  if (!before.empty() && !(wanted.first = ParseNumber(before))) return std::nullopt;
  if (!after.empty() && !(wanted.last = ParseNumber(after))) return std::nullopt;
  // A lone "-" names nothing, and "5-1" runs backwards; both are unreadable, so the whole file is
  // sent.
  if (!wanted.first && !wanted.last) return std::nullopt;
  if (wanted.first && wanted.last && *wanted.first > *wanted.last) return std::nullopt;
  return wanted;
}

RangeChoice Satisfy(const WantedRange& wanted, uint64_t size) {
  constexpr RangeChoice kUnsatisfiable{RangeAnswer::kUnsatisfiable, 0, 0};
  if (!wanted.first) {  // "-n": the last n bytes
    if (*wanted.last == 0) return kUnsatisfiable;
    // Size 1000, "-100": the first byte is 1000 - 100 = 900 and the last is 999. A suffix longer
    // than the file, such as "-5000", starts at 0.
    return {RangeAnswer::kPart, size - std::min(*wanted.last, size), size - 1};
  }
  if (*wanted.first >= size) return kUnsatisfiable;
  // An end past the file is clipped to its last byte. With no end ("900-"), the range runs to the
  // last byte.
  const uint64_t last = wanted.last ? std::min(*wanted.last, size - 1) : size - 1;
  return {RangeAnswer::kPart, *wanted.first, last};
}

}  // namespace

RangeChoice Range_Choose(std::string_view field, uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  // An empty file never gets a range, since size - 1 would wrap. The unit is compared without
  // regard to case.
  if (size == 0 || !AsciiStartsNoCase(field, kUnit)) return {};
  std::string_view set = field.substr(kUnit.size());
  std::optional<WantedRange> only;
  while (!set.empty()) {
    const size_t comma = set.find(',');
    const std::string_view element = AsciiTrimBlanks(set.substr(0, comma));
    set = comma == std::string_view::npos ? std::string_view{} : set.substr(comma + 1);
    if (element.empty()) continue;  // list syntax allows empty elements
    // A second non-empty element means a set of ranges, which is answered as a whole file.
    if (only) return {};            // several ranges: send the whole file
    only = ParseWantedRange(element);
    if (!only) return {};
  }
  if (!only) return {};
  return Satisfy(*only, size);
}

}  // namespace leafpress
