#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#include <aclapi.h>
#undef CopyFile  // the system's macro would rename our own CopyFile

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "platform/native_path_windows.hpp"
#include "platform/file_lock.hpp"
#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

using native::ErrorNumberOf;
using native::ToWindows;

FileStatus StatusFrom(const struct _stat64& st) {
  FileStatus status;
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  status.size = static_cast<uint64_t>(st.st_size);
  status.modify_seconds = static_cast<int64_t>(st.st_mtime);
  status.change_seconds = static_cast<int64_t>(st.st_ctime);  // the creation time here
  status.access_seconds = static_cast<int64_t>(st.st_atime);
  status.mode = static_cast<uint16_t>(st.st_mode);  // _S_IFDIR is 0x4000, _S_IFREG 0x8000
  status.is_file = (st.st_mode & _S_IFMT) == _S_IFREG;
  status.is_folder = (st.st_mode & _S_IFMT) == _S_IFDIR;
  status.links = static_cast<uint32_t>(st.st_nlink);
  return status;
}

// Seconds since 1970 of a file time (100 ns units since 1601).
int64_t UnixSeconds(const FILETIME& time) {
  constexpr int64_t kFrom1601To1970 = 116444736000000000;
  const int64_t ticks = static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 |
                                             time.dwLowDateTime);
  return (ticks - kFrom1601To1970) / 10000000;
}

ListedStatus StatusOf(const WIN32_FIND_DATAW& found) {
  ListedStatus status;
  status.attributes = found.dwFileAttributes;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    status.size = static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
  }
  status.modify_time = UnixSeconds(found.ftLastWriteTime);
  return status;
}

std::wstring SearchPattern(const std::wstring& folder) {
  const bool ends_in_separator = !folder.empty() && (folder.back() == L'\\' || folder.back() == L':');
  return folder + (ends_in_separator ? L"*" : L"\\*");
}

struct FindCloser {
  void operator()(HANDLE find) const { FindClose(find); }
};

// Calls add(name, found) for every entry of the folder; 0 or the error number.
template <typename Add>
int FindEach(const std::wstring& folder, Add add) {
  std::wstring wide;
  if (!ToWindows(folder, wide)) return ENOENT;
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW(SearchPattern(wide).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." entry: an empty one finds nothing at all.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : native::ErrorNumberOf(error);
  }
  const std::unique_ptr<void, FindCloser> closer(find);
  do {
    add(NativeName(found.cFileName), found);
  } while (FindNextFileW(find, &found));
  return 0;
}

int ErrorOf(int result) { return result == 0 ? 0 : errno; }

// A C stdio mode: r, w or a, then any of "+", "b", "t". Anything else would
// reach the C runtime's invalid-parameter handler, which ends the process.
bool IsValidMode(const std::wstring& mode) {
  if (mode.empty() || std::wstring(L"rwa").find(mode[0]) == std::wstring::npos) return false;
  return mode.find_first_not_of(L"+bt", 1) == std::wstring::npos;
}

bool IsWriteMode(const std::wstring& mode) { return mode.find_first_of(L"wa+") != std::wstring::npos; }

}  // namespace

int QueryStatus(const std::wstring& path, FileStatus& status) {
  status = FileStatus{};
  std::wstring wide;
  if (!ToWindows(path, wide)) return ENOENT;
  struct _stat64 st {};
  if (_wstat64(wide.c_str(), &st) != 0) return errno;
  status = StatusFrom(st);
  return 0;
}

bool PathExists(const std::wstring& path) {
  std::wstring wide;
  return ToWindows(path, wide) && _waccess(wide.c_str(), 0) == 0;
}

int GetAttributes(const std::wstring& path, uint32_t& attributes) {
  attributes = 0;
  std::wstring wide;
  if (!ToWindows(path, wide)) return ENOENT;
  const DWORD word = GetFileAttributesW(wide.c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return ErrorNumberOf(GetLastError());
  attributes = word;
  return 0;
}

int SetAttributes(const std::wstring& path, uint32_t attributes) {
  std::wstring wide;
  if (!ToWindows(path, wide)) return ENOENT;
  if (SetFileAttributesW(wide.c_str(), attributes) == 0) return ErrorNumberOf(GetLastError());
  return 0;
}

// Sorted here: the order every backend gives, whatever the file system's own.
int ListFolder(const std::wstring& folder, FolderEntries& entries) {
  entries.Clear();
  const int error = FindEach(folder, [&](NativeName name, const WIN32_FIND_DATAW& found) {
    entries.Add(name, StatusOf(found));
  });
  entries.Sort();
  return error;
}

int ListFolderNames(const std::wstring& folder, FolderNames& entries) {
  entries.Clear();
  const int error = FindEach(folder, [&](NativeName name, const WIN32_FIND_DATAW& found) {
    entries.Add(name, ListedKind{(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  });
  entries.Sort();
  return error;
}

int MakeFolder(const std::wstring& path) {
  std::wstring wide;
  if (!ToWindows(path, wide)) return ENOENT;
  return ErrorOf(_wmkdir(wide.c_str()));
}

int MakeOwnFolder(const std::wstring& path) { return MakeFolder(path); }

namespace {

// The security identifier of the user this process runs as; empty when it
// cannot be read.
std::vector<BYTE> ProcessUser() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  const bool read = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0;
  CloseHandle(token);
  if (!read) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
}

bool OwnedByProcessUser(const std::wstring& wide) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  std::vector<BYTE> user = ProcessUser();
  const bool own = !user.empty() && EqualSid(owner, user.data()) != 0;
  LocalFree(descriptor);
  return own;
}

}  // namespace

int QueryFolderAccess(const std::wstring& path, FolderAccess& access) {
  access = FolderAccess{};
  std::wstring wide;
  if (!ToWindows(path, wide)) return ENOENT;
  const DWORD word = GetFileAttributesW(wide.c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return ErrorNumberOf(GetLastError());
  access.is_folder = (word & FILE_ATTRIBUTE_DIRECTORY) != 0 && (word & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  access.owned_by_user = OwnedByProcessUser(wide);
  return 0;
}

int CreateNewFile(const std::wstring& path, std::FILE*& file) {
  file = nullptr;
  std::wstring wide;
  if (!ToWindows(path, wide)) return ENOENT;
  // CREATE_NEW fails on any name that exists, a link included.
  int fd = -1;
  const int error = _wsopen_s(&fd, wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                              _SH_DENYWR, _S_IREAD | _S_IWRITE);
  if (error != 0) return error;
  file = _fdopen(fd, "wb");
  if (file != nullptr) return 0;
  _close(fd);
  _wremove(wide.c_str());
  return EIO;
}

int RenameNoReplace(const std::wstring& from, const std::wstring& to) {
  std::wstring source;
  std::wstring target;
  if (!ToWindows(from, source) || !ToWindows(to, target)) return ENOENT;
  // Without MOVEFILE_REPLACE_EXISTING an existing target is refused.
  if (MoveFileExW(source.c_str(), target.c_str(), 0) == 0) return ErrorNumberOf(GetLastError());
  return 0;
}

int RemoveFolder(const std::wstring& path) {
  std::wstring wide;
  if (!ToWindows(path, wide)) return ENOENT;
  return ErrorOf(_wrmdir(wide.c_str()));
}

int RemoveFile(const std::wstring& path) {
  std::wstring wide;
  if (!ToWindows(path, wide)) return ENOENT;
  return ErrorOf(_wremove(wide.c_str()));  // a read-only file is refused with EACCES
}

int CopyFile(const std::wstring& from, const std::wstring& to, bool fail_if_exists) {
  std::wstring source;
  std::wstring target;
  if (!ToWindows(from, source) || !ToWindows(to, target)) return ENOENT;
  if (CopyFileW(source.c_str(), target.c_str(), fail_if_exists ? TRUE : FALSE) == 0) {
    return ErrorNumberOf(GetLastError());
  }
  return 0;
}

int OpenFile(const std::wstring& path, const std::wstring& mode, std::FILE*& file) {
  file = nullptr;
  std::wstring wide;
  if (!ToWindows(path, wide)) return ENOENT;
  if (!IsValidMode(mode)) return EINVAL;
  // Writers shut out other writers but not readers, so processes appending to
  // one file take turns (their callers retry); "N": not inherited.
  const int sharing = IsWriteMode(mode) ? _SH_DENYWR : _SH_DENYNO;
  errno = 0;
  file = _wfsopen(wide.c_str(), (mode + L"N").c_str(), sharing);
  if (file != nullptr) return 0;
  return errno != 0 ? errno : EIO;  // the C runtime's own errno value
}

int LockUntilClosed(std::FILE* file) {
  // Opened for writing, a file already shuts out every other writer until it
  // is closed (the sharing mode of OpenFile).
  return file != nullptr ? 0 : EBADF;
}

int TryLockUntilClosed(std::FILE* file) { return LockUntilClosed(file); }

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
