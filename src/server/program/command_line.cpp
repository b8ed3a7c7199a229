/*
 * Turns the program's argument words into a CommandLine and builds the --help text from the same
 * option table. A Reader walks the words once, left to right, and sends each one to the PATH slot,
 * the "--" switch, a long option or a run of short ones. Each kOptions row names its letters,
 * whether it takes a value, its help text and the function that writes into the CommandLine.
 * Reading stops as soon as an apply function or a complaint moves the action off kServe, so the
 * first fault, --help or --version decides the result. CommandLine_Usage lays out the kOptions
 * rows and then the kExamples rows through HelpRow.
 */
#include "server/program/command_line.hpp"

#include <algorithm>
#include <string_view>

#include "text/utf8.hpp"

namespace leafpress {
namespace {

using Action = CommandLine::Action;

// Sets what an option asks for in `line`; `value` is empty for a flag.
using ApplyOption = void (*)(CommandLine& line, const std::wstring& value);

// One row of the option table. FindShort and FindLong scan the rows in table order and return the
// first one that matches.
struct Option {
  wchar_t short_name;      // L'\0': a long name only
  std::wstring_view long_name;
  const char* value_name;  // nullptr: a flag, it takes no value
  const char* help;
  ApplyOption apply;
};

// Every word echoed in a complaint or in the help passes through here, which keeps
// CommandLine::complaint in UTF-8.
std::string Shown(std::wstring_view text) { return utf8::Encode(text, utf8::LoneSurrogate::kRestoreByte); }

// An option as the user wrote it: "--port", "-p". Built by appending: g++ 12
// warns falsely about "-" + std::string once this is inlined.
std::string Written(const char* dashes, std::wstring_view name) {
  std::string text(dashes);
  text += Shown(name);
  return text;
}

// CommandLine_Port gives 0 for anything that is not a port, so "--port=0" and "--port=70000" both
// end here as kBadValue (exit 1), not kWrong.
void SetPort(CommandLine& line, const std::wstring& value) {
  line.serve.port = CommandLine_Port(value);
  if (line.serve.port != 0) return;
  line.action = Action::kBadValue;
  line.complaint = "invalid port '" + Shown(value) + "': a port is a number from 1 to 65535";
}

// live is set before the value is checked, so --live-wait implies --live; a bad value still stops
// the reading, because the action changes.
void SetLiveWait(CommandLine& line, const std::wstring& value) {
  line.serve.live = true;
  if (const auto wait = CommandLine_LiveWait(value)) {
    line.serve.live_wait_ms = *wait;
    return;
  }
  line.action = Action::kBadValue;
  line.complaint = "invalid wait '" + Shown(value) + "': a wait is a number of milliseconds from 1 to 60000";
}

// The options, in the order --help shows them.
constexpr Option kOptions[] = {
    {L'p', L"port", "N", "serve on port N (1-65535) only",
     SetPort},
    {L'n', L"no-browser", nullptr, "serve and print the address, open no browser",
     [](CommandLine& line, const std::wstring&) { line.serve.open_browser = false; }},
    {L'\0', L"live", nullptr, "reload open pages when the files they loaded change",
     [](CommandLine& line, const std::wstring&) { line.serve.live = true; }},
    {L's', L"site", nullptr,
     "serve a built site: a folder's index.html, clean URLs (about.html for "
     "about), a real 404 (the site's 404.html) for what is missing",
     [](CommandLine& line, const std::wstring&) { line.serve.site = true; }},
    {L'\0', L"cross-origin-isolated", nullptr,
     "make served pages cross-origin isolated (SharedArrayBuffer, WebAssembly threads)",
     [](CommandLine& line, const std::wstring&) { line.serve.cross_origin_isolated = true; }},
    {L'\0', L"live-wait", "MS",
     "live, telling changes once none came for MS milliseconds",
     SetLiveWait},
    {L'\0', L"search", nullptr,
     "index the folder's pages and search them at /.leafpress/search (the index "
     "is kept in the user's cache folder)",
     [](CommandLine& line, const std::wstring&) { line.serve.search = true; }},
    {L'h', L"help", nullptr, "show this help and exit",
     [](CommandLine& line, const std::wstring&) { line.action = Action::kHelp; }},
    {L'V', L"version", nullptr, "show the version and exit",
     [](CommandLine& line, const std::wstring&) { line.action = Action::kVersion; }},
};

// The L'\0' test keeps a NUL character in a word from matching a row that has only a long name.
const Option* FindShort(wchar_t name) {
  for (const Option& option : kOptions) {
    if (option.short_name != L'\0' && option.short_name == name) return &option;
  }
  return nullptr;
}

const Option* FindLong(std::wstring_view name) {
  for (const Option& option : kOptions) {
    if (option.long_name == name) return &option;
  }
  return nullptr;
}

void Complain(CommandLine& line, const std::string& complaint) {
  line.action = Action::kWrong;
  line.complaint = complaint;
}

// Walks the words of a command line; each step reads one word and what
// belongs to it.
class Reader {
 public:
  explicit Reader(const std::vector<std::wstring>& args) : args_(args) {}

  // next_ moves past the word before ReadWord runs, so ApplyNextWord finds the option's value at
  // args_[next_] and consumes it too.
  CommandLine Read() {
    while (next_ < args_.size() && line_.action == Action::kServe) ReadWord(args_[next_++]);
    return line_;
  }

 private:
  void ReadWord(const std::wstring& word) {
    // A word shorter than 2 characters is a PATH, so "-" alone and "" are paths; after "--" every
    // word is a PATH, even "--help".
    if (options_done_ || word.size() < 2 || word[0] != L'-') {
      AddPath(word);
    } else if (word == L"--") {
      options_done_ = true;
    } else if (word[1] == L'-') {
      ReadLong(std::wstring_view(word).substr(2));
    } else {
      ReadShorts(std::wstring_view(word).substr(1));
    }
  }

  void AddPath(const std::wstring& word) {
    // A second PATH is a fault: the first one is kept and the reading stops.
    if (line_.path) return Complain(line_, "one PATH only, got also '" + Shown(word) + "'");
    line_.path = word;
  }

  // "name" or "name=value".
  void ReadLong(std::wstring_view text) {
    // "--port=8080": equals is 4, name is "port", value is "8080". Without '=', equals is npos and
    // substr takes the whole text as the name.
    const size_t equals = text.find(L'=');
    const std::wstring_view name = text.substr(0, equals);
    const Option* option = FindLong(name);
    const std::string shown = Written("--", name);
    if (option == nullptr) return Complain(line_, "unknown option '" + shown + "'");
    if (option->value_name == nullptr) {
      // A flag written with a value, as in "--live=1", is refused rather than ignored.
      if (equals != std::wstring_view::npos) return Complain(line_, "option '" + shown + "' takes no value");
      return option->apply(line_, L"");
    }
    if (equals != std::wstring_view::npos) return option->apply(line_, std::wstring(text.substr(equals + 1)));
    ApplyNextWord(*option, shown);
  }

  // One or more short names; one that takes a value takes the rest.
  void ReadShorts(std::wstring_view names) {
    // "-nV" applies n, then V sets kVersion; "-p8080" gives p the value "8080" and ends the word.
    // The action test in the loop means that in "-hx" the x is never looked up.
    for (size_t i = 0; i < names.size() && line_.action == Action::kServe; ++i) {
      const Option* option = FindShort(names[i]);
      const std::string shown = Written("-", names.substr(i, 1));
      if (option == nullptr) return Complain(line_, "unknown option '" + shown + "'");
      if (option->value_name == nullptr) {
        option->apply(line_, L"");
      } else if (i + 1 < names.size()) {
        return option->apply(line_, std::wstring(names.substr(i + 1)));
      } else {
        return ApplyNextWord(*option, shown);
      }
    }
  }

  // The next word is taken as the value whatever it looks like, so "-p -n" gives the port "-n" and
  // ends as kBadValue.
  void ApplyNextWord(const Option& option, const std::string& shown) {
    if (next_ >= args_.size()) {
      return Complain(line_, "option '" + shown + "' needs a value (" + option.value_name + ")");
    }
    option.apply(line_, args_[next_++]);
  }

  const std::vector<std::wstring>& args_;
  // Starts at 1 because args_[0] is the program's name.
  size_t next_ = 1;  // past the program's own name
  bool options_done_ = false;
  CommandLine line_;
};

// "  -p, --port=N" as the help shows an option.
std::string Synopsis(const Option& option) {
  // A row with no short name gets six spaces, so its long name lines up after "  -p, ". Example: "
  // -p, --port=N".
  std::string text = option.short_name != L'\0' ? Written("  -", {&option.short_name, 1}) + ", " : "      ";
  text += Written("--", option.long_name);
  if (option.value_name != nullptr) text += std::string("=") + option.value_name;
  return text;
}

// One row of the help: the left text, then the help from kHelpColumn on,
// wrapped at kHelpWidth; a left text too long for the column puts the help
// on the next line. help2man reads such rows as one item each.
std::string HelpRow(std::string left, std::string_view help) {
  // "  -p, --port=N" is 14 long, and 14 + 2 ≤ 22, so the help starts on the same line at column
  // 22. "      --cross-origin-isolated" is 29 long, so it takes a line of its own. A word that
  // would pass column 79 starts a new padded line. Because line_empty starts true, a single word
  // longer than the room is still placed rather than looping.
  constexpr size_t kHelpColumn = 22;
  constexpr size_t kHelpWidth = 79;
  std::string text;
  std::string line = std::move(left);
  if (line.size() + 2 > kHelpColumn) {
    text += line + "\n";
    line.clear();
  }
  line.resize(kHelpColumn, ' ');
  bool line_empty = true;
  while (!help.empty()) {
    const std::string_view word = help.substr(0, help.find(' '));
    // The last word has no space after it: find gives npos, the word is all that is left, and the
    // min keeps remove_prefix within the size.
    help.remove_prefix(std::min(help.size(), word.size() + 1));
    if (!line_empty && line.size() + 1 + word.size() > kHelpWidth) {
      text += line + "\n";
      line.assign(kHelpColumn, ' ');
      line_empty = true;
    }
    if (!line_empty) line += ' ';
    line += word;
    line_empty = false;
  }
  return text + line + "\n";
}

// The help's examples: one for each option.
struct Example {
  const char* command;
  const char* help;
};

constexpr Example kExamples[] = {
    {"leafpress ~/site", "serve ~/site and open it in the browser"},
    {"leafpress ~/site/about.html", "serve ~/site and open the page about.html"},
    {"leafpress -n -p 8080 ~/site",
     "serve ~/site on http://127.0.0.1:8080/ and open no browser"},
    {"leafpress --live ~/site", "the open page reloads when a file it loaded is saved"},
    {"leafpress -s ~/blog/public",
     "serve a built site: docs/ answers docs/index.html, /about answers about.html, "
     "a missing page answers 404"},
    {"leafpress -s --live ~/blog/public", "the same, reloading on every build"},
    {"leafpress --cross-origin-isolated ~/game/web",
     "serve a WebAssembly export that uses threads"},
    {"leafpress --search ~/docs", "find any word of the pages of ~/docs from a form on each folder's page"},
    {"leafpress -- -x", "serve the folder named -x"},
};

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::wstring>& args) { return Reader(args).Read(); }

// The bound test runs after each digit, so port stays at most 65535 * 10 + 9 before it fails, far
// below the uint32_t limit. Leading zeros are accepted, and an empty text falls through to 0, the
// "not a port" value.
uint16_t CommandLine_Port(const std::wstring& text) {
  uint32_t port = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    port = port * 10 + static_cast<uint32_t>(c - L'0');
    if (port > 65535) return 0;  // also keeps a long text from overflowing
  }
  return static_cast<uint16_t>(port);
}

std::string CommandLine_Usage() {
  std::string text =
      "Usage: leafpress [OPTION]... [PATH]\n"
      "Serve a folder of local files on http://127.0.0.1:PORT/ and open it in the\n"
      "web browser. PATH is a folder to serve, or a file whose folder is served\n"
      "and whose page is opened; without PATH, leafpress asks for a file.\n"
      "\n";
  // Both the options and the examples use HelpRow, so every row follows one layout, which help2man
  // reads as one item per row.
  for (const Option& option : kOptions) text += HelpRow(Synopsis(option), option.help);
  text +=
      "\n"
      "Without --port, the port is taken from 50000-58191: the first one tried\n"
      "follows the clock, and a taken port makes way for the next one.\n"
      "The address is written to standard output, the served folder to standard\n"
      "error, then two lines for each request. Ctrl-C stops the server.\n"
      "\n"
      "Examples:\n";
  for (const Example& example : kExamples) text += HelpRow(std::string("  ") + example.command, example.help);
  return text;
}

// Same digit-by-digit bound as CommandLine_Port, with 60000 as the limit.
std::optional<uint32_t> CommandLine_LiveWait(const std::wstring& text) {
  constexpr uint32_t kMost = 60000;
  uint32_t wait = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    wait = wait * 10 + static_cast<uint32_t>(c - L'0');
    if (wait > kMost) return std::nullopt;
  }
  // Empty and all-zero texts ("", "000") get through the loop with wait 0 and are refused here.
  if (text.empty() || wait == 0) return std::nullopt;
  return wait;
}

}  // namespace leafpress
