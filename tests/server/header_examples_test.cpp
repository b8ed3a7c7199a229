// Runs the "input => output" examples that the server's headers state for
// the start (startup.hpp), the command line (command_line.hpp) and the
// response head (response_head.hpp), each as the header writes it, so an
// example that stops holding fails here.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scratch_folder.hpp"
#include "server/program/command_line.hpp"
#include "server/http/response_head.hpp"
#include "server/program/startup.hpp"

namespace leafpress {
namespace {

TEST(ServerHeaderExamples, Startup) {
  // L"/site/index.htm" => L"/site"      L"/site" (a folder) => L"/site"
  EXPECT_EQ(Startup_ServedFolder(L"/site/index.htm"), L"/site");
  scratch::ScratchFolder folder;
  folder.MakeFolder("site");
  EXPECT_EQ(Startup_ServedFolder(folder.Text("site")), folder.Text("site")) << "a folder";
  // L"/a.htm"          => L""           L"a.htm" (missing)  => L"\\"
  EXPECT_EQ(Startup_ServedFolder(L"/a.htm"), L"");
  EXPECT_EQ(Startup_ServedFolder(L"a.htm"), L"\\") << "missing";

  struct Tick { uint32_t tick; uint16_t port; };
  // 0 => 50000    0x1FFF => 58191    0x2000 => 50000    0x12345 => 50837
  const Tick ticks[] = {{0, 50000}, {0x1FFF, 58191}, {0x2000, 50000}, {0x12345, 50837}};
  for (const auto& row : ticks) EXPECT_EQ(Startup_PortOfTick(row.tick), row.port) << row.tick;

  // first 58190, only 50000 free => tries 58190, 58191, 50000 => 50000
  std::vector<uint16_t> tried;
  const uint16_t taken = Startup_TakePort(58190, [&tried](uint16_t port) {
    tried.push_back(port);
    return port == 50000;  // only 50000 free
  });
  EXPECT_EQ(tried, (std::vector<uint16_t>{58190, 58191, 50000}));
  EXPECT_EQ(taken, 50000);
}

TEST(ServerHeaderExamples, CommandLine) {
  using Action = CommandLine::Action;
  // {"leafpress"}                       => kServe, no path, port 0, browser
  const CommandLine plain = ReadCommandLine({L"leafpress"});
  EXPECT_EQ(plain.action, Action::kServe);
  EXPECT_FALSE(plain.path.has_value());
  EXPECT_EQ(plain.serve.port, 0);
  EXPECT_TRUE(plain.serve.open_browser);

  // {"leafpress", "-n", "-p", "8080"}   => kServe, port 8080, no browser
  const CommandLine quiet = ReadCommandLine({L"leafpress", L"-n", L"-p", L"8080"});
  EXPECT_EQ(quiet.action, Action::kServe);
  EXPECT_EQ(quiet.serve.port, 8080);
  EXPECT_FALSE(quiet.serve.open_browser);

  // {"leafpress", "--port=0"}           => kBadValue "invalid port '0': ..."
  const CommandLine bad = ReadCommandLine({L"leafpress", L"--port=0"});
  EXPECT_EQ(bad.action, Action::kBadValue);
  EXPECT_EQ(bad.complaint.rfind("invalid port '0': ", 0), 0u) << bad.complaint;

  // {"leafpress", "--frob"}             => kWrong "unknown option '--frob'"
  const CommandLine wrong = ReadCommandLine({L"leafpress", L"--frob"});
  EXPECT_EQ(wrong.action, Action::kWrong);
  EXPECT_EQ(wrong.complaint, "unknown option '--frob'");

  // {"leafpress", "--", "-x"}           => kServe, path "-x"
  const CommandLine dashed = ReadCommandLine({L"leafpress", L"--", L"-x"});
  EXPECT_EQ(dashed.action, Action::kServe);
  EXPECT_EQ(dashed.path, L"-x");

  struct Port { std::wstring text; uint16_t port; };
  const Port ports[] = {
      // is not one.   "8080" => 8080   "08080" => 8080   "0" => 0   "70000" => 0
      {L"8080", 8080}, {L"08080", 8080}, {L"0", 0}, {L"70000", 0},
      // "" => 0   "+80" => 0   " 80" => 0   "80a" => 0
      {L"", 0},        {L"+80", 0},      {L" 80", 0}, {L"80a", 0},
  };
  for (const auto& row : ports) {
    EXPECT_EQ(CommandLine_Port(row.text), row.port) << std::string(row.text.begin(), row.text.end());
  }
}

TEST(ServerHeaderExamples, ResponseHead) {
  const ResponseHead head(http::status::ok, 11, "Sun, 06 Nov 1994 08:49:37 GMT", "", 3, true);
  // Content-Length 3 => "3"
  EXPECT_EQ(head[http::field::content_length], "3");
  std::string text;
  head.Write(text);
  // 200, HTTP/1.1, Content-Length 3 =>
  EXPECT_EQ(text, "HTTP/1.1 200 OK\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\nContent-Length: 3\r\n\r\n");
}

}  // namespace
}  // namespace leafpress
