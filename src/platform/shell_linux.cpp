/*
 * Carries out shell requests on Linux by starting programs. ShellOpen turns away other verbs,
 * missing files and texts holding a NUL. It then sends a text with a URL scheme to OpenAddress and
 * any other text to OpenLocal, which uses stat to choose between running a program and handing the
 * path to xdg-open. Every start goes through spawn::StartDetached, whose error number ShellValueOf
 * turns into the answer.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/native_path_linux.hpp"
#include "platform/shell.hpp"
#include "platform/shell_text.hpp"
#include "platform/spawn_linux.hpp"
#include "text/utf8.hpp"

namespace leafpress::platform {
namespace {

using shell_text::SplitArguments;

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


// Each argument or address becomes UTF-8 bytes, the narrow form posix_spawnp's argument vector
// takes.
std::string ArgumentBytes(const std::wstring& text) {
  return utf8::Encode(text, utf8::LoneSurrogate::kRestoreByte);
}

// A relative path that begins with "-" would be read as an option.
std::string NotAnOption(const std::string& path) {
  // "-x.html" becomes "./-x.html"; an absolute path starts with "/" and stays as it is.
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// The first $BROWSER entry that can be started gets the address; "%s" in an
// entry stands for the address, otherwise it is the last argument.
int StartBrowser(const std::string& browser_list, const std::string& address,
                 const std::string& directory) {
  // Stays ENOENT when every entry is empty or names no installed program, so the caller answers
  // kShellFileNotFound.
  int error = ENOENT;
  size_t begin = 0;
  // The <= lets the last entry, which has no colon after it, run; begin = size + 1 then ends the
  // loop.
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
    // Only a missing program moves on to the next entry; a start that failed for another reason is
    // the answer.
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
  // Needs a regular file with some execute bit that this process may also execute, so a folder or
  // a plain document goes to xdg-open instead.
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

std::uintptr_t ShellOpen(const ShellRequest& request) {
  const bool explore = request.operation && *request.operation == L"explore";
  // Verbs are checked before the file, so "print" with no file gives kShellNoAssociation.
  if (!IsOpenVerb(request.operation) && !explore) return kShellNoAssociation;
  if (!request.file || request.file->empty()) return kShellFileNotFound;
  std::string directory;
  if (request.directory && !native::ToNative(*request.directory, directory)) return kShellPathNotFound;
  // Every text reaches the system as a C string, which would end at the first NUL.
  if (request.file->find(L'\0') != std::wstring::npos) return kShellFileNotFound;
  if (HasUrlScheme(*request.file)) {
    return explore ? kShellNoAssociation : ShellValueOf(OpenAddress(*request.file, directory));
  }
  return OpenLocal(request, explore, directory);
}

}  // namespace leafpress::platform
