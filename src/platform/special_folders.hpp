#pragma once
// The special folders platform::SpecialFolder knows, by the numbers the
// system gives them, written once for every caller and backend.

namespace leafpress::platform {

inline constexpr int kSharedDocumentsFolder = 46;  // Linux: $XDG_DATA_HOME, else $HOME/.local/share
inline constexpr int kWindowsFolder = 36;          // Linux: /usr/local/bin
inline constexpr int kSystemFolder = 37;           // Linux: /usr/bin
inline constexpr int kProgramFilesFolder = 38;     // Linux: /opt
// The user's own folder for data a program may rebuild (caches).
inline constexpr int kLocalAppDataFolder = 28;     // Linux: $XDG_CACHE_HOME, else $HOME/.cache

// Whether a temporary folder whose path holds "Windows" is the system's own,
// shared by every user, and so gives way to the shared documents folder's
// Temp\Temp. Only Windows has such a folder; elsewhere "windows" is a name
// like any other ($TMPDIR=/srv/windows/tmp stays).
#ifdef _WIN32
inline constexpr bool kWindowsFolderTempMoves = true;
#else
inline constexpr bool kWindowsFolderTempMoves = false;
#endif

}  // namespace leafpress::platform
