#include <dirent.h>
#include <stdio.h>  // renameat2
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/native_path_linux.hpp"
#include "platform/file_lock.hpp"
#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

using native::ToNative;

bool IsHiddenName(const std::string& name) {
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

uint32_t AttributesFrom(const struct stat& st, const std::string& name) {
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= kAttrFolder;
  } else if (S_ISREG(st.st_mode)) {
    attributes |= kAttrArchive;
  }
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (IsHiddenName(name)) attributes |= kAttrHidden;
  return attributes == 0 ? kAttrNormal : attributes;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

bool EntryStatus(int folder_fd, const char* name, struct stat& st) {
  return fstatat(folder_fd, name, &st, 0) == 0 ||
         fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

int ErrorOf(int result) { return result == 0 ? 0 : errno; }

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CopyBytes(int in, int out) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) return false;
  }
}

// Why an existing target may not be overwritten, or 0.
int RefuseTarget(const struct stat& source, const struct stat& target, bool fail_if_exists) {
  if (fail_if_exists) return EEXIST;
  if (S_ISDIR(target.st_mode)) return EISDIR;
  // Truncating the target would destroy the very bytes to be copied.
  if (source.st_dev == target.st_dev && source.st_ino == target.st_ino) return EINVAL;
  if (IsReadOnly(target)) return EACCES;
  return 0;
}

// Content, permissions and times of an open source onto the target path:
// 0 or the error number.
int CopyOpenFile(int in, const struct stat& source, const std::string& to, bool fail_if_exists) {
  struct stat existing {};
  const bool existed = stat(to.c_str(), &existing) == 0;
  if (existed) {
    if (const int refusal = RefuseTarget(source, existing, fail_if_exists)) return refusal;
  }
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC);
  const mode_t permissions = source.st_mode & 07777;
  const int out = open(to.c_str(), flags, permissions);
  if (out < 0) return errno;
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  const bool written = CopyBytes(in, out) && fchmod(out, permissions) == 0 && futimens(out, times) == 0;
  int error = written ? 0 : errno;
  if (close(out) != 0 && error == 0) error = errno;
  if (error != 0 && !existed) unlink(to.c_str());  // no half-written file where none was
  return error;
}

bool IsWriteMode(const std::string& mode) {
  return mode.find_first_of("wa+") != std::string::npos;
}

}  // namespace

int QueryStatus(const std::wstring& path, FileStatus& status) {
  status = FileStatus{};
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  struct stat st {};
  if (stat(bytes.c_str(), &st) != 0) return errno;
  status = native::StatusOf(st);
  return 0;
}

bool PathExists(const std::wstring& path) {
  std::string bytes;
  return ToNative(path, bytes) && access(bytes.c_str(), F_OK) == 0;
}

int GetAttributes(const std::wstring& path, uint32_t& attributes) {
  attributes = 0;
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  struct stat st {};
  if (stat(bytes.c_str(), &st) != 0) return errno;
  attributes = AttributesFrom(st, native::LastName(bytes));
  return 0;
}

int SetAttributes(const std::wstring& path, uint32_t attributes) {
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  struct stat st {};
  if (stat(bytes.c_str(), &st) != 0) return errno;
  const uint32_t current = AttributesFrom(st, native::LastName(bytes));
  constexpr uint32_t kChangeable = kAttrReadOnly | kAttrNormal;
  if ((current & ~kChangeable) != (attributes & ~kChangeable)) return EINVAL;
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & kAttrReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  return ErrorOf(chmod(bytes.c_str(), mode));
}

namespace {

// Calls each(folder_fd, entry) for every entry of the folder: 0, or the
// error number when it cannot be opened. A read error ends the listing;
// what was read so far is kept.
template <typename Each>
int ReadEach(const std::wstring& folder, Each each) {
  std::string bytes;
  if (!ToNative(folder, bytes)) return ENOENT;
  const std::unique_ptr<DIR, DirCloser> dir(opendir(bytes.c_str()));
  if (!dir) return errno;
  const int folder_fd = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) each(folder_fd, *entry);
  return 0;
}

// A listing grows its buffers step by step, each step twice the one
// before, and sorts through a folded copy of its names. The allocator keeps
// the blocks they let go in the heap, resident, for reuse
// (KeepFreedMemoryForReuse): at 100,000 entries some 2.8 MiB beside the
// listing's own 2.7 MB. What a listing is read for (a page of its links, a
// list of its paths) is one text larger than the listing, which none of
// those blocks can hold, so they would stay unused beside it. A listing
// that holds at least kGiveBackFrom bytes gives them back to the system
// once it is sorted, and with them its room to grow, which lies on memory
// an earlier listing used (resident) when the folder is listed again; a
// smaller one leaves them for reuse, as before.
constexpr std::size_t kGiveBackFrom = 1024 * 1024;

template <typename Facts>
void GiveBackWhatListingLeft(FolderListing<Facts>& entries) {
  if (entries.HeldBytes() < kGiveBackFrom) return;
  entries.ShrinkToFit();
  malloc_trim(0);
}

}  // namespace

int ListFolder(const std::wstring& folder, FolderEntries& entries) {
  entries.Clear();
  const int error = ReadEach(folder, [&](int folder_fd, const dirent& entry) {
    struct stat st {};
    if (!EntryStatus(folder_fd, entry.d_name, st)) return;  // gone since it was listed
    const ListedStatus listed{AttributesFrom(st, entry.d_name),
                              S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0,
                              static_cast<int64_t>(st.st_mtime)};
    entries.Add(entry.d_name, listed);
  });
  entries.Sort();
  GiveBackWhatListingLeft(entries);
  return error;
}

int ListFolderNames(const std::wstring& folder, FolderNames& entries) {
  entries.Clear();
  const int error = ReadEach(folder, [&](int folder_fd, const dirent& entry) {
    ListedKind listed;
    if (entry.d_type == DT_DIR || entry.d_type == DT_REG) {
      listed.is_folder = entry.d_type == DT_DIR;
    } else {
      struct stat st {};
      if (!EntryStatus(folder_fd, entry.d_name, st)) return;  // gone since it was listed
      listed.is_folder = S_ISDIR(st.st_mode);
      listed.by_target = true;
    }
    entries.Add(entry.d_name, listed);
  });
  entries.Sort();
  GiveBackWhatListingLeft(entries);
  return error;
}

int MakeFolder(const std::wstring& path) {
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  return ErrorOf(mkdir(bytes.c_str(), 0777));
}

int MakeOwnFolder(const std::wstring& path) {
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  return ErrorOf(mkdir(bytes.c_str(), 0700));  // a umask only takes bits away
}

int QueryFolderAccess(const std::wstring& path, FolderAccess& access) {
  access = FolderAccess{};
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  struct stat st {};
  if (lstat(bytes.c_str(), &st) != 0) return errno;
  access.is_folder = S_ISDIR(st.st_mode);
  access.owned_by_user = st.st_uid == geteuid();
  access.others_may_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return 0;
}

int CreateNewFile(const std::wstring& path, std::FILE*& file) {
  file = nullptr;
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  const int fd = open(bytes.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  file = fdopen(fd, "wb");
  if (file != nullptr) return 0;
  const int error = errno;
  close(fd);
  unlink(bytes.c_str());
  return error;
}

int RenameNoReplace(const std::wstring& from, const std::wstring& to) {
  std::string from_bytes;
  std::string to_bytes;
  if (!ToNative(from, from_bytes) || !ToNative(to, to_bytes)) return ENOENT;
  if (renameat2(AT_FDCWD, from_bytes.c_str(), AT_FDCWD, to_bytes.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second name never replaces either.
  if (link(from_bytes.c_str(), to_bytes.c_str()) != 0) return errno;
  unlink(from_bytes.c_str());
  return 0;
}

int RemoveFolder(const std::wstring& path) {
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  return ErrorOf(rmdir(bytes.c_str()));
}

int RemoveFile(const std::wstring& path) {
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  // The link itself is what goes, so its own status decides, not its target's.
  struct stat st {};
  if (lstat(bytes.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISLNK(st.st_mode) && IsReadOnly(st)) return EACCES;
  return ErrorOf(unlink(bytes.c_str()));
}

int CopyFile(const std::wstring& from, const std::wstring& to, bool fail_if_exists) {
  std::string source_bytes;
  std::string target_bytes;
  if (!ToNative(from, source_bytes) || !ToNative(to, target_bytes)) return ENOENT;
  const int in = open(source_bytes.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat source {};
  int error = 0;
  if (fstat(in, &source) != 0) {
    error = errno;
  } else if (!S_ISREG(source.st_mode)) {
    error = EISDIR;
  } else {
    error = CopyOpenFile(in, source, target_bytes, fail_if_exists);
  }
  close(in);
  return error;
}

int OpenFile(const std::wstring& path, const std::wstring& mode, std::FILE*& file) {
  file = nullptr;
  std::string bytes;
  if (!ToNative(path, bytes)) return ENOENT;
  std::string narrow_mode;
  for (wchar_t c : mode) {
    if (c <= 0 || c > 0x7F) return EINVAL;
    narrow_mode += static_cast<char>(c);
  }
  struct stat st {};
  const bool exists = stat(bytes.c_str(), &st) == 0;
  if (exists && IsWriteMode(narrow_mode) && IsReadOnly(st)) {
    return EACCES;  // a read-only file is not written, whoever asks
  }
  std::FILE* opened = std::fopen(bytes.c_str(), (narrow_mode + "e").c_str());  // close-on-exec
  if (opened == nullptr) return errno;
  if (fstat(fileno(opened), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(opened);
    return EISDIR;
  }
  file = opened;
  return 0;
}

int LockUntilClosed(std::FILE* file) {
  if (file == nullptr) return EBADF;
  int locked;
  do {
    locked = flock(fileno(file), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  return ErrorOf(locked);
}

int TryLockUntilClosed(std::FILE* file) {
  if (file == nullptr) return EBADF;
  int locked;
  do {
    locked = flock(fileno(file), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return ErrorOf(locked);
}

int ReadFile(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  std::FILE* file = nullptr;
  if (const int error = OpenFile(path, L"rb", file)) return error;
  char buffer[64 * 1024];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  const bool read_all = std::ferror(file) == 0;
  std::fclose(file);
  if (read_all) return 0;
  bytes.clear();
  return EIO;
}

}  // namespace leafpress::platform
