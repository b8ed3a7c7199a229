/*
 * Reads the program path, the user name and the current folder from the operating system as wide
 * strings, decoding UTF-8 on POSIX, and changes the current folder. The POSIX getters give empty
 * text when their call fails.
 */
#include "support/system_facts.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <climits>
#include <filesystem>
#include <string>

#include "text/utf8.hpp"

namespace leafpress::fixtures {

#ifdef _WIN32

std::wstring SystemProgramPath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring SystemUserName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  GetUserNameW(name, &size);
  return name;
}

std::wstring SystemCurrentFolder() {
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  return folder;
}

bool ChangeCurrentFolder(const std::wstring& folder) { return SetCurrentDirectoryW(folder.c_str()) != 0; }

#else

std::wstring SystemProgramPath() {
  std::error_code error;
  // The error_code overload turns a failed link read into an empty path, and so empty text,
  // instead of an exception.
  return utf8::Decode(std::filesystem::read_symlink("/proc/self/exe", error).string());
}

std::wstring SystemUserName() {
  const passwd* entry = getpwuid(geteuid());
  return utf8::Decode(entry != nullptr ? entry->pw_name : "");
}

std::wstring SystemCurrentFolder() {
  char folder[PATH_MAX];
  return utf8::Decode(getcwd(folder, sizeof folder) != nullptr ? folder : "");
}

bool ChangeCurrentFolder(const std::wstring& folder) {
  // Encodes the wide name to UTF-8 bytes for chdir.
  return chdir(utf8::Encode(folder, utf8::LoneSurrogate::kRestoreByte).c_str()) == 0;
}

#endif

}  // namespace leafpress::fixtures
