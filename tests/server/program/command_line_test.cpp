/*
 * Checks how ReadCommandLine turns words into an action and serve settings, and checks
 * CommandLine_Port, CommandLine_LiveWait and CommandLine_Usage directly. Most cases pass through
 * Summary, which puts the program name in front of the words and reduces the result to one line of
 * text. That lets a whole table of rows be compared with ExpectRows, each failure being named by
 * its words in brackets. LiveWait reads the CommandLine fields itself, because Summary does not
 * show the wait.
 */
#include "server/program/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "text/utf8.hpp"

namespace leafpress {
namespace {

using Action = CommandLine::Action;

// One line per reading: the action, then what was read.
//   "serve path=site port=8080 browser=no"   "wrong: unknown option '-x'"
std::string Summary(const std::vector<std::wstring>& words) {
  // Callers list only the arguments; the program name is put first because ReadCommandLine is
  // given the whole vector, program name included.
  std::vector<std::wstring> args{L"leafpress"};
  args.insert(args.end(), words.begin(), words.end());
  const CommandLine line = ReadCommandLine(args);
  // Help, version and both kinds of failure return before any serve field is read; only kServe
  // falls through to the serve line.
  switch (line.action) {
    case Action::kHelp:
      return "help";
    case Action::kVersion:
      return "version";
    case Action::kBadValue:
      return "bad value: " + line.complaint;
    case Action::kWrong:
      return "wrong: " + line.complaint;
    case Action::kServe:
      break;
  }
  std::ostringstream text;
  // An absent PATH shows as "(none)", and port 0 is what the rows expect when no port was given.
  text << "serve path=" << (line.path ? utf8::Encode(*line.path) : "(none)") << " port=" << line.serve.port
       << " browser=" << (line.serve.open_browser ? "yes" : "no");
  // The modes, named only when asked for.
  if (line.serve.live) text << " +live";
  if (line.serve.site) text << " +site";
  if (line.serve.cross_origin_isolated) text << " +isolated";
  return text.str();
}

// One table row: the arguments after the program name, and the line Summary must return for them.
struct Row {
  std::vector<std::wstring> words;
  std::string expected;
};

// Puts each word in brackets so empty words and spaces stay visible in a failure trace: {"a", "b"}
// becomes "[a][b]" and {"--port="} becomes "[--port=]".
std::string Shown(const std::vector<std::wstring>& words) {
  std::string text;
  for (const std::wstring& word : words) text.append("[").append(utf8::Encode(word)).append("]");
  return text;
}

void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // The trace names the row, and EXPECT_EQ lets the rest of the table run after a failure.
    SCOPED_TRACE(Shown(row.words));
    EXPECT_EQ(Summary(row.words), row.expected);
  }
}

// The rows show short options joined in one word, with -p taking the rest of that word or else the
// next word, as in "-np9000" and "-nsp 8080". They also show that "--" ends options and makes the
// following word the path, even "--" itself.
TEST(CommandLine, EveryOptionInEveryForm) {
  ExpectRows({
      {{}, "serve path=(none) port=0 browser=yes"},
      {{L"site"}, "serve path=site port=0 browser=yes"},
      {{L"-p", L"8080", L"site"}, "serve path=site port=8080 browser=yes"},
      {{L"-p8080"}, "serve path=(none) port=8080 browser=yes"},
      {{L"--port", L"8080"}, "serve path=(none) port=8080 browser=yes"},
      {{L"--port=8080"}, "serve path=(none) port=8080 browser=yes"},
      {{L"--port=1"}, "serve path=(none) port=1 browser=yes"},
      {{L"--port=65535"}, "serve path=(none) port=65535 browser=yes"},
      {{L"--port=1", L"--port=2"}, "serve path=(none) port=2 browser=yes"},  // the last one counts
      {{L"-n", L"site"}, "serve path=site port=0 browser=no"},
      {{L"site", L"--no-browser"}, "serve path=site port=0 browser=no"},  // options after PATH
      {{L"-np", L"9000", L"site"}, "serve path=site port=9000 browser=no"},
      {{L"-np9000"}, "serve path=(none) port=9000 browser=no"},
      {{L"-h"}, "help"},
      {{L"--help"}, "help"},
      {{L"-V"}, "version"},
      {{L"--version"}, "version"},
      {{L"-nV"}, "version"},
      {{L"--help", L"--frob"}, "help"},  // the first answer ends the reading
      {{L"--version", L"--help"}, "version"},
      {{L"--", L"-x"}, "serve path=-x port=0 browser=yes"},
      {{L"-n", L"--", L"--help"}, "serve path=--help port=0 browser=no"},
      {{L"--", L"--"}, "serve path=-- port=0 browser=yes"},
      {{L"-"}, "serve path=- port=0 browser=yes"},  // a lone dash is a name
      {{L"--live", L"site"}, "serve path=site port=0 browser=yes +live"},
      {{L"-s", L"site"}, "serve path=site port=0 browser=yes +site"},
      {{L"--site", L"site"}, "serve path=site port=0 browser=yes +site"},
      {{L"--cross-origin-isolated"}, "serve path=(none) port=0 browser=yes +isolated"},
      // Options combine, in any order and form.
      {{L"-s", L"--live", L"site"}, "serve path=site port=0 browser=yes +live +site"},
      {{L"-sn", L"--live", L"--cross-origin-isolated", L"-p80"},
       "serve path=(none) port=80 browser=no +live +site +isolated"},
      {{L"-nsp", L"8080"}, "serve path=(none) port=8080 browser=no +site"},
  });
}

// The value of -p is always the next word, even when it starts with a dash. A port too large for
// any integer is refused with its text quoted whole.
TEST(CommandLine, BadForms) {
  ExpectRows({
      // An option's value is wrong: exit 1.
      {{L"--port", L"0"}, "bad value: invalid port '0': a port is a number from 1 to 65535"},
      {{L"--port", L"70000"}, "bad value: invalid port '70000': a port is a number from 1 to 65535"},
      {{L"--port", L"abc"}, "bad value: invalid port 'abc': a port is a number from 1 to 65535"},
      {{L"--port="}, "bad value: invalid port '': a port is a number from 1 to 65535"},
      {{L"-p", L"-x"}, "bad value: invalid port '-x': a port is a number from 1 to 65535"},  // the next word is the value
      {{L"-p", L"-1"}, "bad value: invalid port '-1': a port is a number from 1 to 65535"},
      {{L"-p99999999999999999999"},
       "bad value: invalid port '99999999999999999999': a port is a number from 1 to 65535"},
      // A command line the program does not understand: exit 2.
      {{L"--port"}, "wrong: option '--port' needs a value (N)"},
      {{L"site", L"-p"}, "wrong: option '-p' needs a value (N)"},
      {{L"--frob"}, "wrong: unknown option '--frob'"},
      {{L"--frob=1"}, "wrong: unknown option '--frob'"},
      {{L"-x", L"site"}, "wrong: unknown option '-x'"},
      {{L"-nx"}, "wrong: unknown option '-x'"},
      {{L"--Port=80"}, "wrong: unknown option '--Port'"},  // names are exact
      {{L"--no-browser=yes"}, "wrong: option '--no-browser' takes no value"},
      {{L"--site=yes"}, "wrong: option '--site' takes no value"},
      {{L"--cross-origin"}, "wrong: unknown option '--cross-origin'"},  // no abbreviations
      {{L"a", L"b"}, "wrong: one PATH only, got also 'b'"},
      {{L"--frob", L"--help"}, "wrong: unknown option '--frob'"},  // the first fault ends it
      {{L"--\u00e9t\u00e9"}, "wrong: unknown option '--\xC3\xA9t\xC3\xA9'"},
  });
}

// CommandLine_Port returns 0 for any text that is not a plain decimal number from 1 to 65535.
// Leading zeros are accepted ("08080" gives 8080, while "00000" is 0 and out of range), but a
// sign, spaces, a hex prefix or the digits shown last are refused. 65536 gives 0 rather than
// wrapping round.
TEST(CommandLine, PortNumbers) {
  const std::pair<std::wstring, uint16_t> rows[] = {
      {L"8080", 8080}, {L"08080", 8080}, {L"1", 1},   {L"65535", 65535}, {L"65536", 0},
      {L"0", 0},       {L"00000", 0},    {L"", 0},    {L"+80", 0},       {L" 80", 0},
      {L"80 ", 0},     {L"80a", 0},      {L"0x50", 0}, {L"\u0668\u0660", 0},  // Arabic-Indic digits
  };
  for (const auto& [text, port] : rows) {
    SCOPED_TRACE(utf8::Encode(text));
    EXPECT_EQ(CommandLine_Port(text), port);
  }
}

// --live-wait turns live on even when its value is refused, and live_wait_ms stays 0 when no wait
// is given or the wait is bad.
TEST(CommandLine, LiveWait) {
  struct WaitRow {
    std::vector<std::wstring> words;
    bool live;
    uint32_t wait;
    std::string complaint;
  };
  // The tail every wait complaint shares after the quoted value.
  const std::string wrong = "': a wait is a number of milliseconds from 1 to 60000";
  const WaitRow rows[] = {
      {{L"--live"}, true, 0, ""},
      {{L"--live-wait=500"}, true, 500, ""},  // implies --live
      {{L"--live", L"--live-wait", L"60000"}, true, 60000, ""},
      {{L"--live-wait=0"}, true, 0, "invalid wait '0" + wrong},
      {{L"--live-wait=60001"}, true, 0, "invalid wait '60001" + wrong},
      {{L"--live-wait=1s"}, true, 0, "invalid wait '1s" + wrong},
  };
  // "500" => 500   "0" => nothing   "60001" => nothing
  EXPECT_EQ(CommandLine_LiveWait(L"500"), 500u);
  // The accepted range is 1 to 60000, so 0 and 60001 give no value.
  EXPECT_EQ(CommandLine_LiveWait(L"0"), std::nullopt);
  EXPECT_EQ(CommandLine_LiveWait(L"60001"), std::nullopt);
  for (const WaitRow& row : rows) {
    SCOPED_TRACE(Shown(row.words));
    std::vector<std::wstring> args{L"leafpress"};
    args.insert(args.end(), row.words.begin(), row.words.end());
    // Reads the whole CommandLine, because the wait and the complaint for a good action are not
    // part of Summary's line.
    const CommandLine line = ReadCommandLine(args);
    EXPECT_EQ(line.serve.live, row.live);
    EXPECT_EQ(line.serve.live_wait_ms, row.wait);
    EXPECT_EQ(line.complaint, row.complaint);
  }
}

// The help names every option in both forms, in the layout help2man reads:
// a usage line, then one line per option starting with its names.
TEST(CommandLine, UsageShowsEveryOption) {
  const std::string usage = CommandLine_Usage();
  // rfind from position 0 returns 0 only when the text begins with the usage line.
  EXPECT_EQ(usage.rfind("Usage: leafpress [OPTION]... [PATH]\n", 0), 0u) << usage;
  for (const char* line : {"\n  -p, --port=N        serve on port N (1-65535) only\n",
                           "\n  -n, --no-browser    serve and print the address, open no browser\n",
                           "\n      --live          reload open pages when the files they loaded change\n",
                           "\n  -s, --site          serve a built site: ",
                           "\n      --cross-origin-isolated\n                      make served pages",
                           "\n  -h, --help          show this help and exit\n",
                           "\n  -V, --version       show the version and exit\n",
                           "\nExamples:\n  leafpress ~/site    ",
                           "\n  leafpress -s --live ~/blog/public\n"}) {
    // Each piece starts with a newline, so it must begin a line of the help, as one line per
    // option requires.
    EXPECT_NE(usage.find(line), std::string::npos) << line << usage;
  }
  std::istringstream lines(usage);
  // Every line of the help must be at most 79 characters long.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace leafpress
