// Runs the "input => output" examples that the headers of the env layer
// state, each as the header writes it, so an example that stops holding
// fails here. The temporary, home and data folders are those of a scratch
// folder; examples written with Windows paths run with the Linux
// stand-ins' paths of the same shape.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "env/process_env.hpp"
#include "env/time_text.hpp"
#include "env/trace_log.hpp"
#include "env/version_info.hpp"
#include "env/work_folder.hpp"
#include "platform/scratch_folder.hpp"
#include "support/local_time.hpp"
#include "support/pe_fixture.hpp"
#include "support/system_facts.hpp"
#include "support/trace_files.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void SetOrUnset(const scratch::ScopedVariable& variable, const char* value) {
  if (value == nullptr) {
    variable.Unset();
  } else {
    variable.Set(value);
  }
}

TEST(EnvHeaderExamples, ProcessEnv) {
  scratch::ScratchFolder scratch;
  const std::wstring documents = scratch.Text("home/.local/share");

  // system temp folder ($TMPDIR, else /tmp/)  => L"/tmp/"  (final separator)
  scratch::ScopedVariable tmpdir("TMPDIR");
  EXPECT_EQ(GetTmpPath(), scratch.Text("tmp") + L"/");
  tmpdir.Unset();
  EXPECT_EQ(GetTmpPath(), L"/tmp/");
  // one that holds "windows" in any case      => SH_GetFolderPath(46) + L"\\Temp\\Temp"
  // (on Windows only: elsewhere the path stays)
  scratch.MakeFolder("tmp/Windows");
  tmpdir.Set(scratch.Path("tmp/Windows"));
  EXPECT_EQ(GetTmpPath(), platform::kWindowsFolderTempMoves ? SH_GetFolderPath(46) + L"\\Temp\\Temp"
                                                            : scratch.Text("tmp/Windows") + L"/");
  EXPECT_EQ(SH_GetFolderPath(46), documents);

  // (no system folder) TMP, TMPDIR, TEMP      => the first set one, unchanged
  scratch::ScopedVariable tmp("TMP");
  scratch::ScopedVariable temp("TEMP");
  scratch::ScopedVariable user("USER");
  scratch::ScopedVariable username("USERNAME");
  tmp.Unset();
  tmpdir.Set("/b/");
  temp.Set("/c");
  EXPECT_EQ(process_env_detail::TmpPathFrom(L""), L"/b/");
  // (none of them)                            => L"/tmp/" + USER or USERNAME or L"___", created
  // The shared /tmp is stood in by a scratch folder.
  tmpdir.Unset();
  temp.Unset();
  const std::wstring shared = utf8::Decode(scratch.MakeFolder("shared_tmp"));
  struct User { const char* user; const char* username; std::wstring below; };
  const User users[] = {{"alice", "bob", L"/alice"}, {nullptr, "bob", L"/bob"}, {nullptr, nullptr, L"/___"}};
  for (const auto& row : users) {
    SCOPED_TRACE(utf8::Encode(row.below));
    SetOrUnset(user, row.user);
    SetOrUnset(username, row.username);
    EXPECT_EQ(process_env_detail::TmpPathFrom(L"", shared), shared + row.below);
    EXPECT_TRUE(scratch::Exists(utf8::Encode(shared + row.below)));
  }

  // The text unchanged; nothing is made absolute.   L"a\\b" => L"a\\b"
  EXPECT_EQ(Get_abs_path(L"a\\b"), L"a\\b");

  // 46 => $XDG_DATA_HOME, else $HOME/.local/share (shared documents)
  scratch::ScopedVariable data_home("XDG_DATA_HOME");
  data_home.Set(scratch.Path("data"));
  EXPECT_EQ(SH_GetFolderPath(46), scratch.Text("data"));
  data_home.Unset();
  EXPECT_EQ(SH_GetFolderPath(46), documents);
  // 28 => $XDG_CACHE_HOME, else $HOME/.cache (the user's local data: caches)
  scratch::ScopedVariable cache_home("XDG_CACHE_HOME");
  cache_home.Set(scratch.Path("cache"));
  EXPECT_EQ(SH_GetFolderPath(28), scratch.Text("cache"));
  cache_home.Unset();
  EXPECT_EQ(SH_GetFolderPath(28), scratch.Text("home/.cache"));
  // 36 => L"/usr/local/bin"   37 => L"/usr/bin"   38 => L"/opt"
  EXPECT_EQ(SH_GetFolderPath(36), L"/usr/local/bin");
  EXPECT_EQ(SH_GetFolderPath(37), L"/usr/bin");
  EXPECT_EQ(SH_GetFolderPath(38), L"/opt");
}

TEST(EnvHeaderExamples, TimeText) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  struct Row { const wchar_t* format; std::wstring text; };
  const Row rows[] = {
      // "%Y/%m/%d %H:%M:%S" => L"2024/03/05 14:07:09"
      {L"%Y/%m/%d %H:%M:%S", L"2024/03/05 14:07:09"},
      // "%Y%m%d"            => L"20240305"
      {L"%Y%m%d", L"20240305"},
      // ""                  => L""          (an empty result is the empty text)
      {L"", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.format));
    EXPECT_EQ(Time_Format(t, row.format), row.text);
  }
}

// The whole text of the log files below the scratch data home.
std::wstring LogText(const scratch::ScratchFolder& scratch) {
  std::wstring text;
  const std::string folder = fixtures::TraceFolder(scratch);
  for (const auto& name : fixtures::TraceFileNames(folder)) {
    text += fixtures::DecodeUtf16le(scratch::Contents(folder + "/" + name));
  }
  return text;
}

TEST(EnvHeaderExamples, TraceLog) {
  const fixtures::PinnedLocalTime noon(12, 0, 0);  // both entries in one hour's file
  scratch::ScratchFolder scratch;
  // L"line1\r\nline2" => "...\tline1\t\tline2\r\n"
  ASSERT_TRUE(mv_Trace(L"line1\r\nline2"));
  EXPECT_TRUE(EndsWith(LogText(scratch), L"\tleafpress_tests\tline1\t\tline2\r\n"))
      << utf8::Encode(LogText(scratch));
  // L""               => "...\t<program name>\t\r\n"
  ASSERT_TRUE(mv_Trace(L""));
  EXPECT_TRUE(EndsWith(LogText(scratch), L"\tleafpress_tests\t\r\n")) << utf8::Encode(LogText(scratch));
}

TEST(EnvHeaderExamples, VersionInfo) {
  scratch::ScratchFolder scratch;
  const std::wstring viewer = scratch.Text("tool.exe");
  ASSERT_TRUE(fixtures::WriteBytes(scratch.Path("tool.exe"), fixtures::UsualPe()));
  FVersion reader(viewer.c_str());
  // GetInfo(L"OriginalFilename") => L"viewer.exe"
  EXPECT_EQ(reader.GetInfo(L"OriginalFilename"), L"viewer.exe");

  // program file without version information => L""
  // A program file without version information: the test program itself.
  CaptureStderr();
  EXPECT_EQ(Get_OriginalFilename(fixtures::SystemProgramPath().c_str()), L"");
  // One line from setting the file, one from the query's second try.
  EXPECT_EQ(GetCapturedStderr(), "::GetFileVersionInfoSize ... 0\n::GetFileVersionInfoSize ... 0\n");
}

TEST(EnvHeaderExamples, WorkFolder) {
  struct Row { std::wstring running, recorded, date, title; };
  const Row rows[] = {
      // (L"tool.exe", L"viewer.exe", d)   => L"viewer"
      {L"tool.exe", L"viewer.exe", L"20240506", L"viewer"},
      // (L"server.exe", L"SERVER.EXE", d) => L"server"
      {L"server.exe", L"SERVER.EXE", L"20240506", L"server"},
      // (L"server.exe", L"", d)           => L"server"
      {L"server.exe", L"", L"20240506", L"server"},
      // (L"", L"", L"20240506")           => L"20240506"
      {L"", L"", L"20240506", L"20240506"},
      // (L".x", L"", L"20240506")         => L""
      {L".x", L"", L"20240506", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.running + L" / " + row.recorded));
    EXPECT_EQ(Movik_tmp_Title(row.running, row.recorded, row.date), row.title);
  }

  // Temp C:\T\ and program D:\apps\server.exe here are the scratch temporary
  // folder and the test program itself, on today's date.
  const fixtures::PinnedLocalTime noon(12, 0, 0);  // far from midnight: the date holds
  scratch::ScratchFolder scratch;
  const std::wstring work = scratch.Text("tmp") + L"/Movik.tmp\\leafpress_tests\\";
  CaptureStderr();  // the once-only notices of a first call
  // temp C:\T\, program D:\apps\server.exe => L"C:\\T\\Movik.tmp\\server\\"
  EXPECT_EQ(Get_Movik_tmp_Path(), work);
  const std::wstring today = utf8::Decode(fixtures::LocalText(std::time(nullptr), "%Y%m%d"));
  // on 6 May 2024 => L"C:\\T\\Movik.tmp\\server\\20240506\\"
  EXPECT_EQ(Get_Movik_tmp_date(), work + today + L"\\");
  GetCapturedStderr();
}

}  // namespace
}  // namespace leafpress
