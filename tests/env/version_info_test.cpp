#include "env/version_info.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/scratch_folder.hpp"
#include "support/child_process.hpp"
#include "support/pe_fixture.hpp"

namespace leafpress {
namespace {

using leafpress::fixtures::BuildPe;
using leafpress::fixtures::BuildVersionBlock;
using leafpress::fixtures::UsualPe;
using leafpress::fixtures::VersionFixture;
using leafpress::fixtures::WriteBytes;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class VersionInfoTest : public ::testing::Test {
 protected:
  // Writes a file into the scratch folder and gives its path as a text.
  std::wstring Fixture(const std::string& name, const std::string& bytes) {
    const std::string path = scratch_.Path(name);
    EXPECT_TRUE(WriteBytes(path, bytes));
    return scratch_.Text(name);
  }

  scratch::ScratchFolder scratch_;
};

TEST_F(VersionInfoTest, ReadsEveryEntryOfAProgramFile) {
  const std::wstring exe = Fixture("tool.exe", UsualPe());
  CaptureStderr();
  FVersion reader(exe.c_str());
  EXPECT_EQ(reader.GetOriginalFilename(), L"viewer.exe");
  EXPECT_EQ(reader.GetProductName(), L"Leaf Viewer");
  EXPECT_EQ(reader.GetCompanyName(), L"Leaf Works");
  EXPECT_EQ(reader.GetFileDescription(), L"Leaf viewer");
  EXPECT_EQ(reader.GetFileVersion(), L"1.2.3.4");
  EXPECT_EQ(reader.GetInternalName(), L"viewer");
  EXPECT_EQ(reader.GetLegalCopyright(), L"(c) Leaf Works");
  EXPECT_EQ(reader.GetProductVersion(), L"1.2");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(Get_OriginalFilename(exe.c_str()), L"viewer.exe");
}

TEST_F(VersionInfoTest, MissingAndEmptyEntriesSayWhich) {
  const std::wstring exe = Fixture("tool.exe", UsualPe());
  FVersion reader(exe.c_str());
  CaptureStderr();
  EXPECT_EQ(reader.GetSpecialBuild(), L"");
  EXPECT_EQ(reader.GetComments(), L"");  // present, but empty
  EXPECT_EQ(GetCapturedStderr(),
            "::VerQueryValue ...   SpecialBuild\n"
            "::VerQueryValue len=0 Comments\n");
}

// The accessors ask for their entry through the virtual table.
TEST_F(VersionInfoTest, AccessorsAskForTheirEntry) {
  struct Recorder : FVersion {
    Recorder() : FVersion(L"") {}
    std::wstring GetInfo(const wchar_t* name) override {
      asked.push_back(name);
      return L"x";
    }
    using FVersion::GetInfo;
    std::vector<std::wstring> asked;
  } reader;
  struct Row { std::wstring (FVersion::*get)(); const wchar_t* name; };
  const Row rows[] = {
      {&FVersion::GetComments, L"Comments"},
      {&FVersion::GetCompanyName, L"CompanyName"},
      {&FVersion::GetFileDescription, L"FileDescription"},
      {&FVersion::GetFileVersion, L"FileVersion"},
      {&FVersion::GetInternalName, L"InternalName"},
      {&FVersion::GetLegalCopyright, L"LegalCopyright"},
      {&FVersion::GetLegalTrademarks, L"LegalTrademarks"},
      {&FVersion::GetOriginalFilename, L"OriginalFilename"},
      {&FVersion::GetPrivateBuild, L"PrivateBuild"},
      {&FVersion::GetProductName, L"ProductName"},
      {&FVersion::GetProductVersion, L"ProductVersion"},
      {&FVersion::GetSpecialBuild, L"SpecialBuild"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(row.name)));
    reader.asked.clear();
    EXPECT_EQ((reader.*row.get)(), L"x");
    EXPECT_EQ(reader.asked, std::vector<std::wstring>{row.name});
  }
}

TEST_F(VersionInfoTest, TheFirstOfSeveralTranslationsIsUsed) {
  VersionFixture fixture;
  fixture.translations = {{0x0411, 0x04B0}, {0x0409, 0x04B0}};
  fixture.tables = {{L"040904B0", {{L"OriginalFilename", L"english.exe"}}},
                    {L"041104b0", {{L"OriginalFilename", L"japanese.exe"}}}};
  const std::wstring exe = Fixture("two.exe", BuildPe(BuildVersionBlock(fixture)));
  EXPECT_EQ(Get_OriginalFilename(exe.c_str()), L"japanese.exe");
}

// Language and code page are four hexadecimal digits each, filled with zeros.
TEST_F(VersionInfoTest, TranslationKeysUseHexadecimalDigits) {
  VersionFixture fixture;
  fixture.translations = {{0x0abc, 0x00e9}};
  fixture.tables = {{L"0abc00e9", {{L"OriginalFilename", L"hex.exe"}}}};
  const std::wstring exe = Fixture("hex.exe", BuildPe(BuildVersionBlock(fixture)));
  EXPECT_EQ(Get_OriginalFilename(exe.c_str()), L"hex.exe");
}

TEST_F(VersionInfoTest, EntryTextsKeepCharactersBeyondAscii) {
  VersionFixture fixture;
  fixture.translations = {{0x0409, 0x04B0}};
  fixture.tables = {{L"040904b0", {{L"ProductName", L"Bl\u00e4tter \u20ac \U0001F343"}}}};
  const std::wstring exe = Fixture("leaf.exe", BuildPe(BuildVersionBlock(fixture)));
  FVersion reader(exe.c_str());
  EXPECT_EQ(reader.GetProductName(), L"Bl\u00e4tter \u20ac \U0001F343");
}

TEST_F(VersionInfoTest, FilesWithoutUsableVersionInformation) {
  VersionFixture no_translation;
  no_translation.tables = {{L"040904b0", {{L"OriginalFilename", L"x.exe"}}}};
  VersionFixture without_var = no_translation;
  without_var.var_file_info = false;
  struct Row { const char* name; std::string bytes; const char* messages; };
  const Row rows[] = {
      {"plain text", "not a program", "::GetFileVersionInfoSize ... 0\n"},
      {"empty file", "", "::GetFileVersionInfoSize ... 0\n"},
      {"no translation listed", BuildPe(BuildVersionBlock(without_var)), "::VerQueryValue ... false\n"},
      {"empty translation table", BuildPe(BuildVersionBlock(no_translation)), "::VerQueryValue   len = 0\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring path = Fixture("file.bin", row.bytes);
    CaptureStderr();
    FVersion reader(path.c_str());
    const std::string on_set = GetCapturedStderr();
    CaptureStderr();
    EXPECT_EQ(reader.GetOriginalFilename(), L"");
    EXPECT_EQ(reader.GetProductName(), L"");
    const std::string on_queries = GetCapturedStderr();
    EXPECT_EQ(on_set, row.messages);
    // Without a readable block every query tries again, with its message.
    EXPECT_EQ(on_queries, std::string(row.messages) + row.messages);
  }
}

// A pipe or a device is never opened: reading one could block or not end.
TEST_F(VersionInfoTest, OnlyRegularFilesAreRead) {
#ifdef _WIN32
  for (const std::wstring& path : {scratch_.Text("tmp")}) {
#else
  ASSERT_EQ(mkfifo(scratch_.Path("pipe").c_str(), 0600), 0);
  for (const std::wstring& path : {scratch_.Text("pipe"), std::wstring(L"/dev/zero"), scratch_.Text("tmp")}) {
#endif
    SCOPED_TRACE(::testing::PrintToString(path));
    CaptureStderr();
    EXPECT_EQ(Get_OriginalFilename(path.c_str()), L"");
    EXPECT_EQ(GetCapturedStderr(), "::GetFileVersionInfoSize ... 0\n::GetFileVersionInfoSize ... 0\n");
  }
}

TEST_F(VersionInfoTest, MissingOrEmptyPathsSetNothingSilently) {
  const std::wstring missing = scratch_.Text("missing.exe");
  CaptureStderr();
  FVersion reader(missing.c_str());
  EXPECT_FALSE(reader.SetFile(L""));
  EXPECT_FALSE(reader.SetFile(missing));
  EXPECT_EQ(GetCapturedStderr(), "");
  CaptureStderr();
  EXPECT_EQ(reader.GetProductName(), L"");
  EXPECT_EQ(GetCapturedStderr(), "::GetFileVersionInfoSize ... 0\n");
}

// A reader pointed at another file answers from that file only.
TEST_F(VersionInfoTest, ANewFileDropsTheEarlierBlock) {
  const std::wstring exe = Fixture("tool.exe", UsualPe());
  const std::wstring text = Fixture("notes.txt", "plain");
  FVersion reader(exe.c_str());
  EXPECT_EQ(reader.GetOriginalFilename(), L"viewer.exe");
  CaptureStderr();
  EXPECT_FALSE(reader.SetFile(text));
  EXPECT_EQ(reader.GetOriginalFilename(), L"");
  EXPECT_FALSE(reader.SetFile(scratch_.Text("gone.exe")));
  EXPECT_EQ(reader.GetOriginalFilename(), L"");
  GetCapturedStderr();
  EXPECT_TRUE(reader.SetFile(exe));
  EXPECT_EQ(reader.GetOriginalFilename(), L"viewer.exe");
}

// Every prefix of a program file: an empty answer until the whole block is
// there, never a read outside the file.
TEST_F(VersionInfoTest, TruncatedProgramFilesGiveEmptyAnswers) {
  const std::string file = UsualPe();
  const std::wstring path = scratch_.Text("cut.exe");
  size_t first_whole = 0;
  for (size_t n = 0; n <= file.size(); ++n) {
    ASSERT_TRUE(WriteBytes(scratch_.Path("cut.exe"), file.substr(0, n)));
    CaptureStderr();
    const std::wstring name = Get_OriginalFilename(path.c_str());
    GetCapturedStderr();
    if (!name.empty() && first_whole == 0) first_whole = n;
    EXPECT_TRUE(name.empty() || name == L"viewer.exe") << n;
    if (first_whole != 0) {
      EXPECT_EQ(name, L"viewer.exe") << n;
    }
  }
  EXPECT_GT(first_whole, 0x200u);  // the block lies past the headers
}

// The running test program has no version resource: the first call writes the module
// notice once and the size message twice (once when the reader is made, once
// when the entry is asked), then gives the file's own name; the second call
// writes nothing. Run in a fresh process, where that state is still new.
TEST(VersionInfoChild, AsksSelfOriginalTwice) {
  if (!fixtures::InTestChild()) GTEST_SKIP() << "runs in a child process";
  scratch::ScratchFolder scratch;
  const std::wstring first = Get_Self_Original();
  const std::wstring second = Get_Self_Original();
#ifdef _WIN32
  EXPECT_EQ(first, L"leafpress_tests.exe");
#else
  EXPECT_EQ(first, L"leafpress_tests");
#endif
  EXPECT_EQ(second, first);
}

TEST_F(VersionInfoTest, SelfOriginalIsAskedOncePerProcess) {
  const auto child = fixtures::RunTestInChild("VersionInfoChild.AsksSelfOriginalTwice");
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(child.error_text,
            "::get_arv() ... empty\n"
            "::GetFileVersionInfoSize ... 0\n"
            "::GetFileVersionInfoSize ... 0\n");
}

}  // namespace
}  // namespace leafpress
