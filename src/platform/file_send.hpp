#pragma once
// Files opened for sending to a socket: the server opens a file once, takes
// its type, size and times from that same open file, and streams its bytes
// to the socket with the kernel's file-to-socket copy (nothing is read into
// memory; on Windows one buffer of it at a time is read and sent). Each call
// gives 0 or an error number.

#include <cstdint>
#include <string>

namespace leafpress::platform {

// A socket as the system names it.
#ifdef _WIN32
using NativeSocket = std::uintptr_t;
#else
using NativeSocket = int;
#endif

struct OpenStatus;

// An open file or folder, closed when the handle goes.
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

 private:
  friend int OpenForSending(const std::wstring&, FileHandle&);
  friend int QueryOpenStatus(const FileHandle&, OpenStatus&);
  friend int SendFilePart(NativeSocket, const FileHandle&, uint64_t&, uint64_t, uint64_t&);
  int descriptor_ = -1;  // a C runtime descriptor on every platform
};

// What an open handle is, taken from the handle itself.
struct OpenStatus {
  bool is_file = false;    // a regular file
  bool is_folder = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modify_seconds = 0;
  uint32_t modify_nanoseconds = 0;
};

// The absolute path with every link, "." and ".." resolved, "/" separated.
// ENOENT, ENOTDIR, EACCES, ELOOP... when it cannot be resolved; a network
// path or a path with a NUL gives ENOENT.
//   L"/srv/site/../site/docs" => L"/srv/site/docs"
int ResolvePath(const std::wstring& path, std::wstring& resolved);

// Opens a file or folder for reading. Never waits: a named pipe opens at
// once and is then no regular file.
int OpenForSending(const std::wstring& path, FileHandle& file);

// The status of an open handle.
int QueryOpenStatus(const FileHandle& file, OpenStatus& status);

// Copies up to `count` bytes of the file from `offset` to a socket that is in
// non-blocking mode; `offset` moves on by `sent`. EAGAIN when the socket
// takes nothing now; 0 with `sent` 0 when the file ended early (it shrank).
int SendFilePart(NativeSocket socket, const FileHandle& file, uint64_t& offset, uint64_t count,
                 uint64_t& sent);

// Makes a write to a socket whose peer has gone fail with EPIPE instead of
// ending the process (the file-to-socket copy cannot be told so per call).
void IgnoreBrokenPipe();

}  // namespace leafpress::platform
