#pragma once
// The command line: GNU-style options and at most one PATH.
//
//   leafpress [OPTION]... [PATH]
//
// Options may come before or after PATH; "--" ends them, so "-x" after it is
// a PATH. A short option that takes a value reads the rest of its word or
// the next word ("-p8080", "-p 8080"); a long one reads "=VALUE" or the next
// word ("--port=8080", "--port 8080"). Short flags may share a word ("-nV").
// A word "-" alone is a PATH.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace leafpress {

// What the options ask of the server start. Each option that changes how a
// folder is served is one field here and one row of the option table.
struct ServeOptions {
  uint16_t port = 0;          // --port N: N only; 0: the usual port rule
  bool open_browser = true;   // --no-browser: false
  bool live = false;          // --live: open pages follow their files' changes
  bool site = false;          // --site: index.html for folders, clean URLs, real 404s
  bool cross_origin_isolated = false;  // --cross-origin-isolated: COOP and COEP fields
  uint32_t live_wait_ms = 0;  // --live-wait MS: changes told once none came for MS (implies --live)
  bool search = false;        // --search: full-text search of the folder's pages
};

// What a command line asks for.
struct CommandLine {
  enum class Action {
    kServe,     // serve `path`, or ask for one when there is none
    kHelp,      // --help: show the usage
    kVersion,   // --version: show the version
    kBadValue,  // an option's value is wrong (exit 1)
    kWrong,     // a command line the program does not understand (exit 2)
  };
  Action action = Action::kServe;
  ServeOptions serve;
  std::optional<std::wstring> path;
  std::string complaint;  // kBadValue, kWrong: what is wrong, one line, UTF-8
};

// Reads `args`, the program's own name first. The first --help or --version
// ends the reading; so does the first fault.
//   {"leafpress"}                       => kServe, no path, port 0, browser
//   {"leafpress", "-n", "-p", "8080"}   => kServe, port 8080, no browser
//   {"leafpress", "--port=0"}           => kBadValue "invalid port '0': ..."
//   {"leafpress", "--frob"}             => kWrong "unknown option '--frob'"
//   {"leafpress", "--", "-x"}           => kServe, path "-x"
CommandLine ReadCommandLine(const std::vector<std::wstring>& args);

// The text of --help: the usage line, what the program does and every
// option of the table, in the layout that help2man reads.
std::string CommandLine_Usage();

// A port number as written: decimal digits only, 1 to 65535; 0 when the text
// is not one.   "8080" => 8080   "08080" => 8080   "0" => 0   "70000" => 0
//   "" => 0   "+80" => 0   " 80" => 0   "80a" => 0
uint16_t CommandLine_Port(const std::wstring& text);

// A quiet time for --live-wait: decimal digits only, 1 to 60000 ms;
// nothing otherwise.
//   "500" => 500   "0" => nothing   "60001" => nothing
std::optional<uint32_t> CommandLine_LiveWait(const std::wstring& text);

}  // namespace leafpress
