/*
 * Tests the desktop choosers by placing a zenity script in a scratch bin folder named by path_,
 * recording each argument list it receives, and checking both the answer and those arguments.
 * ask_path keeps a remembered path between calls, so its tests start with a cancel, which empties
 * it. The Windows-named helpers at the end are checked for their empty or unchanged answers here.
 */
#include "desktop/choosers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_programs.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress {
namespace {

using Lines = std::vector<std::string>;

// The choosers run as zenity stand-ins in a pretended graphical session.
class ChoosersTest : public ::testing::Test {
 protected:
  // path_ is built from folder_, so folder_ must stay declared before it; the bin folder itself is
  // made in the body.
  ChoosersTest() : path_(folder_.Path("bin")) {
    folder_.MakeFolder("bin");
    // A set DISPLAY and no WAYLAND_DISPLAY pretend a graphical session without Wayland.
    display_.Set(":99");
    wayland_.Unset();
    page_ = folder_.Write("site/index.htm", "<p>");
  }

  // The next chooser answers `output` with `exit_code` (1 is a cancel).
  void NextAnswer(const std::string& output, int exit_code = 0) {
    // Removing the record first lets ShownWith report "(not shown)" when no chooser ran.
    unlink(Record().c_str());
    fake::WriteScript(folder_, "bin/zenity",
                      fake::RecordArguments(Record()) + "printf '%s\\n' '" + output + "'\nexit " +
                          std::to_string(exit_code) + "\n");
  }
  void NextCancel() { NextAnswer("", 1); }
  std::string Record() const { return folder_.Path("zenity.args"); }
  Lines ShownWith() const {
    return scratch::Exists(Record()) ? fake::Lines(Record()) : Lines{"(not shown)"};
  }
  Lines FileChooser(const std::string& start) const {
    Lines shown{"--file-selection", "--title=Open"};
    // A starting folder is passed with a trailing slash.
    if (!start.empty()) shown.push_back("--filename=" + start + "/");
    shown.push_back("--file-filter=All Files (*.*) | *");
    return shown;
  }

  scratch::ScratchFolder folder_;
  fake::ScopedPath path_;
  scratch::ScopedVariable display_{"DISPLAY"};
  scratch::ScopedVariable wayland_{"WAYLAND_DISPLAY"};
  std::string page_;
};

TEST_F(ChoosersTest, AskPathRemembersTheLastAnswer) {
  NextCancel();  // whatever an earlier test left, the memory is empty now
  EXPECT_EQ(ask_path(false), L"");

  NextAnswer(page_);
  EXPECT_EQ(ask_path(false), utf8::Decode(page_));
  // With an empty memory, no --filename is given.
  EXPECT_EQ(ShownWith(), FileChooser(""));

  NextAnswer(page_);
  EXPECT_EQ(ask_path(false), utf8::Decode(page_));
  EXPECT_EQ(ShownWith(), FileChooser(folder_.Path("site")));  // the chosen file's folder

  NextCancel();
  EXPECT_EQ(ask_path(false), L"");
  // The cancelled chooser still starts at the remembered folder; the memory is emptied only
  // afterwards.
  EXPECT_EQ(ShownWith(), FileChooser(folder_.Path("site")));

  NextCancel();
  EXPECT_EQ(ask_path(false), L"");
  EXPECT_EQ(ShownWith(), FileChooser(""));  // a cancel forgets
}

TEST_F(ChoosersTest, AskPathForAFolder) {
  NextCancel();
  EXPECT_EQ(ask_path(true), L"");
  // An empty memory is no folder; its folder part is the root.
  EXPECT_EQ(ShownWith(), Lines({"--file-selection", "--directory", "--filename=/"}));

  NextAnswer(page_);
  // Remembers a file, so the folder chooser starts at that file's folder.
  ask_path(false);
  NextAnswer(folder_.Path("site"));
  EXPECT_EQ(ask_path(true), folder_.Text("site"));
  EXPECT_EQ(ShownWith(), Lines({"--file-selection", "--directory", "--filename=" + folder_.Path("site") + "/"}));

  NextAnswer(folder_.Path("site"));
  ask_path(true);  // a remembered folder is where the next one starts
  EXPECT_EQ(ShownWith(), Lines({"--file-selection", "--directory", "--filename=" + folder_.Path("site") + "/"}));
  NextCancel();
  // Leaves the memory empty for later tests.
  ask_path(true);
}

TEST_F(ChoosersTest, FileChooserStartingFolder) {
  folder_.MakeFolder("site/sub");
  struct Row {
    std::string default_name;
    std::string start;
  };
  // A folder starts there. A file, existing or not, starts at its folder, and a path whose folder
  // is missing gives no start.
  const Row rows[] = {
      {"", ""},
      {folder_.Path("site"), folder_.Path("site")},
      {folder_.Path("site/sub"), folder_.Path("site/sub")},
      {page_, folder_.Path("site")},
      {folder_.Path("site/missing.htm"), folder_.Path("site")},
      {folder_.Path("gone/missing.htm"), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.default_name);
    NextAnswer(page_);
    EXPECT_EQ(FD_GetOpenFile(nullptr, utf8::Decode(row.default_name).c_str(), L"", L"Open"),
              utf8::Decode(page_));
    EXPECT_EQ(ShownWith(), FileChooser(row.start));
  }
}

TEST_F(ChoosersTest, FileChooserFilterAndTitle) {
  NextAnswer(page_);
  // Name and patterns alternate between bars, semicolons become spaces, and the trailing double
  // bar adds no filter.
  FD_GetOpenFile(nullptr, L"", L"Pages|*.htm;*.html|Style sheets|*.css||", L"Pick a page");
  EXPECT_EQ(ShownWith(), Lines({"--file-selection", "--title=Pick a page",
                                "--file-filter=Pages | *.htm *.html", "--file-filter=Style sheets | *.css"}));
}

TEST_F(ChoosersTest, FileChooserFailureIsReportedOnTheErrorStream) {
  const std::string errors = folder_.Write("errors.txt", "");
  struct Row {
    const char* what;
    int exit_code;
    std::string written;
  };
  // A cancel writes nothing to standard error, while exit 255 writes the line shown; both answer
  // L"".
  const Row rows[] = {{"cancel", 1, ""}, {"failure", 255, "ffff\n"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    NextAnswer("", row.exit_code);
    // O_TRUNC empties the file for each row.
    const int sink = open(errors.c_str(), O_WRONLY | O_TRUNC);
    std::wstring answer;
    {
      fake::ScopedStream error_stream(STDERR_FILENO, sink);
      answer = FD_GetOpenFile(nullptr, L"", L"", L"Open");
    }
    close(sink);
    EXPECT_EQ(answer, L"");
    EXPECT_EQ(scratch::Contents(errors), row.written);
  }
}

TEST_F(ChoosersTest, FolderChooserStartingFolder) {
  struct Row {
    std::string init;
    std::string start;
  };
  // Unlike the file chooser, the folder chooser passes the folder part without checking that it
  // exists.
  const Row rows[] = {
      {"", "/"},
      {folder_.Path("site"), folder_.Path("site/")},
      {page_, folder_.Path("site/")},
      {folder_.Path("gone/x"), folder_.Path("gone/")},  // not checked: the chooser copes
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.init);
    NextAnswer(folder_.Path("site"));
    EXPECT_EQ(Browse_Folder(nullptr, utf8::Decode(row.init).c_str(), L""), folder_.Text("site"));
    EXPECT_EQ(ShownWith(), Lines({"--file-selection", "--directory", "--filename=" + row.start}));
  }
  NextCancel();
  EXPECT_EQ(Browse_Folder(nullptr, L"", L"Where?"), L"");
  // A title comes before --filename, and an empty start becomes the root.
  EXPECT_EQ(ShownWith(), Lines({"--file-selection", "--directory", "--title=Where?", "--filename=/"}));
}

TEST(BrowseCallback, AnswersOnlyTheReadyMessage) {
  const std::wstring folder = L"/site";
  const auto data = reinterpret_cast<std::intptr_t>(folder.c_str());
  struct Row {
    uint32_t message;
    int result;
  };
  // Only message 1 is answered with 1.
  const Row rows[] = {{1, 1}, {0, 0}, {2, 0}, {3, 0}, {0x467, 0}, {0xFFFFFFFF, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(SH_BrowseCallback(nullptr, row.message, 0, data), row.result);
  }
  // A zero data value still answers the ready message.
  EXPECT_EQ(SH_BrowseCallback(nullptr, 1, 0, 0), 1);
}

TEST(ChosenItemPath, NoItemHasNoPath) { EXPECT_EQ(SH_GetPathFromIDList(nullptr), L""); }

TEST(ConsoleWindow, NoneHere) { EXPECT_EQ(GetConsoleHwnd(), nullptr); }

// Drive-letter, UNC and POSIX paths all come back unchanged.
TEST(RemoteName, PathsWithoutNetworkDrivesStayUnchanged) {
  for (const wchar_t* path : {L"", L"Z", L"Z:", L"C:\\docs\\a.htm", L"Z:\\docs\\a.htm", L"/site/a.htm",
                              L"\\\\server\\share\\a.htm", L":x"}) {
    SCOPED_TRACE(utf8::Encode(path));
    EXPECT_EQ(W_get_remote_name(path), path);
  }
}

}  // namespace
}  // namespace leafpress
