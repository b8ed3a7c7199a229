#pragma once
// Files opened for sending to a socket: the server opens a file once, takes
// its type, size and times from that same open file, and sends its bytes
// either by the kernel's file-to-socket copy (SendFilePart; on Windows one
// buffer at a time is read and sent) or by reading pieces into a buffer of
// its own (ReadFilePart), which is how small files are kept in memory and
// large ones copied. Each call gives 0 or an error number.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_status.hpp"

namespace leafpress::platform {

// A socket as the system names it.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif

struct PathBelow;

// An open file or folder, closed when the last handle to it goes.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }
  void Close();
  // Another handle to the same open file (no system call); the file stays
  // open until every handle to it is closed.
  FileHandle Share() const;

 private:
  struct Owner;
  void Adopt(int descriptor);
  // Closes a descriptor: the one call each backend gives.
  static void CloseDescriptor(int descriptor);

  friend int OpenForSending(const std::wstring&, FileHandle&);
  friend int OpenFolderHandle(const std::wstring&, FileHandle&);
  friend int OpenBelow(const FileHandle&, const std::wstring&, FileHandle&);
  friend int OpenBelowDirectly(const FileHandle&, const std::wstring&, FileHandle&);
  friend bool IsLocalFileSystem(const FileHandle&);
  friend int QueryStatusBelow(const FileHandle&, const PathBelow&, FileStatus&);
  friend int QueryOpenStatus(const FileHandle&, FileStatus&);
  friend int SendFilePart(NativeSocket, const FileHandle&, uint64_t&, uint64_t, uint64_t&);
  friend int ReadFilePart(const FileHandle&, uint64_t, char*, std::size_t, std::size_t&);
  int descriptor_ = -1;           // a C runtime descriptor on every platform
  std::shared_ptr<Owner> owner_;  // closes the descriptor with the last handle
};

// The absolute path with every link, "." and ".." resolved, "/" separated.
// ENOENT, ENOTDIR, EACCES, ELOOP... when it cannot be resolved; a network
// path or a path with a NUL gives ENOENT.
//   L"/srv/site/../site/docs" => L"/srv/site/docs"
int ResolvePath(const std::wstring& path, std::wstring& resolved);

// Opens a file or folder for reading. Never waits: a named pipe opens at
// once and is then no regular file.
int OpenForSending(const std::wstring& path, FileHandle& file);

// Opens a folder as a place to open paths below it (OpenBelow). ENOSYS
// where the system has no such way (Windows here): callers take the slow
// way, by the resolved path, for every request.
int OpenFolderHandle(const std::wstring& path, FileHandle& folder);

// Opens `relative` below the open folder `root` for reading, as
// OpenForSending does, in one step and only while every step of the
// resolution, links included, stays below `root`. EXDEV when a step leaves
// it; that includes an absolute link and a ".." link that leads back in,
// which a caller may still accept the slower way (ResolvePath). ENOSYS where
// the system cannot make this check.
//   root /srv/site, L"docs/a.htm"      => /srv/site/docs/a.htm
//   root /srv/site, L"."               => /srv/site itself
//   root /srv/site, L"out/x" (out -> ..) => EXDEV
int OpenBelow(const FileHandle& root, const std::wstring& relative, FileHandle& file);

// As OpenBelow, and only along a path of plain folders on the folder's own
// file system: a link anywhere on the way (ELOOP) or another file system
// mounted on the way (EXDEV) refuses too. What opens this way is reached by
// names in folders below `root` alone.
int OpenBelowDirectly(const FileHandle& root, const std::wstring& relative, FileHandle& file);

// True when the folder lies on a local disk or memory file system, whose
// changes all pass through this system, so a status taken by path shows
// every change at once (not so for network and user-space file systems,
// which may answer from a copy). False on Windows here.
bool IsLocalFileSystem(const FileHandle& folder);

// A path below a folder in the system's own form, made once for a path
// whose status is asked for again and again.
struct PathBelow {
  std::string native;
};

// The system's form of `relative`; ENOENT when it has none (a NUL in it),
// ENOSYS where the system has no status below a folder (Windows here).
int PathBelow_Make(const std::wstring& relative, PathBelow& path);

// The status of what `path` names below the open folder `root` now,
// without opening it and without following a link in its last component (a
// link there is neither file nor folder). Links on the way are followed: a
// caller compares the device and inode with a file it opened the checked
// way (OpenBelowDirectly) to learn whether the path still leads to it.
// ENOSYS where the system has no such way (Windows here).
int QueryStatusBelow(const FileHandle& root, const PathBelow& path, FileStatus& status);

// The status of an open handle, taken from the handle itself.
int QueryOpenStatus(const FileHandle& file, FileStatus& status);

// Copies up to `count` bytes of the file from `offset` to a socket that is in
// non-blocking mode; `offset` moves on by `sent`. EAGAIN when the socket
// takes nothing now; 0 with `sent` 0 when the file ended early (it shrank).
int SendFilePart(NativeSocket socket, const FileHandle& file, uint64_t& offset, uint64_t count,
                 uint64_t& sent);

// Reads up to `count` bytes of the file from `offset` into `buffer`, without
// moving any file position; `got` is what was read, less than `count` only
// at the end of the file.
int ReadFilePart(const FileHandle& file, uint64_t offset, char* buffer, std::size_t count,
                 std::size_t& got);

// The flag of a socket send that says more bytes follow at once: a short
// head is held back and leaves in one packet with the first bytes that
// follow (the next send without the flag pushes everything out).
extern const int kSendMoreFollows;

// Makes a write to a socket whose peer has gone fail with EPIPE instead of
// ending the process (the file-to-socket copy cannot be told so per call).
void IgnoreBrokenPipe();

}  // namespace leafpress::platform
