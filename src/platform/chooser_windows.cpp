/*
 * Lets the user pick a file or folder on Windows with the common file dialog and the shell's
 * folder browser, and looks up the console window and network drives. BrowseForFolder passes the
 * initial folder through the browser's lParam to OnBrowserEvent, which selects it once the browser
 * is ready. The item list the browser gives is kept in ChosenItem, freed by ChosenItemRelease and
 * turned into a path by ChosenItemPath.
 */
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>
#include <winnetwk.h>

#include <cwchar>
#include <vector>

#include "platform/chooser.hpp"
#include "platform/native_path_windows.hpp"

namespace leafpress::platform {
namespace {

// Buffer sizes in wide characters, each zero-filled before the call.
constexpr DWORD kFileNameCapacity = 26000;
constexpr DWORD kPathCapacity = 260;
constexpr DWORD kTitleCapacity = 1024;

int CALLBACK OnBrowserEvent(HWND window, UINT message, LPARAM, LPARAM data) {
  // The data is the initial folder's text, or 0 when there is none.
  if (message == BFFM_INITIALIZED && data != 0) {
    SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

// An empty text gives null, so the dialog gets no filter, start folder or title.
const wchar_t* TextOrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

// The item list the shell's folder browser gives.
struct ChosenItem {
  PIDLIST_ABSOLUTE list = nullptr;
};

void ChosenItemRelease::operator()(ChosenItem* item) const {
  if (item == nullptr) return;
  // The shell allocates the item list with the COM task allocator, so it is freed the same way.
  CoTaskMemFree(item->list);
  delete item;
}

ChooserAnswer ChooseFile(Window owner, const std::wstring& initial_folder, const std::wstring& title,
                         const std::wstring& filter) {
  std::vector<wchar_t> file(kFileNameCapacity, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<HWND>(owner);
  dialog.lpstrFilter = TextOrNull(filter);
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kFileNameCapacity;
  dialog.lpstrInitialDir = TextOrNull(initial_folder);
  dialog.lpstrTitle = TextOrNull(title);
  // The dialog accepts only a file and folder that exist.
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  ChooserAnswer answer;
  if (GetOpenFileNameW(&dialog)) {
    answer.path = native::UpToNull(file.data());
  } else {
    answer.error = CommDlgExtendedError();  // 0 for a cancel
  }
  return answer;
}

ChosenItemPtr BrowseForFolder(Window owner, const std::wstring& initial_folder, const std::wstring& title) {
  BROWSEINFOW browse{};
  browse.hwndOwner = static_cast<HWND>(owner);
  browse.lpszTitle = TextOrNull(title);
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  browse.lpfn = OnBrowserEvent;
  // The pointer into initial_folder stays valid while the browser runs, because SHBrowseForFolderW
  // returns only after the browser closes.
  browse.lParam = reinterpret_cast<LPARAM>(TextOrNull(initial_folder));
  const PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse);
  if (list == nullptr) return nullptr;
  return ChosenItemPtr(new ChosenItem{list});
}

std::wstring ChosenItemPath(const ChosenItem& item) {
  wchar_t path[kPathCapacity] = {};
  // Empty when the item has no file-system path.
  if (!SHGetPathFromIDListW(item.list, path)) return {};
  return native::UpToNull(path);
}

void SelectChooserFolder(Window chooser, const std::wstring& folder) {
  if (chooser == nullptr) return;
  SendMessageW(static_cast<HWND>(chooser), BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
}

// The console's window, found by the console's own title.
Window ConsoleWindow() {
  wchar_t title[kTitleCapacity] = {};
  // Null when the console title cannot be read or no window has that title.
  if (GetConsoleTitleW(title, kTitleCapacity) == 0) return nullptr;
  return FindWindowW(nullptr, title);
}

bool IsRemoteDrive(const std::wstring& drive) {
  // The backslash turns L"Z:" into the root L"Z:\\" that GetDriveTypeW takes.
  return GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_REMOTE;
}

std::wstring DriveRemoteName(const std::wstring& drive) {
  wchar_t name[kPathCapacity] = {};
  DWORD size = kPathCapacity;
  // Any failure, such as a drive with no network connection, gives the empty text.
  if (WNetGetConnectionW(drive.c_str(), name, &size) != NO_ERROR) return {};
  return native::UpToNull(name);
}

}  // namespace leafpress::platform
