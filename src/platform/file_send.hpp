#pragma once
// Files opened for sending to a socket: the server opens a file once, takes
// its type, size and times from that same open file, and streams its bytes
// to the socket with the kernel's file-to-socket copy (nothing is read into
// memory). Each call gives 0 or an error number.

#include <cstddef>
#include <cstdint>
#include <string>

namespace leafpress::platform {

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
  friend int OpenFolderHandle(const std::wstring&, FileHandle&);
  friend int OpenBelow(const FileHandle&, const std::wstring&, FileHandle&);
  friend int QueryOpenStatus(const FileHandle&, OpenStatus&);
  friend int SendFilePart(int, const FileHandle&, uint64_t&, uint64_t, uint64_t&);
  friend int ReadFilePart(const FileHandle&, uint64_t, char*, std::size_t, std::size_t&);
  int descriptor_ = -1;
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

// Opens a folder as a place to open paths below it (OpenBelow).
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

// The status of an open handle.
int QueryOpenStatus(const FileHandle& file, OpenStatus& status);

// Copies up to `count` bytes of the file from `offset` to a socket that is in
// non-blocking mode; `offset` moves on by `sent`. EAGAIN when the socket
// takes nothing now; 0 with `sent` 0 when the file ended early (it shrank).
int SendFilePart(int socket, const FileHandle& file, uint64_t& offset, uint64_t count,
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
