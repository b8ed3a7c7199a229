// Runs the "input => output" examples that the headers of the desktop layer
// state, each as the header writes it, so an example that stops holding
// fails here. The chooser is a zenity stand-in in a pretended graphical
// session; what the shell launcher stored shows in the trace log of a
// scratch folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/choosers.hpp"
#include "desktop/message_con.hpp"
#include "desktop/shell_exec.hpp"
#include "platform/scratch_folder.hpp"
#include "support/system_facts.hpp"
#include "text/utf8.hpp"

#ifndef _WIN32
#include "desktop/trace_log_reader.hpp"
#include "platform/fake_programs.hpp"
#endif

namespace leafpress {
namespace {

#ifndef _WIN32

// The folder chooser starts where zenity's --filename points.
TEST(DesktopHeaderExamples, Choosers) {
  scratch::ScratchFolder folder;
  const fake::ScopedPath path(folder.Path("bin"));
  scratch::ScopedVariable display("DISPLAY");
  scratch::ScopedVariable wayland("WAYLAND_DISPLAY");
  display.Set(":99");
  wayland.Unset();
  const std::string record = folder.Path("zenity.args");
  fake::WriteScript(folder, "bin/zenity", fake::RecordArguments(record) + "exit 1\n");  // a cancel

  struct Row { std::wstring init; std::string start; };
  // L"" => L"\\" (the root)     L"/site/a.htm" => L"/site"
  const Row rows[] = {{L"", "/"}, {L"/site/a.htm", "/site/"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.init));
    EXPECT_EQ(Browse_Folder(nullptr, row.init.c_str(), L""), L"");
    EXPECT_EQ(fake::Lines(record), (std::vector<std::string>{"--file-selection", "--directory",
                                                             "--filename=" + row.start}));
  }
}

#endif

// The mapped drive Z: of the first example needs a Windows network drive;
// here no letter is mapped and every path stays as it is.
TEST(DesktopHeaderExamples, RemoteName) {
  // L"C:\\docs" (a local drive) => unchanged      L"Z" => unchanged
  for (const wchar_t* path : {L"C:\\docs", L"Z"}) {
    SCOPED_TRACE(utf8::Encode(path));
    EXPECT_EQ(W_get_remote_name(path), path);
  }
}

// MessageBase counts as MessageCon does but draws nothing.
TEST(DesktopHeaderExamples, MessageCon) {
  {
    MessageBase display(L"c", 10);
    display.SetBarCount(3);
    // Progress of this display scaled to m, truncated: 3 of 10 steps, m 20 => 6.
    EXPECT_EQ(display.GetCountPos(20), 6u);
  }
  MessageBase outer(L"o", 10);
  MessageBase inner(L"i", 20);
  inner.SetBarCount(7);
  // Progress of the run scaled to m, truncated: 7 of 30, m 20 => 4.
  EXPECT_EQ(inner.GetCountR_Pos(20), 4u);
}

TEST(DesktopHeaderExamples, ShellErrorText) {
  // (2, L"", L"C:\\missing.doc", L"") =>
  EXPECT_EQ(ShellError_Text(2, L"", L"C:\\missing.doc", L""),
            L"The specified file was not found.\nOperation=\"\"\nFile=\"C:\\missing.doc\"\nParamaters=\"\"");
  // (1, L"", L"f", L"p")  => L"Error\nf\np\nOperation=\"\"\nFile=\"f\"\nParamaters=\"p\""
  EXPECT_EQ(ShellError_Text(1, L"", L"f", L"p"), L"Error\nf\np\nOperation=\"\"\nFile=\"f\"\nParamaters=\"p\"");
}

#ifndef _WIN32

// The stored file shows in the trace entry of a refused verb.
TEST(DesktopHeaderExamples, ShellExecSetFile) {
  scratch::ScratchFolder folder;
  S_Exec exec;
  // L"http://127.0.0.1:50123/" => stored unchanged (exists nowhere)
  EXPECT_TRUE(exec.SetFile(L"http://127.0.0.1:50123/"));
  exec.SetOperation(L"print");
  EXPECT_FALSE(exec.Execute());
  EXPECT_NE(trace_reader::LogText(folder).find(L"\tFile=\"http://127.0.0.1:50123/\"\t"), std::wstring::npos)
      << utf8::Encode(trace_reader::LogText(folder));
}

// The program files folder here is /opt, which a test does not write to;
// "C:\Program Files\" is the next one tried, a relative path on Linux, so
// the test builds it in its scratch folder and runs there.
TEST(DesktopHeaderExamples, GetPathExe) {
  // L"http://127.0.0.1:50123/" => unchanged (no such file, no .exe)
  EXPECT_EQ(S_Exec::GetPathEXE(L"http://127.0.0.1:50123/"), L"http://127.0.0.1:50123/");
  scratch::ScratchFolder folder;
  folder.Write("C:/Program Files/Tool/tool.exe", "");
  const std::wstring before = fixtures::SystemCurrentFolder();
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(folder.Text()));
  // L"Tool\\tool.exe"           => L"<program files>\\Tool\\tool.exe" when there
  const std::wstring found = S_Exec::GetPathEXE(L"Tool\\tool.exe");
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(before));
  EXPECT_EQ(found, L"C:\\Program Files\\Tool\\tool.exe");
}

#endif

}  // namespace
}  // namespace leafpress
