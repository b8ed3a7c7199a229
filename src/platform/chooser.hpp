#pragma once
// Asking the user for a file or a folder, and the window and drive lookups
// that go with it.
//
// Linux stand-in: when a graphical session is there (DISPLAY or
// WAYLAND_DISPLAY set), zenity, or else kdialog, shows the chooser, started
// with an argument vector and waited for; its cancel is a cancel. Without a
// graphical session or either program, a prompt on the terminal asks when
// standard input is one; otherwise the answer is a cancel. Answers are
// absolute paths. There is no console window and there are no network
// drives: the window is null, the title is left alone, paths stay unchanged.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window.hpp"

namespace leafpress::platform {

// Set in ChooserAnswer::error when no chooser could be shown: the program
// failed to start or ended abnormally.
inline constexpr uint32_t kChooserFailed = 0xFFFF;

// A chosen path, or an empty path with error 0 for a cancel.
struct ChooserAnswer {
  std::wstring path;
  uint32_t error = 0;
};

// Asks for one file, starting in `initial_folder` (none when empty).
// `filter` holds pairs of a description and a pattern list, each followed
// by a zero character, and one more zero at the end:
//   L"All Files (*.*)\0*.*\0\0"  => one entry; "*.*" means every file
//   L"Pages\0*.htm;*.html\0\0"   => patterns separated by ";"
// `title` may be empty. The terminal prompt accepts an existing path only
// (a folder too) and reads a relative answer against `initial_folder`.
ChooserAnswer ChooseFile(Window owner, const std::wstring& initial_folder,
                         const std::wstring& title, const std::wstring& filter);

// The folder a folder chooser gave, as the desktop describes it.
struct ChosenItem;
struct ChosenItemRelease {
  void operator()(ChosenItem* item) const;
};
using ChosenItemPtr = std::unique_ptr<ChosenItem, ChosenItemRelease>;

// Asks for one folder, starting in `initial_folder`; null for a cancel (or
// when no chooser could be shown). The terminal prompt accepts an existing
// folder only.
ChosenItemPtr BrowseForFolder(Window owner, const std::wstring& initial_folder,
                              const std::wstring& title);

// The file-system path of a chosen item; empty for an item without one.
std::wstring ChosenItemPath(const ChosenItem& item);

// Makes a shown folder chooser select a folder; nothing happens without one.
void SelectChooserFolder(Window chooser, const std::wstring& folder);

// The window of the console the program runs in; null here.
Window ConsoleWindow();

// True when a drive text such as L"Z:" names a network drive; never here.
bool IsRemoteDrive(const std::wstring& drive);

// The network name a drive stands for (L"\\\\server\\share"); empty when it
// has none, always here.
std::wstring DriveRemoteName(const std::wstring& drive);

}  // namespace leafpress::platform
