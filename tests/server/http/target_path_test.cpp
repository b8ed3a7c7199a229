/*
 * Checks the path from a request target to a file below the served folder. Target_PathPart drops
 * the query and fragment, and Target_DecodePath percent-decodes into a wide string. Target_Resolve
 * splits on either slash and folds dot segments into components, flagging NUL or a climb above the
 * root. Target_MappedPath, Target_RelativePath, Target_FolderLocation and Target_ConsoleBytes
 * render the result. Map chains the first three steps and folds each fault into a marker.
 */
#include "server/http/target_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.hpp"

namespace leafpress {
namespace {

// One adapter: target => the mapped path below L"F", or the fault.
std::wstring Map(const std::string& target) {
  // Decoding comes before resolving, so escaped dots, slashes and backslashes are seen as real
  // ones. That order is what gets the escaped traversal rows below refused.
  const TargetPath path = Target_Resolve(Target_DecodePath(Target_PathPart(target)));
  // Faults are checked first, so a refused target never reaches Target_MappedPath.
  switch (path.fault) {
    case TargetFault::kNul: return L"<400 NUL>";
    case TargetFault::kAboveRoot: return L"<404 above root>";
    case TargetFault::kNone: break;
  }
  return Target_MappedPath(L"F", path);
}

TEST(TargetPath, PathPartDropsQueryAndFragment) {
  struct Row { const char* target; const char* path; };
  // The first ? or # ends the path, whichever comes first. An escaped %3F is still text at this
  // stage.
  const Row rows[] = {
      {"/", "/"},         {"/a.htm?x=1", "/a.htm"}, {"/a#b?c", "/a"},
      {"/?", "/"},        {"/a%3Fb", "/a%3Fb"},     {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(Target_PathPart(row.target), row.path);
  }
}

TEST(TargetPath, PercentDecode) {
  struct Row { const char* text; std::string bytes; };
  // Only a % followed by two hex digits in either case is decoded. A + stays +, and a lone or
  // short % stays as written. In %%41 the first % is kept and the second decodes. %00 yields a
  // real NUL byte.
  const Row rows[] = {
      {"a%20b", "a b"},  {"a+b", "a+b"},          {"%2B", "+"},      {"%zz", "%zz"},
      {"%4", "%4"},      {"%", "%"},              {"%%41", "%A"},    {"%c3%A9", "\xC3\xA9"},
      {"%00", std::string(1, '\0')},              {"100%", "100%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Target_PercentDecode(row.text), row.bytes);
  }
}

TEST(TargetPath, MapsBelowTheFolder) {
  struct Row { const char* target; std::wstring mapped; };
  const Row rows[] = {
      {"/", L"F\\"},
      {"/docs/a%20b.htm", L"F\\docs\\a b.htm"},
      {"/a+b.htm", L"F\\a+b.htm"},
      {"/a%2Bb.htm", L"F\\a+b.htm"},
      {"/a.htm?x=1", L"F\\a.htm"},
      {"/docs/", L"F\\docs\\"},
      {"/docs", L"F\\docs"},
      {"/docs/.", L"F\\docs\\"},
      {"/docs/sub/..", L"F\\docs\\"},
      {"/a/./b/../c", L"F\\a\\c"},
      {"//a///b", L"F\\a\\b"},
      {"/a..b.htm", L"F\\a..b.htm"},
      {"/..a/b..", L"F\\..a\\b.."},
      {"/...", L"F\\..."},
      {"/a%2fb", L"F\\a\\b"},
      {"/a%5cb", L"F\\a\\b"},
      {"/a\\b", L"F\\a\\b"},
      {"/caf%C3%A9.htm", L"F\\caf\u00e9.htm"},
      {"/%FF.htm", L"F\\\xDCFF.htm"},
      {"/%C0%AE%C0%AE/x", L"F\\\xDCC0\xDCAE\xDCC0\xDCAE\\x"},
      {"/a%23b.htm", L"F\\a#b.htm"},
      {"/a%3Fb.htm", L"F\\a?b.htm"},
  };
  // A byte that is not valid UTF-8 becomes one code unit, 0xDC00 plus the byte. So %FF gives
  // 0xDCFF, and the %C0%AE pairs give four such units rather than dots.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(Map(row.target), row.mapped);
  }
}

// Every way of climbing out is refused, however it is spelled.
TEST(TargetPath, TraversalIsRefused) {
  struct Row { const char* target; const char* why; };
  // Each row decodes to .. segments that step above the first component. They are written plain,
  // escaped, half escaped, or separated by backslashes or escaped slashes.
  const Row rows[] = {
      {"/..", "plain"},
      {"/../", "with slash"},
      {"/../etc/passwd", "to a system file"},
      {"/a/../..", "one level too many"},
      {"/a/b/../../../x", "several levels"},
      {"/%2e%2e/x", "escaped dots"},
      {"/%2E%2E/x", "escaped dots, upper case"},
      {"/.%2e/x", "half escaped"},
      {"/a/%2e%2e%2f%2e%2e%2fx", "escaped dots and slashes"},
      {"/%2e%2e%5cx", "escaped backslash"},
      {"/..\\x", "backslash"},
      {"/a\\..\\..\\x", "backslashes"},
      {"/../../../../../../../../../../../../etc/passwd", "many levels"},
      {"/..%2F..%2F..%2Fetc%2Fpasswd", "escaped separators"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(Map(row.target), L"<404 above root>") << row.target;
  }
}

TEST(TargetPath, NulIsRefused) {
  // A NUL decoded anywhere gives the NUL fault, whatever else the path holds.
  for (const char* target : {"/a%00.htm", "/%00", "/a.htm%00.txt", "/..%00/x"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Map(target), L"<400 NUL>");
  }
}

TEST(TargetPath, FolderFlagFollowsTheLastSegment) {
  struct Row { const wchar_t* decoded; bool ends_in_separator; };
  // The flag is true when the path ends in a slash or backslash, or when its last segment is . or
  // .., since both name a folder.
  const Row rows[] = {{L"/", true},     {L"/a", false},   {L"/a/", true},
                      {L"/a/.", true},  {L"/a/b/..", true}, {L"/a\\", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.decoded));
    EXPECT_EQ(Target_Resolve(row.decoded).ends_in_separator, row.ends_in_separator);
  }
}

TEST(TargetPath, RelativePathIsBelowTheServedFolder) {
  struct Row { const wchar_t* decoded; const wchar_t* relative; };
  // Components are joined with forward slashes, a trailing slash is kept for a folder, and the
  // result is . when nothing is left, as for /x/...
  const Row rows[] = {
      {L"/", L"."},
      {L"/a.htm", L"a.htm"},
      {L"/docs/a b.htm", L"docs/a b.htm"},
      {L"/docs/", L"docs/"},
      {L"/a.htm/", L"a.htm/"},
      {L"/a\\b/./c/../d", L"a/b/d"},
      {L"/x/..", L"."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.decoded));
    EXPECT_EQ(Target_RelativePath(Target_Resolve(row.decoded)), row.relative);
  }
}

TEST(TargetPath, ConsoleFormKeepsTheSystemsForm) {
  struct Row { std::string decoded; std::string shown; };
  // Slashes become backslashes, and control bytes, DEL and NUL are written as %XX. Dot segments
  // are left unresolved, and other bytes pass through unchanged.
  const Row rows[] = {
      {"/", "\\"},
      {"/docs/a b.htm", "\\docs\\a b.htm"},
      {"/a/../b", "\\a\\..\\b"},
      {"/a\nb", "\\a%0Ab"},
      {std::string("/a\0b", 4), "\\a%00b"},
      {"/a\x7F\x1F", "\\a%7F%1F"},
      {"/caf\xC3\xA9/\xFF", "\\caf\xC3\xA9\\\xFF"},  // bytes that are no UTF-8 stay as they are
      {"/a\\b", "\\a\\b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(Target_ConsoleBytes(row.decoded), row.shown);
  }
}

// A folder's location is its resolved path, encoded, whatever the target's
// spelling: one leading "/", no backslash, no second leading slash.
TEST(TargetPath, FolderLocation) {
  struct Row { std::string origin; std::string location; };
  // The location is rebuilt from the resolved components, each percent-encoded, with one leading
  // and one trailing slash. The query is kept with blanks, backslashes, DEL and non-ASCII bytes
  // escaped, and the fragment is dropped. Because dot segments are folded first, targets starting
  // with // or a backslash still yield /sub/. Characters such as + ; = @ : stay bare, while %, #
  // and ? in a name are escaped again.
  const Row rows[] = {
      {"/docs", "/docs/"},
      {"/docs?x=1&y=/a", "/docs/?x=1&y=/a"},
      {"/docs#frag", "/docs/"},
      {"/docs?q#frag", "/docs/?q"},
      {"/a%20b", "/a%20b/"},
      {"/caf%C3%A9", "/caf%C3%A9/"},
      {"/%FF", "/%FF/"},  // no UTF-8: the byte comes back as it was
      {"/a%25b%23c%3Fd", "/a%25b%23c%3Fd/"},
      {"/a+b;c=d@e:f", "/a+b;c=d@e:f/"},
      {"//evil.example/%2e%2e/sub", "/sub/"},
      {"/\\evil.example/%2e%2e%2fsub", "/sub/"},
      {"/%2fevil.example/%2e%2e/sub", "/sub/"},
      {"/%5cevil.example/..%5csub", "/sub/"},
      {"/\\\\evil.example/../sub", "/sub/"},
      {"/docs?\\\\evil.example", "/docs/?%5C%5Cevil.example"},
      {"/docs?a b\x7F\xC3\xA9", "/docs/?a%20b%7F%C3%A9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.origin);
    const TargetPath path = Target_Resolve(Target_DecodePath(Target_PathPart(row.origin)));
    EXPECT_EQ(Target_FolderLocation(path, row.origin), row.location);
  }
}

// The examples target_path.hpp gives, as it states them.
TEST(TargetPath, HeaderExamplesHold) {
  // "/a.htm?x=1" => "/a.htm"      "/a#b?c" => "/a"      "/" => "/"
  EXPECT_EQ(Target_PathPart("/a.htm?x=1"), "/a.htm");
  EXPECT_EQ(Target_PathPart("/a#b?c"), "/a");
  EXPECT_EQ(Target_PathPart("/"), "/");

  // "a%20b+c" => "a b+c"   "%zz%4" => "%zz%4"   "%C3%A9" => "\xC3\xA9"
  EXPECT_EQ(Target_PercentDecode("a%20b+c"), "a b+c");
  EXPECT_EQ(Target_PercentDecode("%zz%4"), "%zz%4");
  EXPECT_EQ(Target_PercentDecode("%C3%A9"), "\xC3\xA9");

  // "/a%20b" => L"/a b"    "/%FF" => L"/\xDCFF"    "/%00" => L"/\0" (NUL kept)
  EXPECT_EQ(Target_DecodePath("/a%20b"), L"/a b");
  EXPECT_EQ(Target_DecodePath("/%FF"), L"/\xDCFF");
  EXPECT_EQ(Target_DecodePath("/%00"), std::wstring(L"/\0", 2));

  // Each row resolves a decoded path. Components and the folder flag are compared only when no
  // fault is expected.
  struct Resolved { std::wstring decoded; std::vector<std::wstring> components; bool folder; TargetFault fault; };
  const Resolved resolved[] = {
      // L"/"            => {}, ends in separator
      {L"/", {}, true, TargetFault::kNone},
      // L"/docs/a.htm"  => {docs, a.htm}
      {L"/docs/a.htm", {L"docs", L"a.htm"}, false, TargetFault::kNone},
      // L"/a/./b/../c/" => {a, c}, ends in separator
      {L"/a/./b/../c/", {L"a", L"c"}, true, TargetFault::kNone},
      // L"/a..b.htm"    => {a..b.htm}     (a name, not a dot segment)
      {L"/a..b.htm", {L"a..b.htm"}, false, TargetFault::kNone},
      // L"/a\\b"        => {a, b}
      {L"/a\\b", {L"a", L"b"}, false, TargetFault::kNone},
      // L"/.."          => fault kAboveRoot
      {L"/..", {}, false, TargetFault::kAboveRoot},
      // L"/a/../../b"   => fault kAboveRoot
      {L"/a/../../b", {}, false, TargetFault::kAboveRoot},
      // L"/a\0b"        => fault kNul
      {std::wstring(L"/a\0b", 4), {}, false, TargetFault::kNul},
  };
  for (const Resolved& row : resolved) {
    SCOPED_TRACE(utf8::Encode(row.decoded));
    const TargetPath path = Target_Resolve(row.decoded);
    EXPECT_EQ(path.fault, row.fault);
    if (row.fault != TargetFault::kNone) continue;
    EXPECT_EQ(path.components, row.components);
    EXPECT_EQ(path.ends_in_separator, row.folder);
  }

  // These paths are built directly rather than resolved, so each renderer is checked on an input
  // it alone decides.
  TargetPath docs_folder{{L"docs"}, true, TargetFault::kNone};
  TargetPath root{{}, true, TargetFault::kNone};
  TargetPath docs_file{{L"docs", L"a.htm"}, false, TargetFault::kNone};
  // L"/srv/site", {docs}, ends in separator => L"/srv/site\\docs\\"
  EXPECT_EQ(Target_MappedPath(L"/srv/site", docs_folder), L"/srv/site\\docs\\");
  // L"/srv/site", {}, ends in separator     => L"/srv/site\\"
  EXPECT_EQ(Target_MappedPath(L"/srv/site", root), L"/srv/site\\");
  // {docs, a.htm}                    => L"docs/a.htm"
  EXPECT_EQ(Target_RelativePath(docs_file), L"docs/a.htm");
  // {docs}, ends in separator        => L"docs/"
  EXPECT_EQ(Target_RelativePath(docs_folder), L"docs/");
  // {}, ends in separator            => L"."
  EXPECT_EQ(Target_RelativePath(root), L".");

  // {docs}, "/docs?x=1"                   => "/docs/?x=1"
  EXPECT_EQ(Target_FolderLocation({{L"docs"}, false, TargetFault::kNone}, "/docs?x=1"), "/docs/?x=1");
  // {a b}, "/a%20b"                       => "/a%20b/"
  EXPECT_EQ(Target_FolderLocation({{L"a b"}, false, TargetFault::kNone}, "/a%20b"), "/a%20b/");
  // {sub}, "//evil.example/%2e%2e/sub"    => "/sub/"
  EXPECT_EQ(Target_FolderLocation({{L"sub"}, false, TargetFault::kNone}, "//evil.example/%2e%2e/sub"),
            "/sub/");

  // "/docs/a b.htm" => "\\docs\\a b.htm"
  EXPECT_EQ(Target_ConsoleBytes("/docs/a b.htm"), "\\docs\\a b.htm");
  // "/a\nb"         => "\\a%0Ab"
  EXPECT_EQ(Target_ConsoleBytes("/a\nb"), "\\a%0Ab");
  // "/a/../b"       => "\\a\\..\\b"
  EXPECT_EQ(Target_ConsoleBytes("/a/../b"), "\\a\\..\\b");
}

TEST(TargetPath, IsInsideTakesWholeComponents) {
  struct Case {
    const wchar_t* resolved;
    const wchar_t* root;
    bool inside;
  };
  // Containment is by whole components. A root that is a prefix of a longer name does not hold it,
  // an equal path is inside, the root / holds everything, and an empty root holds nothing.
  const Case cases[] = {
      // L"/srv/site/a.htm", L"/srv/site" => true
      {L"/srv/site/a.htm", L"/srv/site", true},
      // L"/srv/site",       L"/srv/site" => true
      {L"/srv/site", L"/srv/site", true},
      // L"/srv/sites/a",    L"/srv/site" => false
      {L"/srv/sites/a", L"/srv/site", false},
      // L"/etc/passwd",     L"/"         => true   (the root holds everything)
      {L"/etc/passwd", L"/", true},
      // anything,           L""          => false
      {L"/srv/site", L"", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::wstring(row.resolved) + L" in " + row.root);
    EXPECT_EQ(Target_IsInside(row.resolved, row.root), row.inside);
  }
}

}  // namespace
}  // namespace leafpress
