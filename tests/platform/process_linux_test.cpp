/*
 * Checks the Linux side of the platform layer against the system's own calls: environment lookup
 * with UTF-8 decoding, the current, temporary and special folders, the program path, user name and
 * process id, allocator tuning and raw standard-error output. Variables are changed only through
 * ScopedVariable, which restores each one's earlier value, or its absence, when it goes out of
 * scope, so settings do not leak from one test into the next.
 */
#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress::platform {
namespace {

using scratch::ScopedVariable;

TEST(Process, EnvironmentVariables) {
  ScopedVariable set("LEAFPRESS_TEST_SET");
  ScopedVariable empty("LEAFPRESS_TEST_EMPTY");
  ScopedVariable unset("LEAFPRESS_TEST_UNSET");
  set.Set("caf\xC3\xA9");
  empty.Set("");
  unset.Unset();
  // Starting from "stale" shows that each successful lookup overwrites the value, including with
  // an empty one.
  std::wstring value = L"stale";
  EXPECT_EQ(GetEnvironment(L"LEAFPRESS_TEST_SET", value), 0);
  EXPECT_EQ(value, L"caf\u00e9");
  EXPECT_EQ(GetEnvironment(L"LEAFPRESS_TEST_EMPTY", value), 0);
  EXPECT_EQ(value, L"");
  value = L"stale";
  // An unset variable gives ENOENT and clears the value instead of leaving "stale".
  EXPECT_EQ(GetEnvironment(L"LEAFPRESS_TEST_UNSET", value), ENOENT);
  EXPECT_EQ(value, L"");
  // An empty name and a name containing '=' are both refused with EINVAL.
  EXPECT_EQ(GetEnvironment(L"", value), EINVAL);
  EXPECT_EQ(GetEnvironment(L"LEAFPRESS_TEST_SET=x", value), EINVAL);
}

TEST(Process, CurrentFolderFollowsChanges) {
  scratch::ScratchFolder folder;
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  // CurrentFolder must follow chdir; the original folder is restored afterwards so later tests
  // keep their working folder.
  EXPECT_EQ(CurrentFolder(), utf8::Decode(before));
  ASSERT_EQ(chdir(folder.Path().c_str()), 0);
  EXPECT_EQ(CurrentFolder(), folder.Text());
  ASSERT_EQ(chdir(before), 0);
}

TEST(Process, TempFolderEndsWithASeparator) {
  ScopedVariable tmpdir("TMPDIR");
  struct Row { const char* value; std::wstring folder; };
  // An absolute TMPDIR gains one slash unless it already ends with one; a relative, empty or unset
  // value falls back to "/tmp/"; "/" stays "/".
  const Row rows[] = {
      {"/x/y", L"/x/y/"}, {"/x/y/", L"/x/y/"}, {"relative", L"/tmp/"},
      {"", L"/tmp/"},     {"/", L"/"},         {nullptr, L"/tmp/"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value == nullptr ? "(unset)" : row.value);
    if (row.value == nullptr) {
      tmpdir.Unset();
    } else {
      tmpdir.Set(row.value);
    }
    EXPECT_EQ(TempFolder(), row.folder);
  }
}

TEST(Process, LongPathFormIsThePathItself) {
  // On Linux LongPathForm returns its input unchanged, even a Windows-style short name, and an
  // empty input stays empty.
  EXPECT_EQ(LongPathForm(L"C:\\PROGRA~1\\x"), L"C:\\PROGRA~1\\x");
  EXPECT_EQ(LongPathForm(L""), L"");
}

TEST(Process, SharedDocumentsFolder) {
  ScopedVariable data_home("XDG_DATA_HOME");
  ScopedVariable home("HOME");
  struct Row { const char* data_home; const char* home; std::wstring folder; };
  // XDG_DATA_HOME is used only when it is absolute; otherwise HOME plus "/.local/share" is used,
  // with a trailing slash of HOME dropped, so "/h/" gives "/h/.local/share". A missing or empty
  // HOME yields empty text.
  const Row rows[] = {
      {"/data", "/h", L"/data"},
      {"relative", "/h", L"/h/.local/share"},
      {"", "/h/", L"/h/.local/share"},
      {nullptr, "/h", L"/h/.local/share"},
      {nullptr, "/", L"/.local/share"},  // never "//.local/share"
      {nullptr, nullptr, L""},
      {nullptr, "", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.data_home ? row.data_home : "(unset)") + " " +
                 (row.home ? row.home : "(unset)"));
    row.data_home ? data_home.Set(row.data_home) : data_home.Unset();
    row.home ? home.Set(row.home) : home.Unset();
    EXPECT_EQ(SpecialFolder(46), row.folder);
  }
}

TEST(Process, ProgramFolders) {
  // Numbers 36, 37 and 38 give fixed folders; 5 and -1 give empty text.
  EXPECT_EQ(SpecialFolder(36), L"/usr/local/bin");
  EXPECT_EQ(SpecialFolder(37), L"/usr/bin");
  EXPECT_EQ(SpecialFolder(38), L"/opt");
  EXPECT_EQ(SpecialFolder(5), L"");
  EXPECT_EQ(SpecialFolder(-1), L"");
}

TEST(Process, ProgramPathIsThisProgram) {
  char expected[PATH_MAX];
  // readlink adds no terminator, so the expected string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", expected, sizeof expected);
  ASSERT_GT(length, 0);
  EXPECT_EQ(ProgramPath(), utf8::Decode(std::string(expected, static_cast<size_t>(length))));
  EXPECT_NE(ProgramPath().find(L"leafpress_tests"), std::wstring::npos);
}

TEST(Process, UserNameOfTheEffectiveUser) {
  ScopedVariable user("USER");
  // USER is set to another name so that the test shows UserName reads the effective user's passwd
  // entry, not the variable.
  user.Set("someone-else");
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(UserName(), utf8::Decode(entry->pw_name));
}

TEST(Process, ProcessIdIsOurs) {
  EXPECT_EQ(ProcessId(), static_cast<uint64_t>(getpid()));
}

TEST(Process, FreedMemoryIsKeptForReuse) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer brings its own allocator";
#else
  KeepFreedMemoryForReuse();
  // After KeepFreedMemoryForReuse, a 1 MiB malloc must come from the heap, leaving the count of
  // mapped blocks (hblks) unchanged, and once freed at least that many bytes must remain free in
  // the heap (fordblks).
  const auto mapped_before = mallinfo2().hblks;
  constexpr std::size_t kBlock = 1024 * 1024;  // above the allocator's own first threshold
  void* block = std::malloc(kBlock);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mallinfo2().hblks, mapped_before) << "the block came from the heap, not a mapping";
  std::free(block);
  EXPECT_GE(mallinfo2().fordblks, kBlock) << "the freed block stays for the next use";
#endif
}

TEST(Process, StandardErrorGetsBytesAsTheyAre) {
  ::testing::internal::CaptureStderr();
  WriteStandardError("::line\n");
  WriteStandardError(std::string("a\0\xFF", 3));
  // Bytes pass through unchanged, embedded NUL and 0xFF included; the expected length of 10 is the
  // 7 bytes of "::line\n" plus 3.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("::line\na\0\xFF", 10));
}

}  // namespace
}  // namespace leafpress::platform
