/*
 * Tests for the process-environment helpers against the real environment. One group checks that
 * variable, argument, current-folder and path queries return what the system holds or pass their
 * text through unchanged. Another traces how TmpPathFrom picks a temporary folder: a system temp
 * folder wins, and one naming a Windows folder moves below the shared-documents folder when the
 * flag is true. Without one, TMP, TMPDIR and TEMP decide, and last comes a created per-user folder
 * below the shared temp or the current folder. Other tests pin the numbered folders that
 * SH_GetFolderPath returns and the module and user names.
 */
#include "env/process_env.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/scratch_folder.hpp"
#include "support/system_facts.hpp"

namespace leafpress {
namespace {

using process_env_detail::TmpPathFrom;
using scratch::Exists;
using scratch::ScopedVariable;

// The expectations assume TMPDIR names the scratch folder's tmp subfolder, and that HOME points at
// the scratch home folder.
class ProcessEnvTest : public ::testing::Test {
 protected:
  // Leaves exactly the named temp variables set.
  using Variables = std::vector<std::pair<const char*, const char*>>;
  void OnlyTempVariables(const Variables& set) {
    // Clears the user variables too, so the per-user fallback sees only the names a row sets.
    for (const auto* variable : {&tmp_, &tmpdir_, &temp_, &user_, &username_}) variable->Unset();
    for (const auto& [name, value] : set) scratch::SetVariable(name, value);
  }
  scratch::ScratchFolder folder_;
  ScopedVariable tmp_{"TMP"};
  ScopedVariable tmpdir_{"TMPDIR"};
  ScopedVariable temp_{"TEMP"};
  ScopedVariable user_{"USER"};
  ScopedVariable username_{"USERNAME"};
};

TEST_F(ProcessEnvTest, EnvironmentValueOrEmpty) {
  scratch::SetVariable("LEAFPRESS_PROCESS_ENV", "value");
  EXPECT_EQ(TGetEnv(L"LEAFPRESS_PROCESS_ENV"), L"value");
  scratch::UnsetVariable("LEAFPRESS_PROCESS_ENV");
  EXPECT_EQ(TGetEnv(L"LEAFPRESS_PROCESS_ENV"), L"");
}

TEST_F(ProcessEnvTest, ArgumentListStaysEmpty) {
  EXPECT_NE(get_argv(), nullptr);
  EXPECT_EQ(get_argv(), get_argv());
  EXPECT_TRUE(get_arg().empty());
}

TEST_F(ProcessEnvTest, CurrentFolderIsAskedEachTime) {
  const std::wstring before = fixtures::SystemCurrentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(folder_.Text()));
  const std::wstring inside = GetCWD();
  // Read before the folder is changed back, so both helpers must query the system rather than
  // reuse a cached value.
  const std::wstring also = mv_GetCurrentDirectory();
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(before));
  EXPECT_EQ(inside, folder_.Text());
  EXPECT_EQ(also, folder_.Text());
  EXPECT_EQ(GetCWD(), before);
}

TEST_F(ProcessEnvTest, TextsPassUnchanged) {
  // A short-name component with a tilde is not expanded.
  EXPECT_EQ(GetLngPathName(L"C:\\Users\\ALICEL~1\\x\\"), L"C:\\Users\\ALICEL~1\\x\\");
  EXPECT_EQ(Get_abs_path(L"a\\b"), L"a\\b");
  EXPECT_EQ(Get_abs_path(L""), L"");
}

TEST_F(ProcessEnvTest, TempPathIsTheSystemTempFolderWithItsSeparator) {
  EXPECT_EQ(GetTmpPath(), folder_.Text("tmp") + L"/");
  EXPECT_EQ(mv_GetTempPath(), folder_.Text("tmp") + L"/");
  tmpdir_.Unset();
  EXPECT_EQ(GetTmpPath(), L"/tmp/");
}

TEST_F(ProcessEnvTest, TempPathInAWindowsFolderMovesToSharedDocuments) {
  const std::wstring documents = folder_.Text("home/.local/share");
  struct Row { std::wstring system_temp; std::wstring expected; };
  // The match ignores letter case and also applies to a Unix-style path. A temp folder without
  // that folder name stays as given.
  const Row rows[] = {
      {L"C:\\Windows\\Temp\\", documents + L"\\Temp\\Temp"},
      {L"C:\\WINDOWS\\TEMP\\", documents + L"\\Temp\\Temp"},
      {L"/srv/windows/tmp/", documents + L"\\Temp\\Temp"},
      {L"C:\\Users\\alice\\Temp\\", L"C:\\Users\\alice\\Temp\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.system_temp));
    EXPECT_EQ(TmpPathFrom(row.system_temp, L"/tmp", true), row.expected);
  }
}

// The rule has a meaning only where the Windows folder is: elsewhere a
// temporary folder named so is a folder like any other.
TEST_F(ProcessEnvTest, TempPathHoldingWindowsMovesOnlyOnWindows) {
  // With the flag false, even an all-capitals name is kept.
  EXPECT_EQ(TmpPathFrom(L"/srv/WINDOWS/tmp/", L"/tmp", false), L"/srv/WINDOWS/tmp/");
  folder_.MakeFolder("tmp/wInDoWs");
  tmpdir_.Set(folder_.Path("tmp/wInDoWs"));
  EXPECT_EQ(GetTmpPath(), folder_.Text("tmp/wInDoWs") + L"/");
}

TEST_F(ProcessEnvTest, WindowsTempWithoutSharedDocumentsIsRelative) {
  ScopedVariable data_home("XDG_DATA_HOME");
  ScopedVariable home("HOME");
  data_home.Unset();
  home.Unset();
  // With neither variable set, the shared-documents folder is unknown, so only the relative tail
  // remains.
  EXPECT_EQ(TmpPathFrom(L"C:\\Windows\\Temp\\", L"/tmp", true), L"Temp\\Temp");
}

TEST_F(ProcessEnvTest, WithoutASystemTempFolderTheVariablesDecide) {
  struct Row {
    Variables set;
    std::wstring expected;
  };
  // TMP is checked first, then TMPDIR, then TEMP, and an empty value is skipped. A value from a
  // variable gets no separator added and is never moved.
  const Row rows[] = {
      {{{"TMPDIR", "D:\\t"}}, L"D:\\t"},
      {{{"TMP", "/a"}, {"TMPDIR", "/b"}, {"TEMP", "/c"}}, L"/a"},
      {{{"TMP", ""}, {"TMPDIR", "/b/"}}, L"/b/"},
      {{{"TEMP", "C:\\Windows\\Temp"}}, L"C:\\Windows\\Temp"},  // taken unchanged
  };
  for (const auto& row : rows) {
    OnlyTempVariables(row.set);
    SCOPED_TRACE(utf8::Encode(row.expected));
    EXPECT_EQ(TmpPathFrom(L""), row.expected);
  }
}

TEST_F(ProcessEnvTest, LastFallbackIsAPerUserFolderThatIsCreated) {
  const std::wstring shared = folder_.Text("shared_tmp");
  folder_.MakeFolder("shared_tmp");
  OnlyTempVariables({});
  // With no user variable the per-user folder name is ___. USER is preferred over USERNAME, as the
  // next rows show.
  EXPECT_EQ(TmpPathFrom(L"", shared), shared + L"/___");
  EXPECT_TRUE(Exists(folder_.Path("shared_tmp/___")));

  OnlyTempVariables({{"USERNAME", "bob"}});
  EXPECT_EQ(TmpPathFrom(L"", shared), shared + L"/bob");
  OnlyTempVariables({{"USER", "alice"}, {"USERNAME", "bob"}});
  EXPECT_EQ(TmpPathFrom(L"", shared), shared + L"/alice");
  EXPECT_TRUE(Exists(folder_.Path("shared_tmp/alice")));
}

TEST_F(ProcessEnvTest, WithoutTheSharedTempTheCurrentFolderIsTheBase) {
  const std::wstring before = fixtures::SystemCurrentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(folder_.Text()));
  OnlyTempVariables({});
  // When the shared temp folder does not exist, the current folder becomes the base and is joined
  // with a backslash.
  const std::wstring result = TmpPathFrom(L"", folder_.Text("missing"));
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(before));
  EXPECT_EQ(result, folder_.Text() + L"\\___");
  EXPECT_TRUE(Exists(folder_.Path("___")));
}

TEST_F(ProcessEnvTest, SpecialFolders) {
  EXPECT_EQ(SH_GetFolderPath(46), folder_.Text("home/.local/share"));
  // The four-argument form gives the same result as the one-argument form. An unmapped number such
  // as 0 gives empty text.
  EXPECT_EQ(SH_GetFolderPath(nullptr, 46, nullptr, 0), folder_.Text("home/.local/share"));
  EXPECT_EQ(SH_GetFolderPath(36), L"/usr/local/bin");
  EXPECT_EQ(SH_GetFolderPath(37), L"/usr/bin");
  EXPECT_EQ(SH_GetFolderPath(38), L"/opt");
  EXPECT_EQ(SH_GetFolderPath(0), L"");
}

TEST_F(ProcessEnvTest, TheCacheFolderIsXdgCacheHomeElseBelowHome) {
  ScopedVariable cache_home("XDG_CACHE_HOME");
  cache_home.Unset();
  EXPECT_EQ(SH_GetFolderPath(28), folder_.Text("home/.cache"));
  cache_home.Set("relative/cache");
  // A relative XDG_CACHE_HOME is ignored in favour of the folder below home.
  EXPECT_EQ(SH_GetFolderPath(28), folder_.Text("home/.cache"));
  cache_home.Set("/var/cache/someone");
  EXPECT_EQ(SH_GetFolderPath(28), L"/var/cache/someone");
}

TEST_F(ProcessEnvTest, ProgramAndUser) {
  EXPECT_NE(mv_GetModuleFileName(nullptr).find(L"leafpress_tests"), std::wstring::npos);
  const int other_module = 0;
  // Any pointer other than nullptr gives empty text.
  EXPECT_EQ(mv_GetModuleFileName(&other_module), L"");
  ASSERT_NE(fixtures::SystemUserName(), L"");
  EXPECT_EQ(mv_GetUserName(), fixtures::SystemUserName());
}

// A fresh process, so the once-only notice has not been written yet.
TEST(ProcessEnvDeathTest, ModuleNameNoticeIsWrittenOncePerProcess) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style runs the block in a freshly started process. Stderr must hold the notice
  // exactly once, although the module name is asked for twice.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::wstring first = Get_module_name(nullptr);
        const std::wstring second = Get_module_name(nullptr);
        const bool same = !first.empty() && first == second && first == mv_GetModuleFileName(nullptr);
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), ::testing::Eq("::get_arv() ... empty\n"));
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace leafpress
