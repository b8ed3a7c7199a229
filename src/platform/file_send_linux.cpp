/*
 * Provides the Linux functions for serving a file: resolving and opening paths, opening a name
 * below an already open folder with openat2 so that the lookup stays inside it, reading the status
 * of an open file or of a name below a folder, and moving bytes to a socket with sendfile or into
 * a buffer with pread. Each function returns 0 or an errno value, and each opening function calls
 * Close on its output handle before trying. SendFilePart advances the caller's offset by what went
 * out, so repeated calls walk through the file.
 */
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/statfs.h>
#include <signal.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/file_send.hpp"
#include "platform/native_path_linux.hpp"
#include "platform/platform.hpp"

namespace leafpress::platform {

void FileHandle::CloseDescriptor(int descriptor) { ::close(descriptor); }

int ResolvePath(const std::wstring& path, std::wstring& resolved) {
  resolved.clear();
  std::string bytes;
  // A path that has no native byte form is reported as not found.
  if (!native::ToNative(path, bytes)) return ENOENT;
  // realpath with a null buffer allocates the result, and the unique_ptr frees it on every return;
  // it fails if any component is missing.
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(bytes.c_str(), nullptr), &::free);
  if (!real) return errno;
  resolved = TextFromNative(real.get());
  return 0;
}

int OpenForSending(const std::wstring& path, FileHandle& file) {
  file.Close();
  std::string bytes;
  if (!native::ToNative(path, bytes)) return ENOENT;
  // O_NONBLOCK: opening a named pipe must not wait for a writer.
  const int descriptor = ::open(bytes.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return errno;
  file.Adopt(descriptor);
  return 0;
}

int OpenFolderHandle(const std::wstring& path, FileHandle& folder) {
  folder.Close();
  std::string bytes;
  if (!native::ToNative(path, bytes)) return ENOENT;
  // O_PATH gives a handle that serves only as a starting point for lookups, not for reading;
  // O_DIRECTORY makes the open fail on anything but a folder.
  const int descriptor = ::open(bytes.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  folder.Adopt(descriptor);
  return 0;
}

namespace {

// openat2 of a path below a folder with the given resolve rules.
int OpenResolved(int root, const std::wstring& relative, uint64_t rules, int& descriptor) {
#ifdef SYS_openat2
  std::string bytes;
  if (!native::ToNative(relative, bytes)) return ENOENT;
  // Zeroed, so the unused mode field is 0, which openat2 requires without O_CREAT.
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  how.resolve = rules;
  // Called through syscall, passing the struct's size so the kernel knows which layout it was
  // given.
  const long opened = ::syscall(SYS_openat2, root, bytes.c_str(), &how, sizeof how);
  if (opened < 0) return errno;
  descriptor = static_cast<int>(opened);
  return 0;
#else
  (void)root;
  (void)relative;
  (void)rules;
  (void)descriptor;
  // Built without the syscall number, every open below a folder fails with ENOSYS, as on Windows.
  return ENOSYS;
#endif
}

}  // namespace

int OpenBelow(const FileHandle& root, const std::wstring& relative, FileHandle& file) {
  file.Close();
  int descriptor = -1;
  // RESOLVE_BENEATH refuses absolute names and any ".." that climbs above root; symlinks inside
  // the folder are still followed, but /proc-style magic links are not.
  const int error = OpenResolved(root.descriptor_, relative,
                                 RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS, descriptor);
  if (error == 0) file.Adopt(descriptor);
  return error;
}

int OpenBelowDirectly(const FileHandle& root, const std::wstring& relative, FileHandle& file) {
  file.Close();
  int descriptor = -1;
  // Adds NO_SYMLINKS, so any symlink component fails, and NO_XDEV, so crossing into another mount
  // fails.
  const int error = OpenResolved(
      root.descriptor_, relative,
      RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV, descriptor);
  if (error == 0) file.Adopt(descriptor);
  return error;
}

bool IsLocalFileSystem(const FileHandle& folder) {
  struct statfs system {};
  if (::fstatfs(folder.descriptor_, &system) != 0) return false;
  // Any other type, and a failed fstatfs, counts as not local.
  switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

int QueryOpenStatus(const FileHandle& file, FileStatus& status) {
  status = {};
  struct stat st {};
  if (::fstat(file.descriptor_, &st) != 0) return errno;
  status = native::StatusOf(st);
  return 0;
}

int PathBelow_Make(const std::wstring& relative, PathBelow& path) {
  return native::ToNative(relative, path.native) ? 0 : ENOENT;
}

int QueryStatusBelow(const FileHandle& root, const PathBelow& path, FileStatus& status) {
  status = {};
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW reports a symlink's own status, not its target's.
  if (::fstatat(root.descriptor_, path.native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  status = native::StatusOf(st);
  return 0;
}

int SendFilePart(NativeSocket socket, const FileHandle& file, uint64_t& offset, uint64_t count,
                 uint64_t& sent) {
  sent = 0;
  // One call moves at most about 2 GiB; the caller loops.
  constexpr uint64_t kMostPerCall = 0x7ffff000;
  // sendfile moves this copy instead of the descriptor's own position; offset then advances by the
  // count sent. Example: offset 1000, 65536 bytes taken gives 66536.
  off_t position = static_cast<off_t>(offset);
  const ssize_t moved =
      ::sendfile(socket, file.descriptor_, &position, static_cast<size_t>(std::min(count, kMostPerCall)));
  // Both would-block codes become EAGAIN so callers test one value; sent stays 0.
  if (moved < 0) return errno == EWOULDBLOCK ? EAGAIN : errno;
  sent = static_cast<uint64_t>(moved);
  offset += sent;
  return 0;
}

int ReadFilePart(const FileHandle& file, uint64_t offset, char* buffer, std::size_t count,
                 std::size_t& got) {
  got = 0;
  // Short reads continue; EINTR retries; a zero read is end of file and leaves got below count
  // with success.
  while (got < count) {
    const ssize_t read = ::pread(file.descriptor_, buffer + got, count - got,
                                 static_cast<off_t>(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return errno;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return 0;
}

// Tells the kernel more data follows, so a header can wait and leave together with the file's
// first bytes.
const int kSendMoreFollows = MSG_MORE;

// Process-wide: a write to a socket whose peer closed then fails with EPIPE instead of raising the
// signal that would end the process.
void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace leafpress::platform
