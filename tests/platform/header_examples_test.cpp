// Runs the "input => output" examples that the headers of the platform
// layer state, each as the header writes it, so an example that stops
// holding fails here. Examples of one backend run only where it is built.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_send.hpp"
#include "platform/name_order.hpp"
#include "platform/pe_version.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"
#include "platform/shell.hpp"
#include "support/pe_fixture.hpp"

#ifdef _WIN32
#include "platform/native_path_windows.hpp"
#else
#include "platform/native_path_linux.hpp"
#endif

namespace leafpress::platform {
namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(HeaderExamples, NameOrder) {
  // L"a_z\u00e9" => L"A_Z\u00e9"
  EXPECT_EQ(Name_Folded(L"a_z\u00e9"), L"A_Z\u00e9");
  struct Row { std::wstring a, b; bool before; };
  const Row rows[] = {
      // (L"a", L"B")  => true     ("A" before "B")
      {L"a", L"B", true},
      // (L"A", L"a")  => true     (equal but for case: code points)
      {L"A", L"a", true},
      // (L"Z", L"_")  => true     ("_" is 0x5F, after "Z")
      {L"Z", L"_", true},
      // (L"a", L"_")  => true     (a is read as A, 0x41)
      {L"a", L"_", true},
      // (L"a", L"a")  => false
      {L"a", L"a", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.a) + " / " + Narrow(row.b));
    EXPECT_EQ(Name_ListedBefore(row.a, row.b), row.before);
  }
}

TEST(HeaderExamples, Shell) {
  struct Scheme { std::wstring text; bool has; };
  const Scheme schemes[] = {
      // L"http://127.0.0.1:50000/" => true    L"mailto:a@b" => true
      {L"http://127.0.0.1:50000/", true}, {L"mailto:a@b", true},
      // L"C:\\a.doc" => false                 L"a.htm" => false   L":x" => false
      {L"C:\\a.doc", false},              {L"a.htm", false},     {L":x", false},
  };
  for (const auto& row : schemes) {
    SCOPED_TRACE(Narrow(row.text));
    EXPECT_EQ(HasUrlScheme(row.text), row.has);
  }
  struct Split { std::wstring text; std::vector<std::wstring> arguments; };
  const Split splits[] = {
      // L"a  \"b c\"" => {L"a", L"b c"}     L"" => {}     L"x\\\"y" => {L"x\"y"}
      {L"a  \"b c\"", {L"a", L"b c"}}, {L"", {}},      {L"x\\\"y", {L"x\"y"}},
      // L"\"\""       => {L""}              L"C:\\dir\\f" => {L"C:\\dir\\f"}
      {L"\"\"", {L""}},                {L"C:\\dir\\f", {L"C:\\dir\\f"}},
  };
  for (const auto& row : splits) {
    SCOPED_TRACE(Narrow(row.text));
    EXPECT_EQ(SplitParameters(row.text), row.arguments);
  }
}

TEST(HeaderExamples, VersionValues) {
  fixtures::VersionFixture fixture;
  fixture.translations = {{0x0409, 0x04B0}};
  fixture.tables = {{L"040904B0", {{L"OriginalFilename", L"viewer.exe"}}}};
  const std::string block = fixtures::BuildVersionBlock(fixture);
  VersionValue value;
  // "\VarFileInfo\Translation"                  => the translation table
  EXPECT_TRUE(ReadVersionValue(block, L"\\VarFileInfo\\Translation", value));
  EXPECT_FALSE(value.is_text);
  EXPECT_EQ(value.length, 4u);  // one language and code page pair
  // "\StringFileInfo\040904b0\OriginalFilename" => text, also under a table
  ASSERT_TRUE(ReadVersionValue(block, L"\\StringFileInfo\\040904b0\\OriginalFilename", value));
  EXPECT_TRUE(value.is_text);
  // "\StringFileInfo\040904b0\Missing"          => false
  EXPECT_FALSE(ReadVersionValue(block, L"\\StringFileInfo\\040904b0\\Missing", value));
}

#ifdef _WIN32

TEST(HeaderExamples, WindowsPaths) {
  std::wstring out;
  // before the NUL).   L"C:/a\\b" => L"C:\\a\\b"
  ASSERT_TRUE(native::ToWindows(L"C:/a\\b", out));
  EXPECT_EQ(out, L"C:\\a\\b");
}

#else

TEST(HeaderExamples, NativePaths) {
  // slashes, escaped bytes are restored.   L"C\\a/b" => "C/a/b"
  EXPECT_EQ(NativePath(L"C\\a/b"), "C/a/b");
  struct Row { std::string path, last; };
  // "/a/.b/" => ".b"      "/" => ""      "x" => "x"
  const Row rows[] = {{"/a/.b/", ".b"}, {"/", ""}, {"x", "x"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(native::LastName(row.path), row.last);
  }
}

// ShellOpen's rows that start nothing; those that start a program run in
// shell_test with stand-in programs.
TEST(HeaderExamples, ShellOpenRefusals) {
  scratch::ScratchFolder scratch;
  const std::string page = scratch.Write("a.htm", "<p>a</p>");
  const std::wstring page_text = TextFromNative(page);
  struct Row { std::optional<std::wstring> verb, file; std::uintptr_t result; };
  const Row rows[] = {
      // any other verb ("print", "edit", "find", "x")      => kShellNoAssociation
      {L"print", page_text, kShellNoAssociation},
      {L"edit", page_text, kShellNoAssociation},
      {L"find", page_text, kShellNoAssociation},
      {L"x", page_text, kShellNoAssociation},
      // file absent or empty                               => kShellFileNotFound
      {std::nullopt, std::nullopt, kShellFileNotFound},
      {std::nullopt, L"", kShellFileNotFound},
      // a local path that does not exist                   => kShellFileNotFound
      {L"open", TextFromNative(scratch.Path("missing.htm")), kShellFileNotFound},
      // a bare name not found on PATH                      => kShellFileNotFound
      {L"open", L"leafpress-no-such-program", kShellFileNotFound},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.verb.value_or(L"-")) + " " + Narrow(row.file.value_or(L"-")));
    ShellRequest request;
    request.operation = row.verb;
    request.file = row.file;
    EXPECT_EQ(ShellOpen(request), row.result);
  }
}

// ResolvePath and OpenBelow, in a folder laid out as the examples name it.
TEST(HeaderExamples, ResolveAndOpenBelow) {
  scratch::ScratchFolder scratch;
  std::wstring srv;
  ASSERT_EQ(ResolvePath(TextFromNative(scratch.MakeFolder("srv")), srv), 0);
  std::filesystem::create_directories(scratch.Path("srv/site/docs"));
  scratch.Write("srv/site/docs/a.htm", "<p>a</p>");
  std::filesystem::create_directory_symlink("..", scratch.Path("srv/site/out"));

  std::wstring resolved;
  // L"/srv/site/../site/docs" => L"/srv/site/docs"
  ASSERT_EQ(ResolvePath(srv + L"/site/../site/docs", resolved), 0);
  EXPECT_EQ(resolved, srv + L"/site/docs");

  FileHandle root;
  ASSERT_EQ(OpenFolderHandle(srv + L"/site", root), 0);
  FileStatus root_status;
  ASSERT_EQ(QueryOpenStatus(root, root_status), 0);
  FileHandle file;
  // root /srv/site, L"docs/a.htm"      => /srv/site/docs/a.htm
  ASSERT_EQ(OpenBelow(root, L"docs/a.htm", file), 0);
  FileStatus status;
  ASSERT_EQ(QueryOpenStatus(file, status), 0);
  EXPECT_TRUE(status.is_file);
  EXPECT_EQ(status.size, 8u);
  FileHandle itself;
  // root /srv/site, L"."               => /srv/site itself
  ASSERT_EQ(OpenBelow(root, L".", itself), 0);
  ASSERT_EQ(QueryOpenStatus(itself, status), 0);
  EXPECT_TRUE(status.is_folder);
  EXPECT_EQ(status.inode, root_status.inode);
  FileHandle outside;
  // root /srv/site, L"out/x" (out -> ..) => EXDEV
  EXPECT_EQ(OpenBelow(root, L"out/x", outside), EXDEV);
}

#endif

}  // namespace
}  // namespace leafpress::platform
