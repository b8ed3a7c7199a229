#include "server/program/startup.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/trace_log_reader.hpp"
#include "platform/fake_programs.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"
#include "server/program/command_line.hpp"
#include "server/program_runner.hpp"
#include "server/server_fixture.hpp"

namespace leafpress {
namespace {

using testing::ProgramRun;
using namespace std::chrono_literals;

TEST(StartupPort, FromTheTickCount) {
  struct Row {
    uint32_t tick;
    uint16_t port;
  };
  const Row rows[] = {
      {0, 50000},          {0x1FFF, 58191},      {0x2000, 50000},     {0x12345, 50837},
      {0xFFFFFFFF, 58191}, {0xFFFFE000, 50000},  {8192 * 7 + 5, 50005},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tick);
    EXPECT_EQ(Startup_PortOfTick(row.tick), row.port);
  }
}

TEST(StartupPort, TakesTheNextFreePortRoundTheRange) {
  std::vector<uint16_t> offered;
  const auto only = [&](std::set<uint16_t> free) {
    return [&offered, free](uint16_t port) {
      offered.push_back(port);
      return free.count(port) > 0;
    };
  };
  EXPECT_EQ(Startup_TakePort(51000, only({51000})), 51000);
  EXPECT_EQ(offered, std::vector<uint16_t>({51000}));

  offered.clear();
  EXPECT_EQ(Startup_TakePort(58190, only({50000, 50001})), 50000);
  EXPECT_EQ(offered, std::vector<uint16_t>({58190, 58191, 50000}));

  offered.clear();
  EXPECT_EQ(Startup_TakePort(50000, only({58191})), 58191);
  EXPECT_EQ(offered.size(), 8192u);
}

TEST(StartupPort, NoneFreeGivesZeroAfterEachPortOnce) {
  std::set<uint16_t> offered;
  size_t offers = 0;
  EXPECT_EQ(Startup_TakePort(53333, [&](uint16_t port) {
              offered.insert(port);
              ++offers;
              return false;
            }),
            0);
  EXPECT_EQ(offers, 8192u);
  EXPECT_EQ(offered.size(), 8192u);
  EXPECT_EQ(*offered.begin(), kFirstPort);
  EXPECT_EQ(*offered.rbegin(), kLastPort);
}

TEST(StartupAddress, TheFolderOrThePageEncodedAsIndexLinksAre) {
  struct Row {
    std::wstring page;
    std::wstring address;
  };
  const Row rows[] = {
      // 50123, L""             => L"http://127.0.0.1:50123/"
      {L"", L"http://127.0.0.1:50123/"},
      // 50123, L"a b#1.htm"    => L"http://127.0.0.1:50123/a%20b%231.htm"
      {L"a b#1.htm", L"http://127.0.0.1:50123/a%20b%231.htm"},
      {L"index.htm", L"http://127.0.0.1:50123/index.htm"},
      {L"about us.html", L"http://127.0.0.1:50123/about%20us.html"},
      {L" edge .htm", L"http://127.0.0.1:50123/%20edge%20.htm"},
      {L"a#1.htm", L"http://127.0.0.1:50123/a%231.htm"},
      {L"50%?.htm", L"http://127.0.0.1:50123/50%25%3F.htm"},
      {L"a:b.htm", L"http://127.0.0.1:50123/a%3Ab.htm"},
      {L"a&b+c.htm", L"http://127.0.0.1:50123/a&b+c.htm"},
      // 50123, L"caf\u00e9.htm" => L"http://127.0.0.1:50123/caf\u00e9.htm"
      {L"caf\u00e9.htm", L"http://127.0.0.1:50123/caf\u00e9.htm"},
      {L"\xDCFF.htm", L"http://127.0.0.1:50123/%FF.htm"},  // a name that is no UTF-8
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.page));
    EXPECT_EQ(Startup_Address(50123, row.page), row.address);
  }
}

TEST(StartupPageOf, TheNameOfAFileNothingForAFolder) {
  scratch::ScratchFolder folder;
  folder.Write("site/about us.htm", "<p>");
  folder.MakeFolder("site/docs");
  // L"/site/about us.htm" => L"about us.htm"    L"/site" (a folder) => L""
  EXPECT_EQ(Startup_PageOf(folder.Text("site/about us.htm")), L"about us.htm");
  EXPECT_EQ(Startup_PageOf(folder.Text("site/docs")), L"");
  EXPECT_EQ(Startup_PageOf(folder.Text("site/docs/")), L"");
}

TEST(StartupServedFolder, FolderOrFolderOfTheFile) {
  scratch::ScratchFolder folder;
  const std::string page = folder.Write("site/index.htm", "<p>");
  folder.MakeFolder("site/docs");
  struct Row {
    std::wstring chosen;
    std::wstring served;
  };
  const Row rows[] = {
      {folder.Text("site/index.htm"), folder.Text("site")},
      {folder.Text("site"), folder.Text("site")},
      {folder.Text("site/docs/"), folder.Text("site/docs/")},
      {folder.Text("site/missing.htm"), folder.Text("site")},  // no status: a file
      {L"a.htm", L"\\"},
      {L"", L"\\"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.chosen));
    EXPECT_EQ(Startup_ServedFolder(row.chosen), row.served);
  }
}

// The program itself, with stand-ins for the browser and the chooser.
class StartupProgramTest : public ::testing::Test {
 protected:
  StartupProgramTest() : path_(folder_.Path("bin")) {
    folder_.MakeFolder("bin");
    page_ = folder_.Write("site/index.htm", "<p>");
    display_.Unset();
    wayland_.Unset();
    // The browser stand-in asks for the address it is given, so it shows
    // whether the server listened before the browser was opened.
    fake::WriteScript(folder_, "bin/fake-browser",
                      "status=$(curl -s -o /dev/null --max-time 10 -w '%{http_code}' \"$1\")\n"
                      "printf '%s\\n%s\\n' \"$1\" \"$status\" > '" + Record() + ".part'\n"
                      "/bin/mv '" + Record() + ".part' '" + Record() + "'\n");
    browser_.Set("fake-browser");
  }

  std::unique_ptr<ProgramRun> Run(const std::vector<std::string>& args, const std::string& where = "") {
    return std::make_unique<ProgramRun>(args, folder_.Path("stderr.txt"), where);
  }
  std::string Record() const { return folder_.Path("browser.txt"); }
  std::vector<std::string> BrowserSaw() const {
    return fake::WaitForFile(Record()) ? fake::Lines(Record()) : std::vector<std::string>{"(not opened)"};
  }
  // The port of an address "http://127.0.0.1:PORT/...", 0 for another text.
  static uint16_t PortOf(const std::string& address) {
    const std::string prefix = "http://127.0.0.1:";
    const size_t slash = address.find('/', prefix.size());
    if (!address.starts_with(prefix) || slash == std::string::npos) return 0;
    return static_cast<uint16_t>(std::stoi(address.substr(prefix.size())));
  }
  static std::string Root(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
  static int StatusOf(uint16_t port, const std::string& target) {
    testing::TestClient client(port, 10s);
    if (!client.Send(testing::RequestText(target, port))) return 0;
    const auto response = client.Read();
    return response ? response->result_int() : 0;
  }
  // Ends the program with a signal; its exit code after a normal exit, -1
  // for any other end.
  static int EndWith(ProgramRun& run, int signal) {
    run.Signal(signal);
    const auto status = run.Wait(20s);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  scratch::ScratchFolder folder_;
  fake::ScopedPath path_;
  scratch::ScopedVariable browser_{"BROWSER"};
  scratch::ScopedVariable display_{"DISPLAY"};
  scratch::ScopedVariable wayland_{"WAYLAND_DISPLAY"};
  std::string page_;
};

TEST_F(StartupProgramTest, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    auto run = Run({option, "--frob"});
    ASSERT_EQ(run->Wait(), 0);
    EXPECT_EQ(run->RestOfOutput(), CommandLine_Usage());
    EXPECT_EQ(run->ErrorText(), "");
  }
  for (const char* option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    auto run = Run({option});
    ASSERT_EQ(run->Wait(), 0);
    EXPECT_EQ(run->RestOfOutput(), std::string("leafpress ") + LEAFPRESS_VERSION + "\n");
    EXPECT_EQ(run->ErrorText(), "");
  }
}

// Faults of the command line end the program before anything is asked,
// served or opened: one line on standard error, nothing on standard output.
TEST_F(StartupProgramTest, CommandLinesItDoesNotUnderstand) {
  const std::string site = folder_.Path("site");
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const Row rows[] = {
      {{"--frob"}, 2, "leafpress: unknown option '--frob'; see 'leafpress --help'\n"},
      {{"-x", site}, 2, "leafpress: unknown option '-x'; see 'leafpress --help'\n"},
      {{site, "--port"}, 2, "leafpress: option '--port' needs a value (N); see 'leafpress --help'\n"},
      {{site, site}, 2, "leafpress: one PATH only, got also '" + site + "'; see 'leafpress --help'\n"},
      {{"--port", "0", site}, 1, "leafpress: invalid port '0': a port is a number from 1 to 65535\n"},
      {{"--port", "70000", site}, 1, "leafpress: invalid port '70000': a port is a number from 1 to 65535\n"},
      {{"--port=abc", site}, 1, "leafpress: invalid port 'abc': a port is a number from 1 to 65535\n"},
      // No PATH: a graphical session would ask for one, yet the fault comes first.
      {{"-p", "0"}, 1, "leafpress: invalid port '0': a port is a number from 1 to 65535\n"},
  };
  display_.Set(":99");
  fake::WriteScript(folder_, "bin/zenity", "printf asked > '" + folder_.Path("asked") + "'\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    auto run = Run(row.args);
    const auto status = run->Wait();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), row.exit_code);
    EXPECT_EQ(run->ErrorText(), row.message);
    EXPECT_EQ(run->RestOfOutput(), "");
  }
  EXPECT_FALSE(scratch::Exists(folder_.Path("asked")));
  EXPECT_FALSE(scratch::Exists(Record()));
}

TEST_F(StartupProgramTest, MissingPathIsAnError) {
  for (const std::string& missing : {folder_.Path("nothing-here"), std::string(""), std::string("no/such")}) {
    SCOPED_TRACE(missing);
    auto run = Run({missing});
    const auto status = run->Wait();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(run->ErrorText(), "leafpress: " + missing + ": no such file or folder\n");
    EXPECT_EQ(run->RestOfOutput(), "");
  }
  EXPECT_FALSE(scratch::Exists(Record()));
}

TEST_F(StartupProgramTest, CancelEndsQuietly) {
  // No graphical session and no terminal: the chooser's answer is a cancel.
  auto run = Run({});
  ASSERT_EQ(run->Wait(), 0);
  EXPECT_EQ(run->RestOfOutput(), "");
  EXPECT_EQ(run->ErrorText(), "");

  display_.Set(":99");
  fake::WriteScript(folder_, "bin/zenity", "exit 1\n");
  auto cancelled = Run({});
  ASSERT_EQ(cancelled->Wait(), 0);
  EXPECT_EQ(cancelled->RestOfOutput(), "");
  EXPECT_EQ(cancelled->ErrorText(), "");
  EXPECT_FALSE(scratch::Exists(Record()));
}

TEST_F(StartupProgramTest, ChosenFileServesItsFolder) {
  display_.Set(":99");
  fake::WriteScript(folder_, "bin/zenity", "printf '%s\\n' '" + page_ + "'\n");
  auto run = Run({});
  const auto address = run->ReadLine();
  ASSERT_TRUE(address);
  EXPECT_NE(PortOf(*address), 0) << *address;
  EXPECT_EQ(*address, Root(PortOf(*address))) << "the dialog's choice opens the folder";
  EXPECT_EQ(StatusOf(PortOf(*address), "/index.htm"), 200);
  EXPECT_EQ(BrowserSaw(), std::vector<std::string>({*address, "200"}));
  EXPECT_EQ(EndWith(*run, SIGTERM), 0);
  EXPECT_EQ(run->ErrorText().rfind(folder_.Path("site") + "\n", 0), 0u) << run->ErrorText();
}

TEST_F(StartupProgramTest, PathOnTheCommandLine) {
  struct Row {
    std::string path;
    std::string where;
    std::string served;
    std::string page;  // what the address holds after the port's "/"
  };
  const Row rows[] = {
      {page_, "", folder_.Path("site"), "index.htm"},
      {folder_.Path("site"), "", folder_.Path("site"), ""},
      {"site/index.htm", folder_.Path(), folder_.Path("site"), "index.htm"},
      {"site", folder_.Path(), folder_.Path("site"), ""},
      {".", folder_.Path("site"), folder_.Path("site"), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    unlink(Record().c_str());
    auto run = Run({row.path}, row.where);
    const auto address = run->ReadLine();
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, Root(PortOf(*address)) + row.page);
    // The browser is opened on the address printed, once it is served.
    EXPECT_EQ(BrowserSaw(), std::vector<std::string>({*address, "200"}));
    EXPECT_EQ(StatusOf(PortOf(*address), "/index.htm"), 200);
    EXPECT_EQ(EndWith(*run, SIGTERM), 0);
    EXPECT_EQ(run->ErrorText().rfind(row.served + "\n", 0), 0u) << run->ErrorText();
  }
}

TEST_F(StartupProgramTest, TakenPortsAreSkipped) {
  // Holds a stretch of ports from the one the tick count gives now, longer
  // than the program takes to start, so its first choice is taken.
  const uint16_t first = Startup_PortOfTick(platform::TickCount());
  std::vector<int> held;
  std::set<uint16_t> ours;
  for (uint32_t i = 0; i < 1500; ++i) {
    const auto port = static_cast<uint16_t>(kFirstPort + (first - kFirstPort + i) % 8192);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0) {
      ours.insert(port);
    }
    held.push_back(fd);
  }
  auto run = Run({folder_.Path("site")});
  const auto line = run->ReadLine();
  for (const int fd : held) close(fd);
  ASSERT_TRUE(line);
  const uint16_t port = PortOf(*line);
  EXPECT_NE(port, 0);
  EXPECT_EQ(ours.count(port), 0u) << port;
  EXPECT_EQ(StatusOf(port, "/index.htm"), 200);
  EXPECT_EQ(BrowserSaw(), std::vector<std::string>({*line, "200"}));
  EXPECT_EQ(EndWith(*run, SIGTERM), 0);
}

// A file on the command line opens its own page: the browser is given its
// exact address, and with --no-browser that address is the one printed.
TEST_F(StartupProgramTest, FileOnTheCommandLineOpensItsPage) {
  // A browser that writes down the address and the body it was answered.
  fake::WriteScript(folder_, "bin/fake-browser",
                    "body=$(curl -s --max-time 10 \"$1\")\n"
                    "printf '%s\\n%s\\n' \"$1\" \"$body\" > '" + Record() + ".part'\n"
                    "/bin/mv '" + Record() + ".part' '" + Record() + "'\n");
  struct Row {
    std::string name;
    std::string page;  // as the address holds it
  };
  const Row rows[] = {
      {"about us.html", "about%20us.html"},
      {"a#1.htm", "a%231.htm"},
      {"caf\xC3\xA9 \xE2\x82\xAC.htm", "caf\xC3\xA9%20\xE2\x82\xAC.htm"},
      {"50%?.htm", "50%25%3F.htm"},
      {"a&b+c.htm", "a&b+c.htm"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = folder_.Write("pages/" + row.name, "page " + row.name);
    unlink(Record().c_str());
    auto run = Run({file});
    const auto address = run->ReadLine();
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, Root(PortOf(*address)) + row.page);
    EXPECT_EQ(BrowserSaw(), std::vector<std::string>({*address, "page " + row.name}));
    EXPECT_EQ(EndWith(*run, SIGTERM), 0);

    auto printed = Run({"-n", file});
    const auto only = printed->ReadLine();
    ASSERT_TRUE(only);
    EXPECT_EQ(*only, Root(PortOf(*only)) + row.page);
    EXPECT_EQ(EndWith(*printed, SIGTERM), 0);
  }
}

// A port no one holds now, for a test that asks for a port of its own.
uint16_t UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

TEST_F(StartupProgramTest, GivenPortWithoutBrowser) {
  // A browser that leaves its record at once.
  fake::WriteScript(folder_, "bin/fake-browser", fake::RecordArguments(Record()));
  const uint16_t port = UnusedPort();
  ASSERT_NE(port, 0);
  auto run = Run({"--no-browser", "--port", std::to_string(port), folder_.Path("site")});
  const auto address = run->ReadLine();
  ASSERT_TRUE(address);
  EXPECT_EQ(*address, "http://127.0.0.1:" + std::to_string(port) + "/");
  // Answered: the program is past the point where it opens the browser.
  EXPECT_EQ(StatusOf(port, "/index.htm"), 200);
  // A browser never started gives no event to wait for, and one started is
  // not waited for by the program: give it half a second to leave its
  // record, failing as soon as it does.
  for (int tick = 0; tick < 50 && !scratch::Exists(Record()); ++tick) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(EndWith(*run, SIGTERM), 0);
  EXPECT_FALSE(scratch::Exists(Record()));

  // The same port again, with the browser: it is opened on that port.
  auto opened = Run({"-p" + std::to_string(port), folder_.Path("site")});
  const auto again = opened->ReadLine();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *address);
  EXPECT_EQ(BrowserSaw(), std::vector<std::string>({*address}));
  EXPECT_EQ(EndWith(*opened, SIGTERM), 0);
}

// A given port that is taken is not replaced by another: the program names
// it and ends, having served and opened nothing.
TEST_F(StartupProgramTest, GivenPortTaken) {
  const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(held, 1), 0);
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  auto run = Run({"--port", port, folder_.Path("site")});
  const auto status = run->Wait();
  close(held);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_EQ(run->RestOfOutput(), "");
  const std::string error = run->ErrorText();
  EXPECT_EQ(error.rfind(folder_.Path("site") + "\nleafpress: cannot serve on port " + port + " of 127.0.0.1 (", 0), 0u)
      << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
  EXPECT_FALSE(scratch::Exists(Record()));
}

// After "--" a word that looks like an option is a folder's name.
TEST_F(StartupProgramTest, FolderNamedLikeAnOption) {
  folder_.Write("-x/index.htm", "dash");
  auto run = Run({"-n", "--", "-x"}, folder_.Path());
  const auto address = run->ReadLine();
  ASSERT_TRUE(address);
  EXPECT_EQ(StatusOf(PortOf(*address), "/index.htm"), 200);
  EXPECT_EQ(EndWith(*run, SIGTERM), 0);
  EXPECT_EQ(run->ErrorText().rfind(folder_.Path("-x") + "\n", 0), 0u) << run->ErrorText();
}

// A stop request from outside ends the program through a normal exit, so
// the trace files left for the exit are removed.
class StopRequestTest : public StartupProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopRequestTest, EndsThroughANormalExit) {
  const std::string log_folder = trace_reader::LogFolder(folder_);
  const std::string old_log = folder_.Write(log_folder.substr(folder_.Path().size() + 1) + "/0101_00.txt", "old");
  std::filesystem::last_write_time(old_log, std::filesystem::file_time_type::clock::now() - 11 * 24h);
  // No browser to be had: the launcher traces, and the first trace of a
  // process schedules the removal of old trace files.
  browser_.Set("no-such-browser-anywhere");

  auto run = Run({folder_.Path("site")});
  const auto address = run->ReadLine();
  ASSERT_TRUE(address);
  EXPECT_EQ(StatusOf(PortOf(*address), "/index.htm"), 200);  // served all the same
  const std::wstring entry = L"\tThe specified file was not found.\tOperation=\"\"\tFile=\"" +
                             utf8::Decode(*address) + L"\"\tParamaters=\"\"\r\n";
  EXPECT_NE(trace_reader::LogText(folder_).find(entry), std::wstring::npos);
  EXPECT_TRUE(scratch::Exists(old_log));

  EXPECT_EQ(EndWith(*run, GetParam()), 0);
  EXPECT_FALSE(scratch::Exists(old_log));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequestTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                           return info.param == SIGINT ? "CtrlC" : info.param == SIGHUP ? "TerminalClosed" : "Sigterm";
                         });

}  // namespace
}  // namespace leafpress
