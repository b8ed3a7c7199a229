#pragma once
// Opening documents, programs and addresses the way the desktop would.
//
// Linux stand-in: an address (a URL scheme such as "http:") goes to the
// program named by $BROWSER when it is set, else to xdg-open; a local
// document or folder goes to xdg-open; an executable file, or a bare program
// name found on PATH, is run with the parameters as its arguments. Every
// program is started with posix_spawnp and an argument vector, never through
// a shell, in a session of its own, with its standard streams on /dev/null
// and no other descriptor of ours. Nothing waits for it, and no zombie stays
// behind: an intermediate child starts it and ends at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.hpp"

namespace leafpress::platform {

// What ShellOpen answers: a value above 32 means the program was started.
inline constexpr std::uintptr_t kShellStarted = 42;
inline constexpr std::uintptr_t kShellOutOfResources = 0;
inline constexpr std::uintptr_t kShellFileNotFound = 2;
inline constexpr std::uintptr_t kShellPathNotFound = 3;
inline constexpr std::uintptr_t kShellAccessDenied = 5;
inline constexpr std::uintptr_t kShellOutOfMemory = 8;
inline constexpr std::uintptr_t kShellBadFormat = 11;
inline constexpr std::uintptr_t kShellNoAssociation = 31;
// Any other failure of the operating system.
inline constexpr std::uintptr_t kShellOtherError = 1;

// One request to the shell. An absent text is not the same as an empty one.
struct ShellRequest {
  Window owner = nullptr;                  // owner of any window shown; unused here
  std::optional<std::wstring> operation;   // the verb; absent: the default one
  std::optional<std::wstring> file;        // document, program or address
  std::optional<std::wstring> parameters;  // arguments for a program
  std::optional<std::wstring> directory;   // working folder of what is started
  int show_command = 1;                    // how a window is shown; unused here
};

// Carries out the request; kShellStarted, or a value of 32 or less.
//   verb absent, "" or "open"; "explore" for a folder   => opened
//   any other verb ("print", "edit", "find", "x")      => kShellNoAssociation
//   file absent or empty                               => kShellFileNotFound
//   a local path that does not exist                   => kShellFileNotFound
//   a bare name not found on PATH                      => kShellFileNotFound
//   the opener (xdg-open, $BROWSER) not installed      => kShellFileNotFound
//   spawn refused: EACCES/EPERM => 5, ENOMEM/EAGAIN => 8, ENOEXEC => 11,
//   ENOTDIR => 3, anything else => kShellOtherError
std::uintptr_t ShellOpen(const ShellRequest& request);

// True when the text begins with a URL scheme of at least two characters
// and a colon, so a drive letter is not one.
//   L"http://127.0.0.1:50000/" => true    L"mailto:a@b" => true
//   L"C:\\a.doc" => false                 L"a.htm" => false   L":x" => false
bool HasUrlScheme(const std::wstring& text);

// Splits a parameters text into arguments: spaces and tabs separate, double
// quotation marks group (and are dropped), \" is a quotation mark.
//   L"a  \"b c\"" => {L"a", L"b c"}     L"" => {}     L"x\\\"y" => {L"x\"y"}
//   L"\"\""       => {L""}              L"C:\\dir\\f" => {L"C:\\dir\\f"}
std::vector<std::wstring> SplitParameters(const std::wstring& parameters);

}  // namespace leafpress::platform
