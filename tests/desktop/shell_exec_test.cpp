/*
 * Checks the shell-execute wrapper on Linux. Each fixture puts a scratch bin folder on the PATH
 * that holds a fake xdg-open, which records its arguments in a file, so a test can read back
 * exactly what was opened. Failures are checked through the entry they leave in the trace log
 * below the scratch folder, where the ShellError_Text message appears with tabs between its lines.
 * ShellError_Text and the program-file lookup of GetPathEXE are also tested directly, the lookup
 * after changing into the scratch folder so that Windows-style relative folders can be built
 * there.
 */
#include "desktop/shell_exec.hpp"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "desktop/trace_log_reader.hpp"
#include "platform/fake_programs.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress {
namespace {

using Lines = std::vector<std::string>;

class ShellExecTest : public ::testing::Test {
 protected:
  // path_ is built from folder_, which works only because folder_ is declared first and is
  // therefore constructed first.
  ShellExecTest() : path_(folder_.Path("bin")) {
    folder_.MakeFolder("bin");
    // BROWSER is unset so that each test starts without it, whatever the environment running the
    // tests holds.
    browser_.Unset();
    fake::WriteScript(folder_, "bin/xdg-open", fake::RecordArguments(Record("xdg-open")));
  }

  std::string Record(const std::string& name) const { return folder_.Path(name + ".args"); }
  Lines Opened(const std::string& by = "xdg-open") const {
    // The record is waited for because the opener may write it only after Execute returns. If the
    // record never appears, "(not started)" makes the comparison fail with a readable value.
    const Lines seen = fake::WaitForFile(Record(by)) ? fake::Lines(Record(by)) : Lines{"(not started)"};
    // Deleting the record lets a second Execute be checked on its own, as the repeat test needs.
    unlink(Record(by).c_str());
    return seen;
  }
  std::wstring TraceLog() const { return trace_reader::LogText(folder_); }

  scratch::ScratchFolder folder_;
  fake::ScopedPath path_;
  scratch::ScopedVariable browser_{"BROWSER"};
};

TEST_F(ShellExecTest, AddressOpensInTheBrowserWithTheDefaultVerb) {
  S_Exec exec;
  // The address reaches xdg-open as a single argument, and a successful open writes no trace
  // entry.
  EXPECT_TRUE(exec.SetFile(L"http://127.0.0.1:50123/"));
  EXPECT_TRUE(exec.Execute());
  EXPECT_EQ(Opened(), Lines({"http://127.0.0.1:50123/"}));
  EXPECT_EQ(TraceLog(), L"");
}

TEST_F(ShellExecTest, ExecuteRepeatsTheSameRequest) {
  // The space in the file name must reach the opener inside a single argument.
  const std::string page = folder_.Write("site/my page.htm", "<p>");
  S_Exec exec;
  exec.SetFile(utf8::Decode(page).c_str());
  EXPECT_TRUE(exec.Execute());
  EXPECT_EQ(Opened(), Lines({page}));
  EXPECT_TRUE(exec.Execute());
  EXPECT_EQ(Opened(), Lines({page}));
}

TEST_F(ShellExecTest, ParametersStandInForAMissingFile) {
  const std::string page = folder_.Write("site/page.htm", "<p>");
  S_Exec exec;
  // With no file set, the parameters are what gets opened.
  exec.SetParamaters(utf8::Decode(page).c_str());
  EXPECT_TRUE(exec.Execute());
  EXPECT_EQ(Opened(), Lines({page}));
}

TEST_F(ShellExecTest, ProgramGetsItsParameters) {
  const std::string tool = fake::WriteScript(folder_, "tools/tool", fake::RecordArguments(Record("tool")));
  S_Exec exec;
  exec.SetFile(utf8::Decode(tool).c_str());
  // The parameter text is split like a command line: the quotes group a b into one argument and
  // are dropped.
  exec.SetParamaters(L"--name \"a b\"");
  EXPECT_TRUE(exec.Execute());
  EXPECT_EQ(Opened("tool"), Lines({"--name", "a b"}));
}

TEST_F(ShellExecTest, SettersReplaceTheirText) {
  const std::string first = folder_.Write("site/first.htm", "<p>");
  const std::string second = folder_.Write("site/second.htm", "<p>");
  S_Exec exec;
  exec.SetFile(utf8::Decode(first).c_str());
  // The second SetFile replaces the first. Show mode 0 and the verb open are accepted and do not
  // change what is opened.
  exec.SetFile(utf8::Decode(second).c_str());
  EXPECT_TRUE(exec.SetShowCmd(0));
  EXPECT_TRUE(exec.SetOperation(L"open"));
  EXPECT_TRUE(exec.Execute());
  EXPECT_EQ(Opened(), Lines({second}));
}

TEST_F(ShellExecTest, MissingDocumentIsTracedAndFails) {
  const std::wstring missing = folder_.Text("site/missing.doc");
  S_Exec exec;
  exec.SetFile(missing.c_str());
  EXPECT_FALSE(exec.Execute());
  // The entry holds the message for value 2, with its lines joined by tabs and ended by \r\n, and
  // the opener is never started.
  const std::wstring entry = L"\tThe specified file was not found.\tOperation=\"\"\tFile=\"" + missing +
                             L"\"\tParamaters=\"\"\r\n";
  EXPECT_NE(TraceLog().find(entry), std::wstring::npos) << utf8::Encode(TraceLog());
  EXPECT_FALSE(scratch::Exists(Record("xdg-open")));
}

TEST_F(ShellExecTest, UnknownVerbIsTracedAndFails) {
  const std::string page = folder_.Write("site/page.htm", "<p>");
  S_Exec exec;
  exec.SetOperation(L"frobnicate");
  exec.SetFile(utf8::Decode(page).c_str());
  exec.SetParamaters(L"-x");
  EXPECT_FALSE(exec.Execute());
  // An unknown verb yields the message for value 31, and the entry shows all three stored texts.
  const std::wstring entry = L"\tThere is no application associated with the given file name extension."
                             L"\tOperation=\"frobnicate\"\tFile=\"" + utf8::Decode(page) +
                             L"\"\tParamaters=\"-x\"\r\n";
  EXPECT_NE(TraceLog().find(entry), std::wstring::npos) << utf8::Encode(TraceLog());
}

TEST_F(ShellExecTest, BrowserMissingIsTracedAndFails) {
  // With PATH holding only a missing folder, xdg-open cannot be found, and the failure is traced
  // as file not found.
  path_.SetOnly(folder_.Path("nothing-here"));
  S_Exec exec;
  exec.SetFile(L"http://127.0.0.1:50123/");
  EXPECT_FALSE(exec.Execute());
  EXPECT_NE(TraceLog().find(L"\tThe specified file was not found.\tOperation=\"\"\t"
                            L"File=\"http://127.0.0.1:50123/\"\tParamaters=\"\"\r\n"),
            std::wstring::npos)
      << utf8::Encode(TraceLog());
}

TEST_F(ShellExecTest, NothingToOpenIsTracedAndFails) {
  S_Exec exec;
  // With nothing set, all three fields of the entry are empty.
  EXPECT_FALSE(exec.Execute());
  EXPECT_NE(TraceLog().find(L"\tThe specified file was not found.\tOperation=\"\"\tFile=\"\"\tParamaters=\"\"\r\n"),
            std::wstring::npos);
}

TEST_F(ShellExecTest, ExplorerIsTheProgramNamedExplorerExe) {
  // Linux has no explorer.exe; a program of that name on PATH is used.
  fake::WriteScript(folder_, "bin/explorer.exe", fake::RecordArguments(Record("explorer")));
  S_Exec exec;
  // explorer_ runs explorer.exe with the folder as its only parameter.
  EXPECT_TRUE(exec.explorer_(folder_.Text("site").c_str()));
  EXPECT_EQ(Opened("explorer"), Lines({folder_.Path("site")}));

  unlink(folder_.Path("bin/explorer.exe").c_str());
  // Without the program, explorer_ fails, and the entry names explorer.exe as the file and the
  // folder as the parameters.
  EXPECT_FALSE(exec.explorer_(folder_.Text("site").c_str()));
  EXPECT_NE(TraceLog().find(L"File=\"explorer.exe\"\tParamaters=\"" + folder_.Text("site") + L"\""),
            std::wstring::npos);
}

// explorer_ reaches SetFile, SetParamaters and Execute through the virtual table.
class RecordingExec : public S_Exec {
 public:
  bool SetFile(const wchar_t* file) override {
    calls += L"SetFile(" + std::wstring(file) + L") ";
    return true;
  }
  bool SetParamaters(const wchar_t* paramaters) override {
    calls += L"SetParamaters(" + std::wstring(paramaters) + L") ";
    return true;
  }
  // Returning false shows that explorer_ passes on the result of Execute.
  bool Execute() override {
    calls += L"Execute";
    return false;
  }
  std::wstring calls;
};

TEST(ShellExecDispatch, ExplorerCallsTheOperationsOfTheObject) {
  RecordingExec exec;
  EXPECT_FALSE(exec.explorer_(L"C:\\docs"));
  // The calls come in the order SetFile, SetParamaters, Execute, and each one goes through the
  // overrides.
  EXPECT_EQ(exec.calls, L"SetFile(explorer.exe) SetParamaters(C:\\docs) Execute");
}

TEST(ShellErrorText, MessagesOfTheShellValues) {
  struct Row {
    std::uintptr_t value;
    std::wstring first_line;
  };
  const Row rows[] = {
      {0, L"The operating system is out of memory or resources."},
      {2, L"The specified file was not found."},
      {3, L"The specified path was not found."},
      {5, L"The operating system denied access to the specified file."},
      {8, L"There was not enough memory to complete the operation."},
      {11, L"The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."},
      {26, L"A sharing violation occurred."},
      {27, L"The filename association is incomplete or invalid."},
      {28, L"The DDE transaction could not be completed because the request timed out."},
      {29, L"The DDE transaction failed."},
      {30, L"The DDE transaction could not be completed because other DDE transactions were being processed."},
      {31, L"There is no application associated with the given file name extension."},
      {32, L"The specified dynamic-link library was not found."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    // Each listed value gives its own first line, followed by the three stored texts as named
    // fields.
    EXPECT_EQ(ShellError_Text(row.value, L"open", L"f.doc", L"-p"),
              row.first_line + L"\nOperation=\"open\"\nFile=\"f.doc\"\nParamaters=\"-p\"");
  }
}

TEST(ShellErrorText, UnlistedValuesNameTheFileAndParameters) {
  // Values outside the table fall back to the word Error, then the file and the parameters on
  // lines of their own, before the same three fields.
  for (const std::uintptr_t value : {1u, 4u, 6u, 7u, 9u, 10u, 12u, 25u}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(ShellError_Text(value, L"", L"C:\\a.doc", L"x y"),
              L"Error\nC:\\a.doc\nx y\nOperation=\"\"\nFile=\"C:\\a.doc\"\nParamaters=\"x y\"");
  }
}

TEST(ShellErrorText, TheMissingDocumentExample) {
  EXPECT_EQ(ShellError_Text(2, L"", L"C:\\missing.doc", L""),
            L"The specified file was not found.\nOperation=\"\"\nFile=\"C:\\missing.doc\"\nParamaters=\"\"");
}

class GetPathExeTest : public ::testing::Test {
 protected:
  // The working folder is saved before a test can change it. The destructor body restores it
  // before folder_ is destroyed, so later tests start where they did.
  GetPathExeTest() { EXPECT_NE(getcwd(before_, sizeof before_), nullptr); }
  ~GetPathExeTest() override { EXPECT_EQ(chdir(before_), 0); }
  void EnterScratch() { ASSERT_EQ(chdir(folder_.Path().c_str()), 0); }

  scratch::ScratchFolder folder_;
  char before_[PATH_MAX];
};

TEST_F(GetPathExeTest, ExistingPathAndAddressComeBackUnchanged) {
  const std::string page = folder_.Write("site/page.htm", "<p>");
  // An existing path, an address and names found nowhere all come back unchanged, backslashes
  // included.
  EXPECT_EQ(S_Exec::GetPathEXE(utf8::Decode(page).c_str()), utf8::Decode(page));
  EXPECT_EQ(S_Exec::GetPathEXE(L"http://127.0.0.1:50123/"), L"http://127.0.0.1:50123/");
  EXPECT_EQ(S_Exec::GetPathEXE(L"nothing-of-that-name.exe"), L"nothing-of-that-name.exe");
  EXPECT_EQ(S_Exec::GetPathEXE(L"Tool\\nothing.exe"), L"Tool\\nothing.exe");
}

TEST_F(GetPathExeTest, ProgramFilesFoldersOfTheWindowsLayout) {
  // "C:\Program Files\..." is a relative path here: the test builds it in
  // its own folder and runs there.
  folder_.Write("C:/Program Files (x86)/Tool/tool.exe", "");
  // From inside the scratch folder, C:/Program Files (x86)/Tool/tool.exe is a relative path that
  // exists.
  EnterScratch();
  EXPECT_EQ(S_Exec::GetPathEXE(L"Tool\\tool.exe"), L"C:\\Program Files (x86)\\Tool\\tool.exe");
  folder_.Write("C:/Program Files/Tool/tool.exe", "");
  // Once both folders hold the program, Program Files is chosen over Program Files (x86).
  EXPECT_EQ(S_Exec::GetPathEXE(L"Tool\\tool.exe"), L"C:\\Program Files\\Tool\\tool.exe");
  folder_.Write("Tool/tool.exe", "");
  EXPECT_EQ(S_Exec::GetPathEXE(L"Tool\\tool.exe"), L"Tool\\tool.exe");  // itself first
}

TEST_F(GetPathExeTest, ProgramFilesFolderIsOpt) {
  DIR* dir = opendir("/opt");
  std::string name;
  // Takes the first entry whose name does not start with a dot, which skips . and .. as well as
  // hidden names.
  while (const dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
    if (entry->d_name[0] != '.') {
      name = entry->d_name;
      break;
    }
  }
  if (dir != nullptr) closedir(dir);
  if (name.empty()) GTEST_SKIP() << "/opt holds nothing to find";
  // From the scratch folder, the bare name is not found as itself, so only /opt can supply it. The
  // result joins /opt and the name with a backslash.
  EnterScratch();
  EXPECT_EQ(S_Exec::GetPathEXE(utf8::Decode(name).c_str()), L"/opt\\" + utf8::Decode(name));
}

TEST_F(ShellExecTest, SetFileStoresAnExistingFileUnchanged) {
  // A plus sign in the file name must survive SetFile unchanged.
  const std::string page = folder_.Write("site/a+b.htm", "<p>");
  S_Exec exec;
  exec.SetFile(utf8::Decode(page).c_str());
  exec.SetOperation(L"print");  // refused, so the stored texts show in the trace
  exec.Execute();
  EXPECT_NE(TraceLog().find(L"File=\"" + utf8::Decode(page) + L"\""), std::wstring::npos);
}

}  // namespace
}  // namespace leafpress
