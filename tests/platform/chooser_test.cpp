/*
 * Exercises ChooseFile and BrowseForFolder. With DISPLAY or WAYLAND_DISPLAY set, they start a
 * chooser program found on PATH: zenity, or else kdialog. Here those programs are fake scripts in
 * the scratch bin folder that record their arguments, and the tests compare both the arguments and
 * the parsed answer. The double-zero-ended filter text is turned into each program's own filter
 * syntax, and the program's exit decides between an answer, a cancel and a failure. Without a
 * session or a chooser, the answer comes from a terminal prompt; TerminalPromptTest drives it
 * through a pseudo-terminal and reads back what was shown.
 */
#include "platform/chooser.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_programs.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress::platform {
namespace {

using Lines = std::vector<std::string>;

// A filter text with its zero characters, from a literal that spells them.
template <size_t N>
std::wstring Filter(const wchar_t (&text)[N]) {
  // N also counts the literal's closing zero, so N - 1 keeps every embedded zero and drops only
  // that last one; a wstring built from the pointer alone would stop at the first zero. For
  // kAllFiles, N is 22 and the text keeps 21 characters, ending in two zeros.
  return std::wstring(text, N - 1);
}

const std::wstring kAllFiles = Filter(L"All Files (*.*)\0*.*\0\0");

// A pseudo-terminal: its far end stands in for the user's terminal.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    // O_NOCTTY on both ends keeps the pseudo-terminal from becoming the test process's controlling
    // terminal. Any failing step leaves slave_ at -1, which ok() reports.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return slave_ >= 0; }
  int terminal() const { return slave_; }
  // What the user types; the line discipline keeps it until it is read.
  void Type(const std::string& keys) const { (void)!write(master_, keys.data(), keys.size()); }
  // Everything shown on the terminal so far (the prompts and the echo).
  std::string Screen() const {
    std::string shown;
    char block[1024];
    // Reads until 100 ms pass with no new output, so everything the prompt wrote and the terminal
    // echoed ends up in one string. Once output stops, it never waits longer than that.
    pollfd ready{master_, POLLIN, 0};
    while (poll(&ready, 1, 100) > 0) {
      const ssize_t got = read(master_, block, sizeof block);
      if (got <= 0) break;
      shown.append(block, static_cast<size_t>(got));
    }
    return shown;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

class ChooserTest : public ::testing::Test {
 protected:
  // path_ is built from folder_, which works because folder_ is declared first and so is
  // constructed first. DISPLAY is set and WAYLAND_DISPLAY removed, so each test starts in a
  // session marked by DISPLAY alone; the members put the variables back when destroyed.
  ChooserTest() : path_(folder_.Path("bin")) {
    folder_.MakeFolder("bin");
    display_.Set(":99");
    wayland_.Unset();
  }

  // A stand-in chooser that writes down its arguments, prints `output` and
  // ends with `exit_code`.
  void FakeChooser(const std::string& name, const std::string& output, int exit_code = 0) {
    // The script writes its arguments to the record first, then prints output with printf '%s', so
    // the text comes out exactly as given with no newline of its own, and then ends with
    // exit_code.
    fake::WriteScript(folder_, "bin/" + name,
                      fake::RecordArguments(Record(name)) + "printf '%s' '" + output + "'\nexit " +
                          std::to_string(exit_code) + "\n");
  }
  std::string Record(const std::string& name) const { return folder_.Path(name + ".args"); }
  Lines StartedWith(const std::string& name) const {
    // A fixed "(not started)" line makes a comparison with the expected arguments fail with a
    // readable message when the program never ran.
    return scratch::Exists(Record(name)) ? fake::Lines(Record(name)) : Lines{"(not started)"};
  }

  scratch::ScratchFolder folder_;
  fake::ScopedPath path_;
  scratch::ScopedVariable display_{"DISPLAY"};
  scratch::ScopedVariable wayland_{"WAYLAND_DISPLAY"};
};

TEST_F(ChooserTest, ZenityAnswerIsTheChosenFile) {
  const std::string page = folder_.Write("site/index.htm", "<p>");
  FakeChooser("zenity", page + "\n");
  const ChooserAnswer answer = ChooseFile(nullptr, folder_.Text("site"), L"Open", kAllFiles);
  // The chooser printed the path followed by a newline; the answer holds the path without it.
  EXPECT_EQ(answer.path, utf8::Decode(page));
  EXPECT_EQ(answer.error, 0u);
  // L"All Files (*.*)\0*.*\0\0"  => one entry; "*.*" means every file
  EXPECT_EQ(StartedWith("zenity"),
            Lines({"--file-selection", "--title=Open", "--filename=" + folder_.Path("site") + "/",
                   "--file-filter=All Files (*.*) | *"}));
}

TEST_F(ChooserTest, ZenityGetsEveryFilterAndNoEmptyTitleOrFolder) {
  FakeChooser("zenity", "/x\n");
  const std::wstring filter = Filter(L"Pages\0*.htm; *.html\0Style sheets\0*.css\0\0");
  // An empty title and an empty starting folder leave out --title and --filename altogether.
  // "*.htm; *.html" becomes space-separated patterns after the label and " | ".
  ChooseFile(nullptr, L"", L"", filter);
  EXPECT_EQ(StartedWith("zenity"), Lines({"--file-selection", "--file-filter=Pages | *.htm *.html",
                                          "--file-filter=Style sheets | *.css"}));
}

TEST_F(ChooserTest, WaylandAloneIsAGraphicalSession) {
  // Only WAYLAND_DISPLAY is set here, and the chooser still starts.
  display_.Unset();
  wayland_.Set("wayland-0");
  FakeChooser("zenity", "/x\n");
  EXPECT_EQ(ChooseFile(nullptr, L"", L"Open", kAllFiles).path, L"/x");
}

TEST_F(ChooserTest, ZenityFolderChoice) {
  const std::string site = folder_.MakeFolder("site");
  FakeChooser("zenity", site + "\n");
  const ChosenItemPtr item = BrowseForFolder(nullptr, L"/", L"");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(ChosenItemPath(*item), utf8::Decode(site));
  // The folder choice adds --directory, and the starting folder "/" gets no second slash appended.
  EXPECT_EQ(StartedWith("zenity"), Lines({"--file-selection", "--directory", "--filename=/"}));
}

TEST_F(ChooserTest, BackslashesOfTheInitialFolderBecomeSlashes) {
  FakeChooser("zenity", "/x\n");
  ChooseFile(nullptr, folder_.Text("site\\sub"), L"Open", kAllFiles);
  // Element 2 is the --filename argument, after --file-selection and --title=Open.
  EXPECT_EQ(StartedWith("zenity")[2], "--filename=" + folder_.Path("site/sub") + "/");
}

TEST_F(ChooserTest, CancelIsAnEmptyAnswerWithoutError) {
  // Exit code 1 with no output counts as the user's cancel: no path and error 0, and
  // BrowseForFolder gives nullptr.
  FakeChooser("zenity", "", 1);
  const ChooserAnswer answer = ChooseFile(nullptr, L"", L"Open", kAllFiles);
  EXPECT_EQ(answer.path, L"");
  EXPECT_EQ(answer.error, 0u);
  EXPECT_EQ(BrowseForFolder(nullptr, L"", L""), nullptr);
}

TEST_F(ChooserTest, ChooserThatFailsReportsAFailure) {
  struct Row {
    const char* what;
    std::string body;
  };
  // The rows show that exit codes 255 and 5, and death by a signal, all give kChooserFailed with
  // no path, even when the script printed a path before exiting with 5.
  const Row rows[] = {
      {"exit code 255", "exit 255\n"},
      {"exit code 5", "echo /x; exit 5\n"},
      {"killed", "kill -9 $$\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fake::WriteScript(folder_, "bin/zenity", row.body);
    const ChooserAnswer answer = ChooseFile(nullptr, L"", L"Open", kAllFiles);
    EXPECT_EQ(answer.path, L"");
    EXPECT_EQ(answer.error, kChooserFailed);
  }
}

TEST_F(ChooserTest, KdialogWhenZenityIsMissing) {
  const std::string page = folder_.Write("site/a b.htm", "<p>");
  FakeChooser("kdialog", page + "\n");
  // With PATH set to the bin folder alone, no system zenity can be found, so the fake kdialog is
  // the only chooser. The fake scripts still run because their shell and mv are named by absolute
  // paths.
  path_.SetOnly(folder_.Path("bin"));
  // L"Pages\0*.htm;*.html\0\0"   => patterns separated by ";"
  const std::wstring filter = Filter(L"Pages\0*.htm;*.html\0All Files (*.*)\0*.*\0\0");
  const ChooserAnswer answer = ChooseFile(nullptr, folder_.Text("site"), L"Open", filter);
  EXPECT_EQ(answer.path, utf8::Decode(page));
  // kdialog gets the title as a separate argument and the starting folder with no trailing slash.
  // Each filter entry becomes one "patterns|label" argument, with "*.*" again becoming "*".
  EXPECT_EQ(StartedWith("kdialog"), Lines({"--title", "Open", "--getopenfilename", folder_.Path("site"),
                                           "*.htm *.html|Pages", "*|All Files (*.*)"}));

  FakeChooser("kdialog", folder_.Path("site") + "\n");
  const ChosenItemPtr item = BrowseForFolder(nullptr, folder_.Text("site"), L"");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(ChosenItemPath(*item), folder_.Text("site"));
  EXPECT_EQ(StartedWith("kdialog"), Lines({"--getexistingdirectory", folder_.Path("site")}));
}

TEST_F(ChooserTest, RelativeAnswerIsMadeAbsolute) {
  // A relative answer is joined to the starting folder.
  FakeChooser("zenity", "sub/page.htm\n");
  EXPECT_EQ(ChooseFile(nullptr, folder_.Text("site"), L"Open", kAllFiles).path,
            folder_.Text("site/sub/page.htm"));
}

TEST_F(ChooserTest, NameBytesThatAreNotUtf8SurviveTheAnswer) {
  // The byte 0xE9 on its own is not valid UTF-8, so the answer keeps it as the lone surrogate
  // 0xDCE9, which carries that byte in its low bits.
  FakeChooser("zenity", folder_.Path("caf\xE9.htm") + "\n");
  EXPECT_EQ(ChooseFile(nullptr, L"", L"Open", kAllFiles).path, folder_.Text() + L"/caf\xDCE9.htm");
}

TEST_F(ChooserTest, WithoutASessionOrTerminalTheAnswerIsACancel) {
  FakeChooser("zenity", "/x\n");
  display_.Unset();
  // ScopedStream duplicates the descriptor into stdin, so closing the original right away still
  // leaves stdin open on /dev/null, which is not a terminal.
  const int nothing = open("/dev/null", O_RDONLY);
  fake::ScopedStream input(STDIN_FILENO, nothing);
  close(nothing);
  const ChooserAnswer answer = ChooseFile(nullptr, L"", L"Open", kAllFiles);
  EXPECT_EQ(answer.path, L"");
  EXPECT_EQ(answer.error, 0u);
  // No record means zenity never started: without a session the fallback is the terminal, and a
  // stdin that is not a terminal turns the call into a cancel.
  EXPECT_FALSE(scratch::Exists(Record("zenity")));
}

TEST_F(ChooserTest, NoChooserProgramAndNoTerminalIsACancel) {
  // The bin folder holds no script in this test, so no chooser is found even though DISPLAY is
  // set.
  path_.SetOnly(folder_.Path("bin"));
  const int nothing = open("/dev/null", O_RDONLY);
  fake::ScopedStream input(STDIN_FILENO, nothing);
  close(nothing);
  const ChooserAnswer answer = ChooseFile(nullptr, L"", L"Open", kAllFiles);
  EXPECT_EQ(answer.path, L"");
  EXPECT_EQ(answer.error, 0u);
}

// The terminal prompt, driven through a pseudo-terminal.
class TerminalPromptTest : public ChooserTest {
 protected:
  // With DISPLAY removed here and WAYLAND_DISPLAY removed by the base fixture, every call goes to
  // the terminal prompt.
  TerminalPromptTest() { display_.Unset(); }

  ChooserAnswer AskFile(const std::string& keys, const std::wstring& initial) {
    return Ask(keys, [&] { return ChooseFile(nullptr, initial, L"Open", kAllFiles); });
  }
  std::wstring AskFolder(const std::string& keys, const std::wstring& initial) {
    return Ask(keys, [&] {
      const ChosenItemPtr item = BrowseForFolder(nullptr, initial, L"");
      // Wraps the folder result in a ChooserAnswer so both kinds of call can share Ask; a null
      // item becomes an empty path.
      return ChooserAnswer{item ? ChosenItemPath(*item) : L"", 0};
    }).path;
  }

  template <typename Chooser>
  ChooserAnswer Ask(const std::string& keys, Chooser choose) {
    // ADD_FAILURE records the failure but lets the test go on.
    if (!terminal_.ok()) ADD_FAILURE() << "no pseudo-terminal";
    // The keys are typed before the call, and the terminal holds them until read. The prompt takes
    // them as if they were typed while it waited, so the call never blocks on an empty terminal.
    terminal_.Type(keys);
    ChooserAnswer answer;
    {
      // The prompt reads stdin and writes to stderr, so both point at the terminal. The block ends
      // before Screen, so the original streams are back when the screen is read.
      fake::ScopedStream input(STDIN_FILENO, terminal_.terminal());
      fake::ScopedStream errors(STDERR_FILENO, terminal_.terminal());
      answer = choose();
    }
    screen_ = terminal_.Screen();
    return answer;
  }

  PseudoTerminal terminal_;
  std::string screen_;
};

TEST_F(TerminalPromptTest, AnswersAreAbsolutePaths) {
  folder_.Write("site/sub/page.htm", "<p>");
  folder_.Write("site/a b.htm", "<p>");
  folder_.Write("home/notes.htm", "<p>");
  struct Row {
    const char* keys;
    std::string path;
  };
  // Leading spaces, surrounding single or double quotes and a trailing space are all stripped, and
  // "~" is expanded. The last row expects the home folder to be the scratch folder's "home".
  const Row rows[] = {
      {"sub/page.htm\n", "site/sub/page.htm"},
      {"a b.htm\n", "site/a b.htm"},
      {"'a b.htm' \n", "site/a b.htm"},  // as terminals paste a dropped file
      {"  \"sub/page.htm\"\n", "site/sub/page.htm"},
      {"sub\n", "site/sub"},  // a folder is a fine answer too
      {"~/notes.htm\n", "home/notes.htm"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    const ChooserAnswer answer = AskFile(row.keys, folder_.Text("site"));
    EXPECT_EQ(answer.path, folder_.Text(row.path));
    EXPECT_EQ(answer.error, 0u);
  }
  const std::string absolute = folder_.Path("site/a b.htm");
  // An absolute answer is kept as typed, only decoded, and is not joined to the starting folder.
  EXPECT_EQ(AskFile(absolute + "\n", folder_.Text("site")).path, utf8::Decode(absolute));
}

TEST_F(TerminalPromptTest, PromptNamesTheTitleAndTheStartingFolder) {
  folder_.Write("site/page.htm", "<p>");
  AskFile("page.htm\n", folder_.Text("site"));
  EXPECT_NE(screen_.find("Open"), std::string::npos) << screen_;
  EXPECT_NE(screen_.find("an empty line cancels"), std::string::npos) << screen_;
  EXPECT_NE(screen_.find("Relative paths start in " + folder_.Path("site")), std::string::npos) << screen_;
  EXPECT_NE(screen_.find("> "), std::string::npos) << screen_;
}

TEST_F(TerminalPromptTest, RelativeAnswerWithoutStartingFolderStartsInTheCurrentOne) {
  folder_.Write("site/page.htm", "<p>");
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  // The working folder changes just for the call and is restored before any expectation runs, so a
  // failing check does not leave the process in the scratch folder.
  ASSERT_EQ(chdir(folder_.Path("site").c_str()), 0);
  const ChooserAnswer answer = AskFile("page.htm\n", L"");
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(answer.path, folder_.Text("site/page.htm"));
}

TEST_F(TerminalPromptTest, MissingPathIsAskedAgain) {
  folder_.Write("site/page.htm", "<p>");
  // After "Not found", the prompt asks again and takes the second line.
  const ChooserAnswer answer = AskFile("missing.htm\npage.htm\n", folder_.Text("site"));
  EXPECT_EQ(answer.path, folder_.Text("site/page.htm"));
  EXPECT_NE(screen_.find("Not found: " + folder_.Path("site/missing.htm")), std::string::npos) << screen_;
}

TEST_F(TerminalPromptTest, EmptyLineOrEndOfInputCancels) {
  folder_.Write("site/page.htm", "<p>");
  // "\x04" is the terminal's end-of-file key, which makes the read return nothing. The last case
  // shows that an empty line still cancels after a not-found answer.
  for (const char* keys : {"\n", "   \n", "\x04", "missing.htm\n\n"}) {
    SCOPED_TRACE(keys);
    const ChooserAnswer answer = AskFile(keys, folder_.Text("site"));
    EXPECT_EQ(answer.path, L"");
    EXPECT_EQ(answer.error, 0u);
  }
}

TEST_F(TerminalPromptTest, FolderPromptTakesFoldersOnly) {
  folder_.Write("site/page.htm", "<p>");
  // "." is accepted and returned joined to the starting folder but not normalized, as "site/.".
  EXPECT_EQ(AskFolder("page.htm\n.\n", folder_.Text("site")), folder_.Text("site/."));
  EXPECT_NE(screen_.find("Not a folder: " + folder_.Path("site/page.htm")), std::string::npos) << screen_;
  EXPECT_NE(screen_.find("Choose a folder"), std::string::npos) << screen_;
  EXPECT_EQ(AskFolder("\n", folder_.Text("site")), L"");
}

TEST_F(TerminalPromptTest, UsedInAGraphicalSessionWithoutChooserPrograms) {
  // DISPLAY is set but PATH holds no chooser, so the terminal prompt is used instead.
  display_.Set(":99");
  path_.SetOnly(folder_.Path("bin"));
  folder_.Write("site/page.htm", "<p>");
  EXPECT_EQ(AskFile("page.htm\n", folder_.Text("site")).path, folder_.Text("site/page.htm"));
}

TEST_F(TerminalPromptTest, OnlyTheAnswerLineIsTakenFromInput) {
  folder_.Write("site/page.htm", "<p>");
  AskFile("page.htm\nnext line\n", folder_.Text("site"));
  // Whatever the prompt did not consume is still in the terminal's input. Reading it without
  // blocking finds only "next line\n", so the prompt read exactly one line. O_NONBLOCK keeps the
  // test from hanging if nothing is left, and the old flags are put back afterwards.
  std::string rest(64, '\0');
  const int flags = fcntl(terminal_.terminal(), F_GETFL);
  fcntl(terminal_.terminal(), F_SETFL, flags | O_NONBLOCK);
  const ssize_t got = read(terminal_.terminal(), rest.data(), rest.size());
  fcntl(terminal_.terminal(), F_SETFL, flags);
  ASSERT_GT(got, 0);
  EXPECT_EQ(rest.substr(0, static_cast<size_t>(got)), "next line\n");
}

TEST(DesktopWithoutConsoleOrNetworkDrives, Answers) {
  // On this platform there is no console window and no network drive, so these give nullptr, false
  // and an empty name.
  EXPECT_EQ(ConsoleWindow(), nullptr);
  EXPECT_FALSE(IsRemoteDrive(L"Z:"));
  EXPECT_EQ(DriveRemoteName(L"Z:"), L"");
  SelectChooserFolder(nullptr, L"/tmp");  // nothing to select in: no effect
}

}  // namespace
}  // namespace leafpress::platform
