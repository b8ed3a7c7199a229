/*
 * Tests the pure text functions on paths, with no file system involved: Path_Normalize, the
 * name/title/extension/folder split, and the final-separator helpers. Normalize writes every
 * separator of either kind as the chosen character and drops trailing and doubled separators. A
 * doubled separator right after the first piece stays, and a leading pair is kept as a network
 * prefix. Dot components stay. The getters take either a std::wstring, read to its full length, or
 * a pointer, read up to the first null.
 */
#include "fs/path_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace leafpress {
namespace {

using namespace std::string_literals;

TEST(PathText, Normalize) {
  struct Row { std::wstring path; std::wstring tidy; };
  const Row rows[] = {
      {L"", L""},
      {L"C:\\", L"C:"},
      {L"C:\\dir\\", L"C:\\dir"},
      {L"C:\\dir\\\\\\", L"C:\\dir"},
      {L"C:/dir/sub/", L"C:\\dir\\sub"},
      {L"C:\\a\\\\b", L"C:\\a\\b"},
      {L"C:\\\\a", L"C:\\\\a"},
      {L"\\\\srv\\share\\", L"\\\\srv\\share"},
      {L"//srv/share", L"\\\\srv\\share"},
      {L"\\\\", L""},
      {L"\\a", L"\\a"},
      {L"a\\.\\..\\b", L"a\\.\\..\\b"},
      {L"C:\\'x\\\\y'\\\\z", L"C:\\'x\\\\y'\\z"},
      // beyond the table
      {L"abc", L"abc"},
      {L"/", L""},
      {L"a/\\b", L"a\\\\b"},            // the doubled separator after the first piece stays
      {L"a\\b\\\\\\c//d", L"a\\b\\c\\d"},
      {L"\"a/b\"/c", L"\"a/b\"\\c"},          // a slash inside a quoted piece stays,
      {L"C:\\\"a/b\"\\c", L"C:\\\"a\\b\"\\c"},  // but only where the slash split sees the mark
      {L"a\\b\0\\c"s, L"a\\b"},         // read up to the first null
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Path_Normalize(row.path, L'\\'), row.tidy);
  }
}

// The separator argument also sets the characters of the network prefix.
TEST(PathText, NormalizeWritesTheGivenSeparator) {
  EXPECT_EQ(Path_Normalize(L"C:\\dir\\\\sub\\", L'/'), L"C:/dir/sub");
  EXPECT_EQ(Path_Normalize(L"\\\\srv\\share", L'/'), L"//srv/share");
}

TEST(PathText, NormalizeIsStable) {
  for (const std::wstring path : {L"C:\\dir\\", L"//srv/share/", L"C:\\a\\\\b\\\\\\c", L"x/y/z/"}) {
    SCOPED_TRACE(path);
    // Running Normalize on its own output changes nothing, so a path may be normalized twice. For
    // example, C:\a\\b\\\c becomes C:\a\b\c both times.
    const std::wstring once = Path_Normalize(path, L'\\');
    EXPECT_EQ(Path_Normalize(once, L'\\'), once);
  }
}

TEST(PathText, Components) {
  struct Row {
    std::wstring path;
    std::wstring name;
    std::wstring title;
    std::wstring ext;
    std::wstring ext_low;
    std::wstring dir;
  };
  // The folder column gives "\" when the path has no separator at all, but "" when the only
  // separator is the first character, so the two results differ. A name containing '?' yields an
  // empty title and extension.
  const Row rows[] = {
      {L"", L"", L"", L"", L"", L"\\"},
      {L"C:\\", L"", L"", L"", L"", L"C:"},
      {L"C:", L"C:", L"C:", L"", L"", L"\\"},
      {L"a\\", L"", L"", L"", L"", L"a"},
      {L"a.b.c", L"a.b.c", L"a.b", L"c", L"c", L"\\"},
      {L".x", L".x", L"", L"x", L"x", L"\\"},
      {L"a.", L"a.", L"a", L"", L"", L"\\"},
      {L"abc", L"abc", L"abc", L"", L"", L"\\"},
      {L"C:\\dir\\file.TXT", L"file.TXT", L"file", L"TXT", L"txt", L"C:\\dir"},
      {L"d/e.f", L"e.f", L"e", L"f", L"f", L"d"},
      {L"a\\b/c.d", L"b/c.d", L"b/c", L"d", L"d", L"a"},
      {L"x?y.z", L"x?y.z", L"", L"", L"", L"\\"},
      {L"dir\\ ", L" ", L"", L"", L"", L"dir"},
      {L"\\\\srv\\share\\f.htm", L"f.htm", L"f", L"htm", L"htm", L"\\\\srv\\share"},
      {L"\\x", L"x", L"x", L"", L"", L""},
      // beyond the table
      {L"/", L"", L"", L"", L"", L""},
      {L"a/b/", L"", L"", L"", L"", L"a/b"},
      {L"dir\\  ", L"  ", L"  ", L"", L"", L"dir"},       // two spaces are no special name
      {L"a.b\\c", L"c", L"c", L"", L"", L"a.b"},          // a dot in the folder is no extension
      {L"f.\u00c4Z", L"f.\u00c4Z", L"f", L"\u00c4Z", L"\u00c4z", L"\\"},
      {L"d\\f.htm\0.txt"s, L"f.htm\0.txt"s, L"f.htm\0"s, L"txt", L"txt", L"d"},  // wstring form: full length
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Path_GetName(row.path), row.name);
    EXPECT_EQ(Path_GetTitle(row.path), row.title);
    EXPECT_EQ(Path_GetExt(row.path), row.ext);
    EXPECT_EQ(Path_GetExtLow(row.path), row.ext_low);
    EXPECT_EQ(Path_GetDir(row.path), row.dir);
  }
}

TEST(PathText, PointerFormsReadUpToTheNull) {
  const wchar_t* const path = L"C:\\dir\\file.TXT";
  EXPECT_EQ(Path_GetName(path), L"file.TXT");
  EXPECT_EQ(Path_GetTitle(path), L"file");
  EXPECT_EQ(Path_GetExt(path), L"TXT");
  EXPECT_EQ(Path_GetExtLow(path), L"txt");
  EXPECT_EQ(Path_GetDir(path), L"C:\\dir");
  EXPECT_EQ(Path_DelLastSP(L"C:\\dir\\"), L"C:\\dir");

  // The array holds a second path after the null; the pointer forms ignore it, giving b.c and a.
  const wchar_t cut[] = L"a\\b.c\0\\d.e";
  EXPECT_EQ(Path_GetName(cut), L"b.c");
  EXPECT_EQ(Path_GetDir(cut), L"a");
}

TEST(PathText, FinalSeparator) {
  struct Row { std::wstring path; bool last_is_sp; std::wstring added; std::wstring deleted; };
  const Row rows[] = {
      {L"", false, L"", L""},
      {L"C:\\dir", false, L"C:\\dir\\", L"C:\\dir"},
      {L"C:\\dir/", true, L"C:\\dir/", L"C:\\dir"},
      {L"C:\\dir\\", true, L"C:\\dir\\", L"C:\\dir"},
      {L"C:\\dir\\\\", true, L"C:\\dir\\\\", L"C:\\dir\\"},  // only one removed
      {L"\\", true, L"\\", L""},
      {L"/", true, L"/", L""},
      {L"a", false, L"a\\", L"a"},
  };
  // LastIsSP accepts either slash. AddLastSP leaves empty text alone and adds nothing when any
  // separator already ends the text. DelLastSP removes exactly one final separator.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Path_LastIsSP(row.path), row.last_is_sp);
    EXPECT_EQ(Path_AddLastSP(row.path, L'\\'), row.added);
    EXPECT_EQ(Path_DelLastSP(row.path), row.deleted);
  }
  EXPECT_EQ(Path_AddLastSP(L"a", L'/'), L"a/");
}

}  // namespace
}  // namespace leafpress
