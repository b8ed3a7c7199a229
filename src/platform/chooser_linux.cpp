/*
 * Lets the user pick a file or folder on Linux, through zenity or kdialog when a graphical session
 * is there and through a prompt on the terminal otherwise. Choose is the one path for both kinds:
 * it turns the initial folder and title into bytes, parses the filter for the graphical tools, and
 * falls through to kdialog only when zenity is not installed, then to the terminal only when
 * neither is. RunTool starts a program with an argument vector and reads its answer from the
 * captured output. Every answer is made absolute against the initial folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/chooser.hpp"
#include "platform/native_path_linux.hpp"
#include "platform/platform.hpp"
#include "platform/spawn_linux.hpp"
#include "text/utf8.hpp"

namespace leafpress::platform {

struct ChosenItem {
  std::wstring path;
};

// Owned through ChosenItemPtr, so the item goes with its last pointer.
void ChosenItemRelease::operator()(ChosenItem* item) const { delete item; }

namespace {

enum class Kind { kFile, kFolder };

// One entry of a file-type filter.
struct FilterEntry {
  std::string description;
  std::vector<std::string> patterns;
};

// What one chooser program gave.
struct ToolAnswer {
  // Only a start that failed with ENOENT counts as not installed; any other failure still counts
  // as found.
  bool found = false;  // false: the program is not installed
  ChooserAnswer answer;
};

std::string Bytes(const std::wstring& text) {
  return utf8::Encode(text, utf8::LoneSurrogate::kRestoreByte);
}

// An empty value counts as unset, so DISPLAY="" is no graphical session.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool GraphicalSession() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

std::string CurrentFolderBytes() {
  std::vector<char> buffer(4096);
  // Falls back to "/" when getcwd fails, so the result is never empty and Absolute may read its
  // last character.
  return getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : "/";
}

std::string Absolute(const std::string& path, const std::string& base) {
  if (!path.empty() && path[0] == '/') return path;
  const std::string from = base.empty() ? CurrentFolderBytes() : base;
  // Adds a slash only when the base lacks one: "/srv" or "/srv/" with "a" both give "/srv/a".
  return from.back() == '/' ? from + path : from + "/" + path;
}

// The pairs of a zero-separated filter text, up to its closing empty entry.
// Patterns are separated by ";"; "*.*" means every file, as "*" does here.
std::vector<FilterEntry> ParseFilter(const std::wstring& filter) {
  std::vector<std::string> fields;
  size_t begin = 0;
  for (size_t end; (end = filter.find(L'\0', begin)) != std::wstring::npos; begin = end + 1) {
    fields.push_back(Bytes(filter.substr(begin, end - begin)));
  }
  // A last field that has no closing zero still counts.
  if (begin < filter.size()) fields.push_back(Bytes(filter.substr(begin)));

  std::vector<FilterEntry> entries;
  // Fields are read in pairs and stop at the first empty description. For
  // L"Pages\0*.htm;*.html\0\0" the fields are "Pages", "*.htm;*.html" and "", which give one
  // entry.
  for (size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
    FilterEntry entry{fields[i], {}};
    size_t from = 0;
    // The <= takes the piece after a last ";" too, and runs once for an empty list; `from` then
    // passes the size by one and the loop ends.
    while (from <= fields[i + 1].size()) {
      size_t to = fields[i + 1].find(';', from);
      if (to == std::string::npos) to = fields[i + 1].size();
      std::string pattern = fields[i + 1].substr(from, to - from);
      while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
      while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
      if (pattern == "*.*") pattern = "*";
      if (!pattern.empty()) entry.patterns.push_back(pattern);
      from = to + 1;
    }
    // An entry left with no patterns, such as "Docs\0 ; \0", is dropped.
    if (!entry.patterns.empty()) entries.push_back(entry);
  }
  return entries;
}

// Both programs take patterns separated by spaces: {"*.htm", "*.html"} gives "*.htm *.html".
std::string JoinPatterns(const std::vector<std::string>& patterns) {
  std::string joined;
  for (const std::string& pattern : patterns) {
    if (!joined.empty()) joined += ' ';
    joined += pattern;
  }
  return joined;
}

std::vector<std::string> ZenityArguments(Kind kind, const std::string& initial,
                                         const std::string& title,
                                         const std::vector<FilterEntry>& filters) {
  // Each option is one element of the argument vector, so a title with spaces needs no quoting.
  std::vector<std::string> argv{"zenity", "--file-selection"};
  if (kind == Kind::kFolder) argv.push_back("--directory");
  if (!title.empty()) argv.push_back("--title=" + title);
  // The final slash makes zenity open the folder rather than select it.
  if (!initial.empty()) argv.push_back("--filename=" + initial + (initial.back() == '/' ? "" : "/"));
  for (const FilterEntry& entry : filters) {
    // The text has the form "Pages | *.htm *.html".
    argv.push_back("--file-filter=" + entry.description + " | " + JoinPatterns(entry.patterns));
  }
  return argv;
}

std::vector<std::string> KdialogArguments(Kind kind, const std::string& initial,
                                          const std::string& title,
                                          const std::vector<FilterEntry>& filters) {
  std::vector<std::string> argv{"kdialog"};
  if (!title.empty()) argv.insert(argv.end(), {"--title", title});
  // kdialog takes the start folder as an argument, so the current folder stands in when none is
  // given.
  const std::string start = initial.empty() ? CurrentFolderBytes() : initial;
  if (kind == Kind::kFolder) {
    // A folder chooser has no file filter.
    argv.insert(argv.end(), {"--getexistingdirectory", start});
    return argv;
  }
  std::string filter_text;
  for (const FilterEntry& entry : filters) {
    // Entries are separated by line breaks, each as "*.htm *.html|Pages".
    if (!filter_text.empty()) filter_text += '\n';
    filter_text += JoinPatterns(entry.patterns);
    filter_text += '|';
    filter_text += entry.description;
  }
  argv.insert(argv.end(), {"--getopenfilename", start});
  if (!filter_text.empty()) argv.push_back(filter_text);
  return argv;
}

// Exit code 0 is a choice, 1 a cancel; anything else is a failure.
ToolAnswer RunTool(const std::vector<std::string>& argv, const std::string& initial) {
  const spawn::RunResult run = spawn::RunAndCapture(argv);
  ToolAnswer result;
  result.found = run.start_error != ENOENT;
  // Exit code 1 counts as a cancel, so only codes above 1 fail here.
  if (run.start_error != 0 || !run.exited || run.exit_code > 1) {
    result.answer.error = kChooserFailed;
    return result;
  }
  std::string path = run.output;
  // Only the single line break that ends the output is removed.
  if (!path.empty() && path.back() == '\n') path.pop_back();
  // Exit 0 with empty output leaves the path empty and the error 0, which reads as a cancel.
  if (run.exit_code == 0 && !path.empty()) result.answer.path = TextFromNative(Absolute(path, initial));
  return result;
}

// ---- the terminal prompt ------------------------------------------------------

void Say(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // The prompt goes to standard error; a partial write is continued and EINTR retried, and any
    // other failure stops the output.
    const ssize_t wrote = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

// One line of standard input without its line end, read byte by byte so
// nothing after it is taken from the stream; false at the end of input.
bool ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    // A last line without a line break still counts; false comes only when the input ends before
    // any byte.
    if (got <= 0) return any;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  // Removes the carriage return of a CRLF line end.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Terminals paste dropped files in quotes and with a space after them.
std::string Tidy(std::string answer) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!answer.empty() && is_blank(answer.back())) answer.pop_back();
  while (!answer.empty() && is_blank(answer.front())) answer.erase(0, 1);
  // Removes one pair of matching quotes only: "'/home/a b/x.htm' " gives /home/a b/x.htm.
  if (answer.size() >= 2 && (answer[0] == '\'' || answer[0] == '"') && answer.back() == answer[0]) {
    answer = answer.substr(1, answer.size() - 2);
  }
  return answer;
}

std::string ExpandHome(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return path;
  if (path == "~") return home;
  // Only "~" and "~/..." are expanded; "~name" and any path when HOME is unset or empty stay as
  // typed.
  if (path.rfind("~/", 0) == 0) return std::string(home) + path.substr(1);
  return path;
}

std::string PromptHeading(Kind kind, const std::string& initial, const std::string& title) {
  const std::string noun = kind == Kind::kFile ? "file" : "folder";
  std::string heading = title.empty() ? "Choose a " + noun : title;
  heading += "\nType the path of a " + noun + "; an empty line cancels.";
  if (!initial.empty()) heading += " Relative paths start in " + initial + ".";
  return heading + "\n";
}

ChooserAnswer AskOnTerminal(Kind kind, const std::string& initial, const std::string& title) {
  Say(PromptHeading(kind, initial, title));
  // Asks again until the answer names something that exists; an empty line or the end of input
  // cancels.
  for (;;) {
    Say("> ");
    std::string line;
    if (!ReadLine(line)) {
      Say("\n");
      return {};
    }
    const std::string answer = Tidy(line);
    if (answer.empty()) return {};
    const std::string path = Absolute(ExpandHome(answer), initial);
    struct stat status;
    // stat follows links, so a link to a folder counts as a folder; a file prompt takes a folder
    // too.
    if (stat(path.c_str(), &status) != 0) {
      Say("Not found: " + path + "\n");
    } else if (kind == Kind::kFolder && !S_ISDIR(status.st_mode)) {
      Say("Not a folder: " + path + "\n");
    } else {
      return {TextFromNative(path), 0};
    }
  }
}

ChooserAnswer Choose(Kind kind, const std::wstring& initial_folder, const std::wstring& title,
                     const std::wstring& filter) {
  std::string initial;
  // An initial folder with no native form counts as none.
  if (!native::ToNative(initial_folder, initial)) initial.clear();
  const std::string title_bytes = Bytes(title);
  if (GraphicalSession()) {
    const std::vector<FilterEntry> filters = ParseFilter(filter);
    ToolAnswer tool = RunTool(ZenityArguments(kind, initial, title_bytes, filters), initial);
    // A zenity that is installed but fails is not retried with kdialog; its failure is the answer.
    if (!tool.found) tool = RunTool(KdialogArguments(kind, initial, title_bytes, filters), initial);
    if (tool.found) return tool.answer;
  }
  if (isatty(STDIN_FILENO)) return AskOnTerminal(kind, initial, title_bytes);
  // Without a graphical chooser or a terminal the answer is a cancel.
  return {};
}

}  // namespace

ChooserAnswer ChooseFile(Window, const std::wstring& initial_folder, const std::wstring& title,
                         const std::wstring& filter) {
  return Choose(Kind::kFile, initial_folder, title, filter);
}

ChosenItemPtr BrowseForFolder(Window, const std::wstring& initial_folder,
                              const std::wstring& title) {
  ChooserAnswer answer = Choose(Kind::kFolder, initial_folder, title, std::wstring());
  // An empty path stands for a cancel and for a failure alike.
  if (answer.path.empty()) return nullptr;
  return ChosenItemPtr(new ChosenItem{std::move(answer.path)});
}

std::wstring ChosenItemPath(const ChosenItem& item) { return item.path; }

void SelectChooserFolder(Window, const std::wstring&) {}

Window ConsoleWindow() { return nullptr; }

bool IsRemoteDrive(const std::wstring&) { return false; }

std::wstring DriveRemoteName(const std::wstring&) { return std::wstring(); }

}  // namespace leafpress::platform
