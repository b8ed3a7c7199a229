#pragma once
// The process and its machine: environment variables, the current folder,
// the temporary folder, special folders, the program's file and the user.
// Each answer is a new text; nothing throws and nothing reports an error: a
// lookup that fails gives the empty text. Nothing is cached, so a changed
// environment or current folder shows in the next answer.

#include <cstdint>
#include <string>

#include "platform/special_folders.hpp"
#include "text/strings.hpp"

namespace leafpress {

// The variable's value; empty when it is not set.
std::wstring TGetEnv(const std::wstring& var);

// The process argument list itself, made empty on the first call. Nothing in
// the system fills it.
StringList* get_argv();
// A copy of that list.
StringList get_arg();

// The current folder, without a final separator (but "/" for the root).
std::wstring GetCWD();

// The long form of a path; here the path unchanged (there are no short names).
std::wstring GetLngPathName(const std::wstring& fileName);

// The folder for temporary files. The form depends on the source, so callers
// add the separator they need:
//   system temp folder ($TMPDIR, else /tmp/)  => L"/tmp/"  (final separator)
//   one that holds "windows" in any case      => SH_GetFolderPath(46) + L"\\Temp\\Temp"
//                                                (on Windows only: elsewhere the path stays)
//   (no system folder) TMP, TMPDIR, TEMP      => the first set one, unchanged
//   (none of them)                            => L"/tmp/" + USER or USERNAME or L"___", created
std::wstring GetTmpPath();

// The text unchanged; nothing is made absolute.   L"a\\b" => L"a\\b"
std::wstring Get_abs_path(const wchar_t* path_);

// The running program's file (hModule null). The first call of a process
// whose argument list is empty (always, here) writes "::get_arv() ... empty"
// to the standard error stream; later calls write nothing.
std::wstring Get_module_name(const void* hModule = nullptr);

// A special folder by its number; empty for a number that names none.
//   46 => $XDG_DATA_HOME, else $HOME/.local/share (shared documents)
//   28 => $XDG_CACHE_HOME, else $HOME/.cache (the user's local data: caches)
//   36 => L"/usr/local/bin"   37 => L"/usr/bin"   38 => L"/opt"
// The window, token and flags are accepted for the callers' sake and unused.
std::wstring SH_GetFolderPath(const void* hwnd, int32_t csidl, const void* hToken, uint32_t dwFlags);
std::wstring SH_GetFolderPath(int32_t csidl);

// The program's file for a null module; empty for any other module handle.
std::wstring mv_GetModuleFileName(const void* hModule = nullptr);
std::wstring mv_GetTempPath();                // GetTmpPath
std::wstring mv_GetUserName();                // the effective user's name, else $USER
std::wstring mv_GetCurrentDirectory();        // GetCWD

namespace process_env_detail {
// GetTmpPath after its first step, for a given system temporary folder;
// shared_tmp is the folder tried first for the per-user fallback;
// windows_rule says whether a path holding "Windows" gives way to the shared
// documents folder (platform::kWindowsFolderTempMoves).
std::wstring TmpPathFrom(const std::wstring& system_temp, const std::wstring& shared_tmp = L"/tmp",
                         bool windows_rule = platform::kWindowsFolderTempMoves);
}  // namespace process_env_detail

}  // namespace leafpress
