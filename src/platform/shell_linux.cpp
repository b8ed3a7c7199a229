#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/native_path_linux.hpp"
#include "platform/shell.hpp"
#include "platform/spawn_linux.hpp"
#include "text/utf8.hpp"

namespace leafpress::platform {
namespace {

// The one place an error number becomes a shell answer.
std::uintptr_t ShellValueOf(int error) {
  switch (error) {
    case 0: return kShellStarted;
    case ENOENT: return kShellFileNotFound;
    case ENOTDIR: return kShellPathNotFound;
    case EACCES:
    case EPERM: return kShellAccessDenied;
    case ENOMEM: return kShellOutOfMemory;
    case EAGAIN: return kShellOutOfResources;
    case ENOEXEC: return kShellBadFormat;
    default: return kShellOtherError;
  }
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

template <typename Char>
std::vector<std::basic_string<Char>> SplitArguments(const std::basic_string<Char>& text) {
  std::vector<std::basic_string<Char>> arguments;
  std::basic_string<Char> current;
  bool in_argument = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c == Char('\\') && i + 1 < text.size() && text[i + 1] == Char('"')) {
      current += Char('"');
      in_argument = true;
      ++i;
    } else if (c == Char('"')) {
      quoted = !quoted;
      in_argument = true;
    } else if (!quoted && (c == Char(' ') || c == Char('\t'))) {
      if (in_argument) arguments.push_back(current);
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(current);
  return arguments;
}

std::string ArgumentBytes(const std::wstring& text) {
  return utf8::Encode(text, utf8::LoneSurrogate::kRestoreByte);
}

// A relative path that begins with "-" would be read as an option.
std::string NotAnOption(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// The first $BROWSER entry that can be started gets the address; "%s" in an
// entry stands for the address, otherwise it is the last argument.
int StartBrowser(const std::string& browser_list, const std::string& address,
                 const std::string& directory) {
  int error = ENOENT;
  size_t begin = 0;
  while (begin <= browser_list.size()) {
    size_t end = browser_list.find(':', begin);
    if (end == std::string::npos) end = browser_list.size();
    std::vector<std::string> argv = SplitArguments(browser_list.substr(begin, end - begin));
    begin = end + 1;
    if (argv.empty()) continue;
    bool placed = false;
    for (std::string& arg : argv) {
      for (size_t at = arg.find("%s"); at != std::string::npos; at = arg.find("%s", at + address.size())) {
        arg.replace(at, 2, address);
        placed = true;
      }
    }
    if (!placed) argv.push_back(address);
    error = spawn::StartDetached(argv, directory);
    if (error != ENOENT) return error;
  }
  return error;
}

int OpenAddress(const std::wstring& address, const std::string& directory) {
  const std::string bytes = ArgumentBytes(address);
  const char* browser = std::getenv("BROWSER");
  if (browser != nullptr && *browser != '\0') return StartBrowser(browser, bytes, directory);
  return spawn::StartDetached({"xdg-open", bytes}, directory);
}

int OpenDocument(const std::string& path, const std::string& directory) {
  return spawn::StartDetached({"xdg-open", NotAnOption(path)}, directory);
}

int RunProgram(const std::string& program, const std::optional<std::wstring>& parameters,
               const std::string& directory) {
  std::vector<std::string> argv{program};
  if (parameters) {
    for (const std::wstring& arg : SplitArguments(*parameters)) argv.push_back(ArgumentBytes(arg));
  }
  return spawn::StartDetached(argv, directory);
}

bool IsExecutableFile(const std::string& path, const struct stat& status) {
  return S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0 && access(path.c_str(), X_OK) == 0;
}

bool IsOpenVerb(const std::optional<std::wstring>& operation) {
  return !operation || operation->empty() || *operation == L"open";
}

std::uintptr_t OpenLocal(const ShellRequest& request, bool explore, const std::string& directory) {
  std::string path;
  if (!native::ToNative(*request.file, path)) return kShellFileNotFound;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    const int error = errno;
    // A bare program name is looked up on PATH, as the desktop shell does.
    if (!explore && error == ENOENT && path.find('/') == std::string::npos) {
      return ShellValueOf(RunProgram(path, request.parameters, directory));
    }
    return ShellValueOf(error);
  }
  if (explore && !S_ISDIR(status.st_mode)) return kShellNoAssociation;
  if (!explore && IsExecutableFile(path, status)) {
    // A name without a slash would be searched on PATH instead.
    const std::string program = path.find('/') == std::string::npos ? "./" + path : path;
    return ShellValueOf(RunProgram(program, request.parameters, directory));
  }
  return ShellValueOf(OpenDocument(path, directory));
}

}  // namespace

bool HasUrlScheme(const std::wstring& text) {
  if (text.empty() || !IsAsciiLetter(text[0])) return false;
  size_t i = 1;
  while (i < text.size() && (IsAsciiLetter(text[i]) || IsAsciiDigit(text[i]) || text[i] == L'+' ||
                             text[i] == L'-' || text[i] == L'.')) {
    ++i;
  }
  return i >= 2 && i < text.size() && text[i] == L':';
}

std::vector<std::wstring> SplitParameters(const std::wstring& parameters) {
  return SplitArguments(parameters);
}

std::uintptr_t ShellOpen(const ShellRequest& request) {
  const bool explore = request.operation && *request.operation == L"explore";
  if (!IsOpenVerb(request.operation) && !explore) return kShellNoAssociation;
  if (!request.file || request.file->empty()) return kShellFileNotFound;
  std::string directory;
  if (request.directory && !native::ToNative(*request.directory, directory)) return kShellPathNotFound;
  if (request.file->find(L'\0') != std::wstring::npos) return kShellFileNotFound;
  if (HasUrlScheme(*request.file)) {
    return explore ? kShellNoAssociation : ShellValueOf(OpenAddress(*request.file, directory));
  }
  return OpenLocal(request, explore, directory);
}

}  // namespace leafpress::platform
