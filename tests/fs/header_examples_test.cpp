// Runs the "input => output" examples that the headers of the fs layer
// state, each as the header writes it, so an example that stops holding
// fails here. Examples that need a folder run in a scratch one; the
// listing's examples are covered where the listing is tested.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fs/enumerate.hpp"
#include "fs/file_status.hpp"
#include "fs/file_write.hpp"
#include "fs/folder_create.hpp"
#include "fs/path_text.hpp"
#include "platform/scratch_folder.hpp"
#include "support/counted_pauses.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

struct TextRow {
  std::wstring in;
  std::wstring out;
};

TEST(FsHeaderExamples, PathText) {
  // L""   => false
  EXPECT_FALSE(Path_LastIsSP(L""));
  // L"a/" => true
  EXPECT_TRUE(Path_LastIsSP(L"a/"));

  // (L"", L'\\')       => L""
  EXPECT_EQ(Path_AddLastSP(L"", L'\\'), L"");
  // (L"C:\\dir", L'\\') => L"C:\\dir\\"
  EXPECT_EQ(Path_AddLastSP(L"C:\\dir", L'\\'), L"C:\\dir\\");
  // (L"C:\\dir/", L'\\') => L"C:\\dir/"
  EXPECT_EQ(Path_AddLastSP(L"C:\\dir/", L'\\'), L"C:\\dir/");

  // L"C:\\dir\\\\" => L"C:\\dir\\"    (only one removed)
  EXPECT_EQ(Path_DelLastSP(std::wstring(L"C:\\dir\\\\")), L"C:\\dir\\");
  // L""            => L""
  EXPECT_EQ(Path_DelLastSP(std::wstring()), L"");

  const TextRow normalized[] = {
      // L"C:\\"            => L"C:"
      {L"C:\\", L"C:"},
      // L"C:/dir/sub/"     => L"C:\\dir\\sub"
      {L"C:/dir/sub/", L"C:\\dir\\sub"},
      // L"C:\\a\\\\b"      => L"C:\\a\\b"
      {L"C:\\a\\\\b", L"C:\\a\\b"},
      // L"C:\\\\a"         => L"C:\\\\a"      (doubled after the first: kept)
      {L"C:\\\\a", L"C:\\\\a"},
      // L"//srv/share"     => L"\\\\srv\\share"
      {L"//srv/share", L"\\\\srv\\share"},
      // L"\\\\"            => L""
      {L"\\\\", L""},
      // L"a\\.\\..\\b"     => L"a\\.\\..\\b"  (dot components stay)
      {L"a\\.\\..\\b", L"a\\.\\..\\b"},
      // L"C:\\'x\\\\y'\\\\z" => L"C:\\'x\\\\y'\\z"
      {L"C:\\'x\\\\y'\\\\z", L"C:\\'x\\\\y'\\z"},
  };
  for (const auto& row : normalized) {
    SCOPED_TRACE(utf8::Encode(row.in));
    EXPECT_EQ(Path_Normalize(row.in, L'\\'), row.out);
  }

  const TextRow names[] = {
      // L"C:\\"     => L""
      {L"C:\\", L""},
      // L"a\\b/c.d" => L"b/c.d"
      {L"a\\b/c.d", L"b/c.d"},
  };
  for (const auto& row : names) EXPECT_EQ(Path_GetName(row.in), row.out) << utf8::Encode(row.in);
  const TextRow titles[] = {
      // L".x"    => L""
      {L".x", L""},
      // L"a."    => L"a"
      {L"a.", L"a"},
      // L"x?y.z" => L""
      {L"x?y.z", L""},
  };
  for (const auto& row : titles) EXPECT_EQ(Path_GetTitle(row.in), row.out) << utf8::Encode(row.in);
  const TextRow extensions[] = {
      // L"a.b.c" => L"c"
      {L"a.b.c", L"c"},
      // L".x"    => L"x"
      {L".x", L"x"},
      // L"a."    => L""
      {L"a.", L""},
  };
  for (const auto& row : extensions) EXPECT_EQ(Path_GetExt(row.in), row.out) << utf8::Encode(row.in);
  // Path_GetExt with A-Z made a-z.   L"file.TXT" => L"txt"
  EXPECT_EQ(Path_GetExtLow(std::wstring(L"file.TXT")), L"txt");
  const TextRow folders[] = {
      // L""               => L"\\"
      {L"", L"\\"},
      // L"abc"            => L"\\"
      {L"abc", L"\\"},
      // L"\\x"            => L""
      {L"\\x", L""},
      // L"C:\\dir\\f.txt" => L"C:\\dir"
      {L"C:\\dir\\f.txt", L"C:\\dir"},
  };
  for (const auto& row : folders) EXPECT_EQ(Path_GetDir(row.in), row.out) << utf8::Encode(row.in);
}

TEST(FsHeaderExamples, NameMatching) {
  struct Row { std::wstring name, pattern; bool matches; };
  const Row rows[] = {
      // (L"x", L"*.*")               => false     (L".x", L"*.*") => true
      {L"x", L"*.*", false},  {L".x", L"*.*", true},
      // (L"ba", L"a*")               => false     (L"ab", L"a*b*") => true
      {L"ba", L"a*", false},  {L"ab", L"a*b*", true},
      // (L"report.txt.bak", L"report*.txt") => false
      {L"report.txt.bak", L"report*.txt", false},
      // (L"abcabc", L"abc")          => true
      {L"abcabc", L"abc", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.name + L" / " + row.pattern));
    EXPECT_EQ(ExtractFiles_match(row.name, row.pattern), row.matches);
  }
}

TEST(FsHeaderExamples, FileStatus) {
  // F_Stat(L"missing") => IsError() true, GetSize() 0, IsDirectory() false
  const F_Stat missing_status(L"missing");
  EXPECT_TRUE(missing_status.IsError());
  EXPECT_EQ(missing_status.GetSize(), 0u);
  EXPECT_FALSE(missing_status.IsDirectory());

  // F_Attribute(L"missing")  => IsError() true, GetFileName() L"", word 0xFFFFFFFF
  const F_Attribute missing(L"missing");
  EXPECT_TRUE(missing.IsError());
  EXPECT_EQ(missing.GetFileName(), L"");
  EXPECT_EQ(missing.GetAttribute(), 0xFFFFFFFFu);

  scratch::ScratchFolder folder;
  folder.MakeFolder("dir");
  // L"C:/dir/" looks up and stores L"C:\\dir": here below the scratch folder.
  const F_Attribute dir(folder.Text() + L"/dir/");
  std::wstring stored = folder.Text() + L"\\dir";
  for (wchar_t& c : stored) c = c == L'/' ? L'\\' : c;
  EXPECT_FALSE(dir.IsError());
  EXPECT_EQ(dir.GetFileName(), stored);

#ifndef _WIN32
  // L"/tmp/"       => true
  EXPECT_TRUE(Folder_IsExist(L"/tmp/"));
  // L"/etc/passwd" => false
  EXPECT_FALSE(Folder_IsExist(L"/etc/passwd"));
#endif

  const std::wstring empty = utf8::Decode(folder.Write("empty", ""));
  // empty file: needSize false => true, needSize true => false
  EXPECT_TRUE(File_IsExist(empty.c_str(), false));
  EXPECT_FALSE(File_IsExist(empty.c_str(), true));
}

TEST(FsHeaderExamples, FileWrite) {
  fixtures::CountedPauses pauses;
  // (L"", ...)           => nullptr at once, no attempt
  EXPECT_EQ(Open_File(L"", L"wb", 10), nullptr);
  EXPECT_TRUE(pauses.Take().empty()) << "no attempt";
}

TEST(FsHeaderExamples, FolderCreate) {
  // L""                  => true, nothing made
  EXPECT_TRUE(Folder_Create(L""));
  scratch::ScratchFolder folder;
  // L"/tmp/x/y/"         => makes \tmp\x, then \tmp\x\y
  EXPECT_TRUE(Folder_Create(folder.Text("x/y/")));
  EXPECT_TRUE(Folder_IsExist(folder.Text("x/y").c_str()));
}

}  // namespace
}  // namespace leafpress
