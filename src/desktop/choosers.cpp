/*
 * Wraps the platform's file and folder choosers. ask_path keeps the last answer in a static
 * buffer, swaps a mapped drive letter for its remote name, then opens the folder browser or the
 * open-file chooser from there. An empty string always means nothing was chosen.
 */
#include "desktop/choosers.hpp"

#include "fs/file_status.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"
#include "text/number_text.hpp"
#include "text/strings.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

// The '|' separators become NULs in FD_GetOpenFile, so the closing "||" ends the list with two
// NULs.
constexpr const wchar_t* kDefaultFilter = L"All Files (*.*)|*.*||";
constexpr uint32_t kChooserReady = 1;

// Where the file chooser starts: the named folder, or the folder of the
// named file, when it exists; none otherwise.
std::wstring InitialFolder(const std::wstring& default_name) {
  if (default_name.empty()) return std::wstring();
  // A path that is not a folder stands for its file, so its parent folder is tried, and that
  // folder is used only if it exists.
  std::wstring folder = File_IsDirectory(default_name.c_str()) ? default_name : Path_GetDir(default_name);
  return File_IsExist(folder.c_str(), false) ? folder : std::wstring();
}

}  // namespace

std::wstring ask_path(bool is_fold) {
  // Static so the next chooser starts where the last one ended; a cancelled chooser empties it
  // again.
  static std::wstring buf;
  const platform::Window owner = GetConsoleHwnd();
  buf = W_get_remote_name(buf.c_str());
  buf = is_fold ? Browse_Folder(owner, buf.c_str(), L"")
                : FD_GetOpenFile(owner, buf.c_str(), kDefaultFilter, L"Open");
  return buf;
}

std::wstring FD_GetOpenFile(platform::Window hwnd, const wchar_t* default_name,
                            const wchar_t* filter_, const wchar_t* title_) {
  // An empty filter falls back to the default "All Files" filter.
  const std::wstring filter = String_Change(*filter_ != L'\0' ? filter_ : kDefaultFilter, L'|', L'\0');
  const platform::ChooserAnswer answer =
      platform::ChooseFile(hwnd, InitialFolder(default_name), title_, filter);
  if (!answer.path.empty()) return answer.path;
  if (answer.error != 0) {
    platform::WriteStandardError(utf8::Encode(To_tstring(answer.error, 16) + L"\n"));
  }
  return std::wstring();
}

std::wstring Browse_Folder(platform::Window hwnd, const wchar_t* init_fold_, const wchar_t* title) {
  const std::wstring initial = File_IsDirectory(init_fold_) ? init_fold_ : Path_GetDir(init_fold_);
  const platform::ChosenItemPtr item = platform::BrowseForFolder(hwnd, initial, title);
  if (!item) return std::wstring();
  return SH_GetPathFromIDList(item.get());
}

int SH_BrowseCallback(platform::Window hwnd, uint32_t uMsg, std::intptr_t /*lParam*/,
                      std::intptr_t lpData) {
  // Only the chooser's ready message selects the start folder; every other message returns 0.
  if (uMsg != kChooserReady) return 0;
  const auto* folder = reinterpret_cast<const wchar_t*>(lpData);
  platform::SelectChooserFolder(hwnd, folder != nullptr ? folder : L"");
  return 1;
}

std::wstring SH_GetPathFromIDList(const platform::ChosenItem* pidl) {
  return pidl != nullptr ? platform::ChosenItemPath(*pidl) : std::wstring();
}

platform::Window GetConsoleHwnd() { return platform::ConsoleWindow(); }

std::wstring W_get_remote_name(const wchar_t* path_) {
  const std::wstring path = path_;
  // A path shorter than two characters cannot carry a drive prefix like "Z:".
  if (path.size() < 2) return path;
  const std::wstring drive = path.substr(0, 2);
  if (drive[1] == L':' && platform::IsRemoteDrive(drive)) {
    const std::wstring remote = platform::DriveRemoteName(drive);
    // For example, "Z:\docs" on a remote drive becomes the drive's remote name followed by
    // "\docs".
    if (!remote.empty()) return remote + path.substr(2);
  }
  return path;
}

}  // namespace leafpress
