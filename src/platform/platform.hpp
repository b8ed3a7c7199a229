#pragma once
// The operating-system boundary. Every call that reaches the operating system
// goes through here; the rest of the system never calls POSIX directly.
//
// Paths cross this boundary as the system holds them (wide texts in which
// both "\" and "/" separate). The Linux backend turns every backslash into a
// slash and encodes the text as UTF-8, restoring escaped bytes (see
// text/utf8.hpp); names coming back are decoded the same way.
//
// A path that begins with two separators is a network path. Linux has none:
// every call answers such a path as not found (ENOENT) and creates nothing,
// so "\\srv\share" never touches "/srv".
//
// Failures, one convention for every call of this layer:
// - A call that can fail gives an int: 0 on success, else an errno value
//   saying why (ENOENT, EACCES, EEXIST...). The Windows backend maps its
//   own error codes to errno values, so callers test for one set on both
//   systems. Nothing else is set aside: errno itself is not part of the
//   answer, and the next call may change it.
// - What a call finds comes back through out-parameters; after a failure
//   they hold their cleared value (an empty text, a zeroed record).
// - A pure question that cannot fail gives a bool (IsNetworkPath,
//   PathExists, IsLocalFileSystem); a call whose answer is always usable
//   gives it directly (CurrentFolder, TickCount).
// The one exception is ShellOpen (shell.hpp), which keeps the shell's own
// answers (kShellFileNotFound...): they are the contract its callers pass
// on to the user, and the shell has no errno to give.
// Why errno values: most of the layer spoke them already; the cause travels
// with the result instead of on the side, and the caller that must tell
// "not found" from "refused" (the server maps ENOTDIR to not found) asks
// the one value it was given.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_status.hpp"
#include "platform/folder_listing.hpp"

namespace leafpress::platform {

// ---- paths -----------------------------------------------------------------

// True when the path begins with two separators ("\\srv\x", "//srv/x").
bool IsNetworkPath(const std::wstring& path);

// The bytes the operating system is given for a path: backslashes become
// slashes, escaped bytes are restored.   L"C\\a/b" => "C/a/b"
std::string NativePath(const std::wstring& path);

// A name as the operating system delivered it, as a text.
std::wstring TextFromNative(const std::string& bytes);

// ---- status and attributes --------------------------------------------------

// 0 and a filled record of what the path leads to (links followed), or the
// error number (the record is left zeroed).
int QueryStatus(const std::wstring& path, FileStatus& status);

// True when the path exists (any type).
bool PathExists(const std::wstring& path);

inline constexpr uint32_t kAttrReadOnly = 0x1;
inline constexpr uint32_t kAttrHidden = 0x2;
inline constexpr uint32_t kAttrFolder = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrNormal = 0x80;

// The attribute word of a path (0 when it cannot be read).
// 0x10 folder, 0x20 on files, 0x1 when the owner may not write, 0x2 when the
// name begins with ".", 0x80 when no other bit is set.
int GetAttributes(const std::wstring& path, uint32_t& attributes);

// Sets the attribute word. Only the read-only bit can change (it maps to the
// owner's write permission); a word that asks to change any other bit fails
// (EINVAL).
int SetAttributes(const std::wstring& path, uint32_t attributes);

// ---- folders and files ------------------------------------------------------

// What a folder listing tells of one entry besides its name.
struct ListedStatus {
  uint32_t attributes = 0;  // as GetAttributes; a link to a folder is a folder
  uint64_t size = 0;
  int64_t modify_time = 0;
};

// What a listing of names tells: whether the entry is a folder (a link to a
// folder is a folder), and whether that was read from what the entry leads
// to (a link, or an entry of a file system whose listing tells no kind)
// rather than from the folder itself: such an entry's kind can change while
// the folder stays as it is (its link's target replaced by a folder).
struct ListedKind {
  bool is_folder = false;
  bool by_target = false;
};

using FolderEntries = FolderListing<ListedStatus>;
using FolderNames = FolderListing<ListedKind>;

// Every entry of a folder, "." and ".." included, sorted by name with a-z
// folded to A-Z, names equal but for case in code-point order.
// 0, or the error number and no entries when the folder cannot be read.
// A listing that holds 1 MiB or more (some 40,000 entries) gives the heap
// blocks its growth and its sort let go back to the system (Linux; the
// Windows heap hands large freed blocks back itself).
int ListFolder(const std::wstring& folder, FolderEntries& entries);

// The names of ListFolder, in its order, each with whether it is a folder:
// what a listing of names needs, without the rest of each entry's status,
// which is asked only when the folder listing itself does not tell the type
// (a link; a file system that does not say). 0 or the error number, as
// ListFolder.
int ListFolderNames(const std::wstring& folder, FolderNames& entries);

// Each gives 0 or the error number.
int MakeFolder(const std::wstring& path);
// As MakeFolder, closed to other users (Linux: mode 0700 whatever the
// umask; Windows: as MakeFolder, a folder takes its parent's access list).
// EEXIST when anything stands at the path already.
int MakeOwnFolder(const std::wstring& path);
int RemoveFolder(const std::wstring& path);
// Refuses (EACCES) a file that carries the read-only attribute.
int RemoveFile(const std::wstring& path);

// Copies a file's bytes; with fail_if_exists an existing target is an error.
// The target gets the source's permissions (so its read-only attribute) and
// modification time. Refused: a source that is no file, a target that is a
// folder, is read-only or is the source itself. A target created by a failed
// copy is removed again. EEXIST, EISDIR, EACCES, EINVAL (the source itself)
// for those refusals.
int CopyFile(const std::wstring& from, const std::wstring& to, bool fail_if_exists);

// Who may change a folder, as its own entry tells (a link is not followed).
struct FolderAccess {
  bool is_folder = false;        // a folder itself, not a link to one
  bool owned_by_user = false;    // owned by the user this process runs as
  bool others_may_write = false; // its group or everyone may add and remove entries
};

// 0 and what the path's own entry tells, or the error number (the record
// left cleared). On Windows the owner is compared with the process's user;
// a reparse point is no folder; the access list is not read (others_may_write
// stays false: a user's temporary folder is closed by the list it inherits).
int QueryFolderAccess(const std::wstring& path, FolderAccess& access);

// Creates a new, empty file for writing ("wb"); never opens what exists,
// and never follows a link at the path: EEXIST when anything stands there,
// a dangling link included. Not inherited by programs started later.
int CreateNewFile(const std::wstring& path, std::FILE*& file);

// Gives a file the name `to` in one step, only while nothing has that name:
// EEXIST when something does (a link there is left alone, not followed).
// Both names in the same folder. Where the file system cannot refuse to
// replace in the rename itself, a second name is made and the first removed.
int RenameNoReplace(const std::wstring& from, const std::wstring& to);

// Opens a file with a C stdio mode ("wb", "ab", "rb"); `file` is the open
// file, nullptr after a failure. A folder is never opened (EISDIR), and a
// read-only file never for writing (EACCES); a mode that is none (EINVAL).
// The file is not inherited by programs started later.
int OpenFile(const std::wstring& path, const std::wstring& mode, std::FILE*& file);

// Makes the holder of a file opened for writing its only writer until it
// closes it; waits while another writer (in any process) holds it. Makes a
// look at a shared file and the write that follows one step. EBADF for no
// file.
int LockUntilClosed(std::FILE* file);

// Reads a whole file; `bytes` stays empty when it cannot be opened or read.
int ReadFile(const std::wstring& path, std::string& bytes);

// ---- process and environment ---------------------------------------------------

// The value of an environment variable. ENOENT when it is not set, EINVAL
// for a name that cannot be one (empty, or with "=" or a NUL in it).
int GetEnvironment(const std::wstring& name, std::wstring& value);

std::wstring CurrentFolder();
// $TMPDIR when set and absolute, else /tmp/; always with a final separator.
std::wstring TempFolder();
// The path unchanged: there are no short names here.
std::wstring LongPathForm(const std::wstring& path);
// 46: $XDG_DATA_HOME, else $HOME/.local/share, else empty.
// 28: $XDG_CACHE_HOME when absolute, else $HOME/.cache, else empty.
// 36, 37, 38: /usr/local/bin, /usr/bin, /opt. Others: empty.
std::wstring SpecialFolder(int id);
// The running program's file (/proc/self/exe).
std::wstring ProgramPath();
// The name of the effective user id, else $USER, else empty.
std::wstring UserName();
uint64_t ProcessId();

// Lets the memory allocator keep what is freed for the next use instead of
// handing it back to the system at once: a server that builds a page of
// some hundred kilobytes for every request otherwise maps, unmaps and
// faults those pages in again each time. Blocks up to 4 MiB come from the
// reused heap, and up to 16 MiB of free heap is kept. (A listing of a large
// folder gives back what its growth left, see ListFolder.)
void KeepFreedMemoryForReuse();

// Writes bytes to the standard error stream as they are, past the C and C++
// stream buffers, so the stream's wide or narrow orientation never matters.
void WriteStandardError(std::string_view bytes);

// ---- time --------------------------------------------------------------------

// Milliseconds of a monotonic clock, cut to 32 bits.
uint32_t TickCount();
void SleepMs(uint32_t milliseconds);
// Seconds since 1970-01-01 00:00:00 UTC.
int64_t CurrentTime();
// Broken-down local time; EOVERFLOW or EINVAL for a time the platform
// cannot convert.
int LocalTime(int64_t time, std::tm& out);

}  // namespace leafpress::platform
