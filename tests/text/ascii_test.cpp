#include "text/ascii.hpp"

#include <gtest/gtest.h>

namespace leafpress {
namespace {

// The examples ascii.hpp gives, as it states them.
TEST(Ascii, HeaderExamplesHold) {
  //   AsciiLower('Q') => 'q'                        AsciiLower('\xC4') => '\xC4'
  EXPECT_EQ(AsciiLower('Q'), 'q');
  EXPECT_EQ(AsciiLower('\xC4'), '\xC4');
  //   AsciiEqualNoCase("LocalHost", "localhost") => true
  EXPECT_TRUE(AsciiEqualNoCase("LocalHost", "localhost"));
  //   AsciiStartsNoCase("</BODY>", "</body") => true
  EXPECT_TRUE(AsciiStartsNoCase("</BODY>", "</body"));
  //   AsciiTrimBlanks(" \tW/\"a\" ") => "W/\"a\""
  EXPECT_EQ(AsciiTrimBlanks(" \tW/\"a\" "), "W/\"a\"");
}

}  // namespace
}  // namespace leafpress
