#pragma once
// The Range request field of a file response ("bytes=0-99").

#include <cstdint>
#include <string_view>

namespace leafpress {

enum class RangeAnswer {
  kWhole,          // no usable range: 200 with the whole file
  kPart,           // one satisfiable range: 206
  kUnsatisfiable,  // 416 with "Content-Range: bytes */size"
};

struct RangeChoice {
  RangeAnswer answer = RangeAnswer::kWhole;
  uint64_t first = 0;  // first byte sent, for kPart
  uint64_t last = 0;   // last byte sent, inclusive, for kPart
};

// What to send for a Range field value and a file of `size` bytes.
// A field we cannot read is ignored (the whole file), as HTTP asks; so is a
// set of several ranges (the whole file is one correct answer to it) and
// any range of an empty file. Numbers too large for 64 bits count as
// infinitely large, so they can never wrap to a small offset.
//   size 1000: "bytes=0-99"    => 206 0..99
//              "bytes=900-"    => 206 900..999
//              "bytes=-100"    => 206 900..999
//              "bytes=-5000"   => 206 0..999
//              "bytes=0-5000"  => 206 0..999
//              "bytes=1000-"   => unsatisfiable
//              "bytes=-0"      => unsatisfiable
//              "bytes=99999999999999999999-"   => unsatisfiable
//              "bytes=0-99999999999999999999"  => 206 0..999
//              "bytes=5-1", "bytes=x", "items=0-1", "bytes=0-1,5-6" => whole
RangeChoice Range_Choose(std::string_view field, uint64_t size);

}  // namespace leafpress
