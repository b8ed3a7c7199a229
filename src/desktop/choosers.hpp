#pragma once
// Asking the user for a path with the desktop's file-open chooser or folder
// chooser. The last chosen path is remembered for the next question and is
// where that chooser starts. Text pointers must not be null.

#include <cstdint>
#include <string>

#include "platform/chooser.hpp"

namespace leafpress {

// The chosen path, or an empty text for a cancel. A folder (is_fold true)
// or a file, with the title "Open" and the single filter "All Files (*.*)".
// The answer is remembered, a cancel as an empty text:
//   a second call after choosing /site/index.htm starts in /site
//   a second call after a cancel starts with no folder
std::wstring ask_path(bool is_fold);

// The full path of the chosen file, or an empty text. The chooser opens with
// an empty file name, in the folder `default_name` names (or holds, for a
// file); in none when that is empty or does not exist. `filter_` is pairs of
// description and pattern, each followed by "|", and one more "|":
//   L"All Files (*.*)|*.*||" (also used when `filter_` is empty)
// When the chooser fails (not a cancel), its error code is written to the
// standard error stream in lower-case hexadecimal and a line end.
std::wstring FD_GetOpenFile(platform::Window hwnd, const wchar_t* default_name,
                            const wchar_t* filter_, const wchar_t* title_);

// The path of the chosen folder, or an empty text for a cancel. Starts in
// `init_fold_` when it is a folder, else in its folder part:
//   L"" => L"\\" (the root)     L"/site/a.htm" => L"/site"
std::wstring Browse_Folder(platform::Window hwnd, const wchar_t* init_fold_, const wchar_t* title);

// The folder chooser's message hook: on message 1 (the chooser is ready) it
// selects the folder `lpData` points to (a wide text) and gives 1; every other
// message is left alone and gives 0.
int SH_BrowseCallback(platform::Window hwnd, uint32_t uMsg, std::intptr_t lParam, std::intptr_t lpData);

// The file-system path of a chosen item; an empty text for an item without
// one, or none. The item is not released here.
std::wstring SH_GetPathFromIDList(const platform::ChosenItem* pidl);

// The console window of the program; null when it has none (always on Linux).
platform::Window GetConsoleHwnd();

// The path with a mapped network drive letter replaced by the drive's
// network name; otherwise the path unchanged.
//   L"Z:\\docs\\a.htm" (Z: mapped to \\server\share) => L"\\\\server\\share\\docs\\a.htm"  (not run: needs Windows)
//   L"C:\\docs" (a local drive) => unchanged      L"Z" => unchanged
std::wstring W_get_remote_name(const wchar_t* path_);

}  // namespace leafpress
