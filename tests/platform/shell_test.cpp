#include "platform/shell.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <climits>
#include <string>
#include <vector>

#include "platform/fake_programs.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress::platform {
namespace {

using Lines = std::vector<std::string>;

class ShellOpenTest : public ::testing::Test {
 protected:
  // path_ is built from folder_.Path, which works only because folder_ is declared before path_,
  // and members are constructed in declaration order. BROWSER is unset so that addresses go to
  // xdg-open unless a test sets it.
  ShellOpenTest() : path_(folder_.Path("bin")) {
    folder_.MakeFolder("bin");
    browser_.Unset();
  }

  // A stand-in for a program on PATH that writes down its arguments.
  std::string FakeProgram(const std::string& name) {
    // Returns the record path that the script will write to.
    fake::WriteScript(folder_, "bin/" + name, fake::RecordArguments(Record(name)));
    return Record(name);
  }
  std::string Record(const std::string& name) const { return folder_.Path(name + ".args"); }

  // What the stand-in was started with, once it has run.
  Lines StartedWith(const std::string& name) const {
    // If the record never appears, a single "(not started)" line is returned, so the comparison
    // fails with a readable value.
    return fake::WaitForFile(Record(name)) ? fake::Lines(Record(name)) : Lines{"(not started)"};
  }

  // Only file is set; operation, parameters and directory keep their defaults.
  static ShellRequest Open(const std::wstring& file) {
    ShellRequest request;
    request.file = file;
    return request;
  }

  scratch::ScratchFolder folder_;
  fake::ScopedPath path_;
  scratch::ScopedVariable browser_{"BROWSER"};
};

TEST_F(ShellOpenTest, AddressGoesToXdgOpen) {
  FakeProgram("xdg-open");
  // Any result above 32 counts as started here.
  EXPECT_GT(ShellOpen(Open(L"http://127.0.0.1:50123/")), 32u);
  EXPECT_EQ(StartedWith("xdg-open"), Lines({"http://127.0.0.1:50123/"}));
}

TEST_F(ShellOpenTest, AddressGoesToBrowserVariableWhenSet) {
  FakeProgram("xdg-open");
  FakeProgram("fake-browser");
  struct Row {
    const char* browser;
    Lines started_with;
  };
  // A bare command gets the address appended; extra words stay ahead of it; "%s" is replaced in
  // place and no address is appended; a colon-separated list is tried in order, skipping missing
  // entries; quotes group words.
  const Row rows[] = {
      {"fake-browser", {"http://127.0.0.1:50000/a%20b"}},
      {"fake-browser --new-window", {"--new-window", "http://127.0.0.1:50000/a%20b"}},
      {"fake-browser --url=%s --x", {"--url=http://127.0.0.1:50000/a%20b", "--x"}},
      {"no-such-browser:fake-browser", {"http://127.0.0.1:50000/a%20b"}},
      {"\"fake-browser\" \"two words\"", {"two words", "http://127.0.0.1:50000/a%20b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.browser);
    unlink(Record("fake-browser").c_str());
    browser_.Set(row.browser);
    EXPECT_EQ(ShellOpen(Open(L"http://127.0.0.1:50000/a%20b")), kShellStarted);
    EXPECT_EQ(StartedWith("fake-browser"), row.started_with);
  }
  // With BROWSER set, xdg-open never ran in any row.
  EXPECT_FALSE(scratch::Exists(Record("xdg-open")));
}

TEST_F(ShellOpenTest, BrowserVariableWithNothingInstalledIsNotFound) {
  browser_.Set("no-such-browser:another-missing-one");
  // When every colon-separated candidate is missing, the result is kShellFileNotFound.
  EXPECT_EQ(ShellOpen(Open(L"http://127.0.0.1:50000/")), kShellFileNotFound);
}

TEST_F(ShellOpenTest, DocumentsAndFoldersGoToXdgOpen) {
  FakeProgram("xdg-open");
  const std::string page = folder_.Write("site/my page.htm", "<p>");
  const std::string plus = folder_.Write("site/a+b.htm", "<p>");
  // Holds the slash-separated path that the backslashed request below must be turned into.
  const std::string with_backslashes = folder_.Path("site/my page.htm");
  // A name with a space, a name with '+' and a folder are each passed as one unaltered argument.
  for (const std::string& path : {page, plus, folder_.Path("site")}) {
    SCOPED_TRACE(path);
    unlink(Record("xdg-open").c_str());
    EXPECT_EQ(ShellOpen(Open(utf8::Decode(path))), kShellStarted);
    EXPECT_EQ(StartedWith("xdg-open"), Lines({path}));
  }
  // The system writes backslashes; the operating system gets slashes.
  unlink(Record("xdg-open").c_str());
  std::wstring backslashed = folder_.Text("site\\my page.htm");
  EXPECT_EQ(ShellOpen(Open(backslashed)), kShellStarted);
  EXPECT_EQ(StartedWith("xdg-open"), Lines({with_backslashes}));
}

// A relative name starting with '-' must reach the opener as "./-x.htm", so it cannot be read as
// an option; the working folder is restored before the checks.
TEST_F(ShellOpenTest, RelativeNameThatLooksLikeAnOptionStaysAName) {
  FakeProgram("xdg-open");
  folder_.Write("site/-x.htm", "<p>");
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(folder_.Path("site").c_str()), 0);
  const auto result = ShellOpen(Open(L"-x.htm"));
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(result, kShellStarted);
  EXPECT_EQ(StartedWith("xdg-open"), Lines({"./-x.htm"}));
}

TEST_F(ShellOpenTest, ProgramsRunWithTheirParameters) {
  // A full path to an executable runs it directly. Its parameters are split with quotes grouping
  // words, while backslashes in "C:\dir\f.htm" are kept.
  const std::string tool = fake::WriteScript(folder_, "tools/tool", fake::RecordArguments(Record("tool")));
  ShellRequest request = Open(utf8::Decode(tool));
  request.parameters = L"-v \"two words\" C:\\dir\\f.htm";
  EXPECT_EQ(ShellOpen(request), kShellStarted);
  EXPECT_EQ(StartedWith("tool"), Lines({"-v", "two words", "C:\\dir\\f.htm"}));
}

TEST_F(ShellOpenTest, BareProgramNameIsSearchedOnPath) {
  FakeProgram("some-tool");
  ShellRequest request = Open(L"some-tool");
  request.parameters = L"a b";
  EXPECT_EQ(ShellOpen(request), kShellStarted);
  EXPECT_EQ(StartedWith("some-tool"), Lines({"a", "b"}));
}

TEST_F(ShellOpenTest, WorkingFolderIsTheDirectoryGiven) {
  // The script records its working folder; a directory that does not exist must give a result of
  // 32 or below.
  fake::WriteScript(folder_, "bin/where", "pwd > '" + Record("where") + "'\n");
  ShellRequest request = Open(L"where");
  request.directory = folder_.Text("site");
  folder_.MakeFolder("site");
  EXPECT_EQ(ShellOpen(request), kShellStarted);
  EXPECT_EQ(StartedWith("where"), Lines({folder_.Path("site")}));

  request.directory = folder_.Text("no-such-folder");
  EXPECT_LE(ShellOpen(request), 32u);
}

TEST_F(ShellOpenTest, ProgramStartsDetachedFromUs) {
  // An inheritable descriptor of ours, an ignored signal and a blocked one
  // must not reach the started program.
  const int opened = open("/dev/null", O_RDONLY);
  const int ours = fcntl(opened, F_DUPFD, 50);  // clear of the shell's own
  close(opened);
  ASSERT_GE(ours, 0);
  // SIGUSR1 is ignored in this process until ShellOpen returns, after which the saved action is
  // restored.
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &saved);
  // The probe writes six lines to a ".part" file and then renames it, so the record appears whole.
  // The lines are the targets of descriptors 0 to 2, whether our descriptor is open, the session
  // id (field 6 of /proc/$$/stat) and the SigIgn line.
  fake::WriteScript(folder_, "bin/probe",
                    "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
                    "err=$(readlink /proc/$$/fd/2)\n"
                    "if [ -e /proc/$$/fd/" + std::to_string(ours) + " ]; then fd=inherited; else fd=closed; fi\n"
                    "sid=$(cut -d' ' -f6 /proc/$$/stat); ign=$(grep '^SigIgn' /proc/$$/status)\n"
                    "printf '%s\\n' \"$in\" \"$out\" \"$err\" \"$fd\" \"$sid\" \"$ign\" > '" +
                        Record("probe") + ".part'\n"
                    "/bin/mv '" + Record("probe") + ".part' '" + Record("probe") + "'\n");
  const auto result = ShellOpen(Open(L"probe"));
  sigaction(SIGUSR1, &saved, nullptr);
  close(ours);
  ASSERT_EQ(result, kShellStarted);
  const Lines seen = StartedWith("probe");
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], "/dev/null");
  EXPECT_EQ(seen[1], "/dev/null");
  EXPECT_EQ(seen[2], "/dev/null");
  EXPECT_EQ(seen[3], "closed");
  EXPECT_NE(seen[4], std::to_string(getsid(0)));  // a session of its own
  ASSERT_EQ(seen[5].find("SigIgn:\t"), 0u) << seen[5];
  // SigIgn is a hex mask read after the 8 characters of "SigIgn:\t"; bit (signal − 1) is set when
  // that signal is ignored.
  const unsigned long long ignored = std::stoull(seen[5].substr(8), nullptr, 16);
  EXPECT_EQ((ignored >> (SIGUSR1 - 1)) & 1, 0u) << seen[5];
}

TEST_F(ShellOpenTest, DoesNotWaitForTheProgramAndLeavesNoChild) {
  // The stand-in finishes only once the test lets it, after ShellOpen has
  // come back; had ShellOpen waited, it would find the record there.
  const std::string go = folder_.Path("go");
  fake::WriteScript(folder_, "bin/xdg-open",
                    "i=0; while [ ! -e '" + go + "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n" +
                        fake::RecordArguments(Record("xdg-open")));
  EXPECT_EQ(ShellOpen(Open(L"http://127.0.0.1:50000/")), kShellStarted);
  // The record is still absent right after ShellOpen returns, which shows it did not wait; the
  // script gives up waiting after 1000 sleeps of 0.01 s.
  EXPECT_FALSE(scratch::Exists(Record("xdg-open")));
  folder_.Write("go", "");
  EXPECT_EQ(StartedWith("xdg-open"), Lines({"http://127.0.0.1:50000/"}));
  int status = 0;
  // With WNOHANG and pid -1, waitpid fails with ECHILD only when this process has no child at all.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);  // nothing of ours to reap
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(ShellOpenTest, Refusals) {
  FakeProgram("xdg-open");
  const std::string page = folder_.Write("site/page.htm", "<p>");
  struct Row {
    const char* what;
    std::optional<std::wstring> operation;
    std::optional<std::wstring> file;
    std::uintptr_t result;
  };
  // A path below a regular file gives kShellPathNotFound; the verbs print, edit, find and unknown
  // ones, and explore on anything but a folder, give kShellNoAssociation; no row may start
  // xdg-open.
  const Row rows[] = {
      {"no file", std::nullopt, std::nullopt, kShellFileNotFound},
      {"empty file", std::nullopt, L"", kShellFileNotFound},
      {"missing document", std::nullopt, folder_.Text("site/missing.doc"), kShellFileNotFound},
      {"missing relative path", std::nullopt, L"C:\\missing.doc", kShellFileNotFound},
      {"missing bare name", std::nullopt, L"no-such-program-here", kShellFileNotFound},
      // ENOTDIR => 3, anything else => kShellOtherError
      {"below a file", std::nullopt, utf8::Decode(page) + L"/x.htm", kShellPathNotFound},
      {"network path", std::nullopt, L"\\\\server\\share\\a.htm", kShellFileNotFound},
      {"NUL in the name", std::nullopt, utf8::Decode(page) + std::wstring(1, L'\0'), kShellFileNotFound},
      {"print", L"print", utf8::Decode(page), kShellNoAssociation},
      {"edit", L"edit", utf8::Decode(page), kShellNoAssociation},
      {"find", L"find", utf8::Decode(page), kShellNoAssociation},
      {"unknown verb", L"frobnicate", utf8::Decode(page), kShellNoAssociation},
      {"explore a file", L"explore", utf8::Decode(page), kShellNoAssociation},
      {"explore an address", L"explore", L"http://127.0.0.1:50000/", kShellNoAssociation},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ShellRequest request;
    request.operation = row.operation;
    request.file = row.file;
    EXPECT_EQ(ShellOpen(request), row.result);
  }
  EXPECT_FALSE(scratch::Exists(Record("xdg-open")));
}

TEST_F(ShellOpenTest, OpenVerbsOpen) {
  FakeProgram("xdg-open");
  const std::wstring site = utf8::Decode(folder_.MakeFolder("site"));
  // verb absent, "" or "open"; "explore" for a folder   => opened
  for (const std::wstring verb : {L"", L"open", L"explore"}) {
    SCOPED_TRACE(utf8::Encode(verb));
    unlink(Record("xdg-open").c_str());
    ShellRequest request = Open(site);
    request.operation = verb;
    EXPECT_EQ(ShellOpen(request), kShellStarted);
    EXPECT_EQ(StartedWith("xdg-open"), Lines({folder_.Path("site")}));
  }
}

TEST_F(ShellOpenTest, OpenerMissingIsNotFound) {
  // With only "bin" as the search path and no opener written there, both an address and a folder
  // give kShellFileNotFound.
  path_.SetOnly(folder_.Path("bin"));
  // the opener (xdg-open, $BROWSER) not installed      => kShellFileNotFound
  EXPECT_EQ(ShellOpen(Open(L"http://127.0.0.1:50000/")), kShellFileNotFound);
  EXPECT_EQ(ShellOpen(Open(folder_.Text())), kShellFileNotFound);
}

TEST_F(ShellOpenTest, OpenerNotExecutableIsDenied) {
  // Even root may not run a file without any execute bit.
  path_.SetOnly(folder_.Path("bin"));
  const std::string opener = folder_.Write("bin/xdg-open", "#!/bin/sh\n");
  // An opener with no execute bit set at all yields kShellAccessDenied.
  chmod(opener.c_str(), 0644);
  // spawn refused: EACCES/EPERM => 5, ENOMEM/EAGAIN => 8, ENOEXEC => 11,
  EXPECT_EQ(ShellOpen(Open(L"http://127.0.0.1:50000/")), kShellAccessDenied);
}

TEST_F(ShellOpenTest, ProgramOfUnknownFormatIsBadFormat) {
  // An executable file whose contents are neither a script nor a recognised program gives
  // kShellBadFormat.
  const std::string tool = folder_.Write("tools/tool", std::string("\x01\x02garbage", 9));
  chmod(tool.c_str(), 0755);
  EXPECT_EQ(ShellOpen(Open(utf8::Decode(tool))), kShellBadFormat);
}

TEST(HasUrlScheme, Cases) {
  struct Row {
    std::wstring text;
    bool scheme;
  };
  // A scheme is a letter followed by letters, digits, '+', '-' or '.', then ':'. A single letter
  // before the colon counts as a drive, so "C:a.doc" is false; a leading digit, a leading colon, a
  // space or a leading '/' also rule a scheme out.
  const Row rows[] = {
      {L"http://127.0.0.1:50123/", true}, {L"https://x/", true},  {L"mailto:a@b", true},
      {L"file:///tmp/a.htm", true},       {L"a+b-c.d:x", true},   {L"ab:", true},
      {L"C:\\a.doc", false},              {L"C:a.doc", false},    {L"a.htm", false},
      {L":x", false},                     {L"1ab:x", false},      {L"", false},
      {L"/tmp/a:b", false},               {L"ab", false},         {L"a b:c", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.text));
    EXPECT_EQ(HasUrlScheme(row.text), row.scheme);
  }
}

TEST(SplitParameters, Cases) {
  struct Row {
    std::wstring parameters;
    std::vector<std::wstring> arguments;
  };
  // Spaces and tabs separate arguments; quotes group text and may sit inside a word, so pre"fix
  // mid"post gives "prefix midpost"; \" gives a literal quote while other backslashes stay; ""
  // gives one empty argument; an unclosed quote runs to the end.
  const Row rows[] = {
      {L"", {}},
      {L"   \t ", {}},
      {L"a", {L"a"}},
      {L"a  \"b c\"", {L"a", L"b c"}},
      {L"\"\"", {L""}},
      {L"x\\\"y", {L"x\"y"}},
      {L"C:\\dir\\f", {L"C:\\dir\\f"}},
      {L"pre\"fix mid\"post next", {L"prefix midpost", L"next"}},
      {L"\"open end", {L"open end"}},
      {L"\ta\tb ", {L"a", L"b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.parameters));
    EXPECT_EQ(SplitParameters(row.parameters), row.arguments);
  }
}

}  // namespace
}  // namespace leafpress::platform
