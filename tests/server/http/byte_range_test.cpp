/*
 * Checks Range_Choose. It turns one Range field and a file size into one of three answers: a
 * single inclusive byte span sent as 206, the whole file, or 416. A local adapter folds each
 * answer into a short string, so each row is one comparison. The tables cover plain spans,
 * suffixes, clipping at the end of the file, numbers too large for 64 bits, fields that are
 * ignored, and the empty file.
 */
#include "server/http/byte_range.hpp"

#include <gtest/gtest.h>

#include <string>

namespace leafpress {
namespace {

// One adapter, so each case is one comparison: "206 0-99", "whole", "416".
std::string Choose(const std::string& field, uint64_t size) {
  const RangeChoice choice = Range_Choose(field, size);
  switch (choice.answer) {
    case RangeAnswer::kWhole: return "whole";
    case RangeAnswer::kUnsatisfiable: return "416";
    case RangeAnswer::kPart: break;
  }
  // Only kPart reaches here. first and last are both inclusive offsets, so "bytes=0-99" prints as
  // 206 0-99, which is a hundred bytes.
  return "206 " + std::to_string(choice.first) + "-" + std::to_string(choice.last);
}

TEST(ByteRange, ChoosesOneRange) {
  struct Row { const char* field; uint64_t size; const char* answer; };
  // A last offset past the end is clipped to size-1, so 0-5000 on 1000 bytes gives 0-999. A suffix
  // longer than the file gives the whole span. A first offset at or past the size, or a
  // zero-length suffix, gives 416. The unit name matches without regard to case, and blanks around
  // the span and one trailing comma are tolerated.
  const Row rows[] = {
      // size 1000: "bytes=0-99"    => 206 0..99
      {"bytes=0-99", 1000, "206 0-99"},
      {"bytes=0-0", 1000, "206 0-0"},
      {"bytes=999-999", 1000, "206 999-999"},
      // "bytes=900-"    => 206 900..999
      {"bytes=900-", 1000, "206 900-999"},
      // "bytes=-100"    => 206 900..999
      {"bytes=-100", 1000, "206 900-999"},
      {"bytes=-1", 1000, "206 999-999"},
      // "bytes=-5000"   => 206 0..999
      {"bytes=-5000", 1000, "206 0-999"},
      // "bytes=0-5000"  => 206 0..999
      {"bytes=0-5000", 1000, "206 0-999"},
      {"bytes=500-1000", 1000, "206 500-999"},
      {"BYTES=1-2", 1000, "206 1-2"},
      {"bytes= 1-2 ", 1000, "206 1-2"},
      {"bytes=1-2,", 1000, "206 1-2"},
      // "bytes=1000-"   => unsatisfiable
      {"bytes=1000-", 1000, "416"},
      {"bytes=1000-2000", 1000, "416"},
      // "bytes=-0"      => unsatisfiable
      {"bytes=-0", 1000, "416"},
      {"bytes=0-", 1, "206 0-0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    EXPECT_EQ(Choose(row.field, row.size), row.answer);
  }
}

TEST(ByteRange, NumbersPast64BitsNeverWrap) {
  struct Row { const char* field; const char* answer; };
  // Digits beyond UINT64_MAX must saturate, not wrap. A too-large first offset is still past the
  // end and gives 416, and a too-large last offset or suffix is clipped to 0-999, so no row can
  // land on a small wrapped value.
  const Row rows[] = {
      {"bytes=18446744073709551615-", "416"},
      {"bytes=18446744073709551616-", "416"},
      {"bytes=99999999999999999999999999-", "416"},
      {"bytes=0-18446744073709551616", "206 0-999"},
      {"bytes=0-99999999999999999999999999", "206 0-999"},
      {"bytes=-18446744073709551616", "206 0-999"},
      {"bytes=-99999999999999999999999999", "206 0-999"},
      {"bytes=18446744073709551617-18446744073709551616", "416"},
      // "bytes=99999999999999999999-"   => unsatisfiable
      {"bytes=99999999999999999999-", "416"},
      // "bytes=0-99999999999999999999"  => 206 0..999
      {"bytes=0-99999999999999999999", "206 0-999"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    EXPECT_EQ(Choose(row.field, 1000), row.answer);
  }
}

TEST(ByteRange, IgnoresWhatItCannotUse) {
  struct Row { const char* field; const char* why; };
  // In every row here the answer falls back to the whole file rather than 416: malformed spans,
  // signs, another unit, a missing equals sign, and any field naming more than one range.
  const Row rows[] = {
      {"", "empty"},
      {"bytes=", "no range"},
      // "bytes=5-1", "bytes=x", "items=0-1", "bytes=0-1,5-6" => whole
      {"bytes=5-1", "last before first"},
      {"bytes=x", "not a range"},
      {"bytes=x-1", "not a number"},
      {"bytes=1-x", "not a number"},
      {"bytes=+1-2", "sign"},
      {"bytes=1", "no dash"},
      {"bytes=-", "neither number"},
      {"bytes=1--2", "two dashes"},
      {"items=0-1", "other unit"},
      {"bytes 0-1", "no equals sign"},
      {"bytes=0-1,5-6", "several ranges: the whole file"},
      {"bytes=0-1,0-1", "several ranges: the whole file"},
      {"bytes=0-1,x", "several, one bad"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(Choose(row.field, 1000), "whole");
  }
}

TEST(ByteRange, EmptyFileIsAlwaysSentWhole) {
  // With size 0 no span exists, yet every field here, even ones that give 416 or a part on a
  // larger file, yields the whole empty file.
  for (const char* field : {"bytes=0-", "bytes=-5", "bytes=0-0", "bytes=-0"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(Choose(field, 0), "whole");
  }
}

}  // namespace
}  // namespace leafpress
