#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/file_send.hpp"
#include "platform/native_path_linux.hpp"
#include "platform/platform.hpp"

namespace leafpress::platform {

FileHandle::~FileHandle() { Close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void FileHandle::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

int ResolvePath(const std::wstring& path, std::wstring& resolved) {
  resolved.clear();
  std::string bytes;
  if (!native::ToNative(path, bytes)) return ENOENT;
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
  file.descriptor_ = descriptor;
  return 0;
}

int QueryOpenStatus(const FileHandle& file, OpenStatus& status) {
  status = {};
  struct stat st {};
  if (::fstat(file.descriptor_, &st) != 0) return errno;
  status.is_file = S_ISREG(st.st_mode);
  status.is_folder = S_ISDIR(st.st_mode);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  status.size = static_cast<uint64_t>(st.st_size);
  status.modify_seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.modify_nanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  return 0;
}

int SendFilePart(NativeSocket socket, const FileHandle& file, uint64_t& offset, uint64_t count,
                 uint64_t& sent) {
  sent = 0;
  // One call moves at most about 2 GiB; the caller loops.
  constexpr uint64_t kMostPerCall = 0x7ffff000;
  off_t position = static_cast<off_t>(offset);
  const ssize_t moved =
      ::sendfile(socket, file.descriptor_, &position, static_cast<size_t>(std::min(count, kMostPerCall)));
  if (moved < 0) return errno == EWOULDBLOCK ? EAGAIN : errno;
  sent = static_cast<uint64_t>(moved);
  offset += sent;
  return 0;
}

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace leafpress::platform
