#include "server/answers/console_lines.hpp"

#include <gtest/gtest.h>

#include <string>

#include "text/utf8.hpp"

namespace leafpress {
namespace {

// A folder's name reaches the terminal as targets do: each line stays one
// line, and no escape sequence gets through.
// The header's examples, each run by a row of the tests below:
//   L"/srv/site"       => "/srv/site"
//   L"/srv/a\nb"       => "/srv/a%0Ab"
//   L"/srv/\x1B[2Jx"   => "/srv/%1B[2Jx"
//   L""                => ""
//   "/a%20b?x=1"              => "/a%20b"
//   "http://127.0.0.1:8/d/?x" => "/d/"
//   "HTTP://127.0.0.1:8"      => ""
//   "http://127.0.0.1:8?x"    => ""
//   "/docs/a%20b.htm", folder "/srv" => "/docs/a%20b.htm\n/srv\\docs\\a b.htm\n"
//   "http://127.0.0.1:8", "/srv", "" => "http://127.0.0.1:8\n/srv\\\n"

TEST(ConsoleLines, FolderBytesEscapeControlsAndKeepSeparators) {
  struct Row { std::wstring folder; std::string shown; };
  const Row rows[] = {
      {L"/srv/site", "/srv/site"},
      {L"/srv/a\nb", "/srv/a%0Ab"},
      {L"/srv/\x1B[2Jx", "/srv/%1B[2Jx"},
      {L"/srv/a\rb\x7F", "/srv/a%0Db%7F"},
      {L"C:\\site", "C:\\site"},
      {L"/srv/caf\u00e9 b+c%", "/srv/caf\xC3\xA9 b+c%"},
      {L"/\xDCFF", "/\xFF"},  // a byte that is no UTF-8: restored
      {L"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(Console_FolderBytes(row.folder), row.shown);
  }
}

TEST(ConsoleLines, TargetPathPartOfEitherForm) {
  struct Row { std::string target; std::string path; };
  const Row rows[] = {
      {"/a%20b?x=1", "/a%20b"},
      {"/", "/"},
      {"http://127.0.0.1:8/d/?x", "/d/"},
      {"HTTP://127.0.0.1:8", ""},
      {"http://127.0.0.1:8?x", ""},
      {"http://127.0.0.1:8#f", ""},
      {"*", "*"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(Console_TargetPathPart(row.target), row.path);
  }
}

TEST(ConsoleLines, TargetThenFolderAndPath) {
  struct Row { std::string target, decoded, lines; };
  const Row rows[] = {
      {"/docs/a%20b.htm", "/docs/a b.htm", "/docs/a%20b.htm\n/srv\\docs\\a b.htm\n"},
      {"/", "/", "/\n/srv\\\n"},
      // An empty path is "/", as the request is answered.
      {"http://127.0.0.1:8", "", "http://127.0.0.1:8\n/srv\\\n"},
      {std::string("/a\0b", 4), std::string("/a\0b", 4), "/a\n/srv\\a%00b\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines);
    EXPECT_EQ(Console_Lines("/srv", row.target, row.decoded), row.lines);
  }
}

}  // namespace
}  // namespace leafpress
