/*
 * Provides the Windows versions of the file-serving functions, with the same signatures and
 * errno-style results as the Linux ones. Files are opened with CreateFileW sharing read, write and
 * delete, and the HANDLE is wrapped in a C runtime descriptor so FileHandle holds an int on both
 * systems; HandleOf gets the HANDLE back for each system call. Opening or querying below an open
 * folder returns ENOSYS, and no file system counts as local. Sending reads one chunk of at most 64
 * KiB at the given offset and hands it to send.
 */
#include <winsock2.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/file_send.hpp"
#include "platform/native_path_windows.hpp"
#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

using native::ErrorNumberOf;

// Bytes read from the file and offered to the socket in one step.
constexpr DWORD kChunkSize = 64 * 1024;

// Opens for reading, folders included, never shutting others out.
HANDLE OpenShared(const std::wstring& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; OPEN_EXISTING never creates
  // a file.
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Returns the handle that already stands behind the descriptor; no new handle is made.
HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// "\\?\C:\a" => "C:/a"; "\\?\UNC\srv\share" => "//srv/share".
std::wstring Slashed(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    // The "\\?\UNC\" prefix is 8 characters; putting back two backslashes gives "\\srv\share"
    // before the slashes turn.
    path = L"\\\\" + path.substr(8);
  } else if (path.starts_with(L"\\\\?\\")) {
    // Drops the 4-character "\\?\" prefix.
    path = path.substr(4);
  }
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

}  // namespace

// Closing the C runtime descriptor closes the system's handle too.
void FileHandle::CloseDescriptor(int descriptor) { _close(descriptor); }

int ResolvePath(const std::wstring& path, std::wstring& resolved) {
  resolved.clear();
  std::wstring wide;
  // An empty converted path is rejected as not found.
  if (!native::ToWindows(path, wide) || wide.empty()) return ENOENT;
  const HANDLE handle = OpenShared(wide);
  if (handle == INVALID_HANDLE_VALUE) return ErrorNumberOf(GetLastError());
  // When 1024 characters are too few, the call returns the size needed with its terminator, so the
  // buffer is resized and asked again; on success it returns the length without the terminator.
  std::wstring final_path(1024, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, final_path.data(), 1024, FILE_NAME_NORMALIZED);
  if (length >= 1024) {
    final_path.resize(length);
    length = GetFinalPathNameByHandleW(handle, final_path.data(), length, FILE_NAME_NORMALIZED);
  }
  // Read before CloseHandle so the error belongs to the path query.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  // Zero is failure; a length not below the buffer means it was still too small, as when the path
  // grew between the two calls.
  if (length == 0 || length >= final_path.size()) return ErrorNumberOf(error);
  final_path.resize(length);
  resolved = Slashed(final_path);
  return 0;
}

int OpenForSending(const std::wstring& path, FileHandle& file) {
  file.Close();
  std::wstring wide;
  if (!native::ToWindows(path, wide) || wide.empty()) return ENOENT;
  const HANDLE handle = OpenShared(wide);
  if (handle == INVALID_HANDLE_VALUE) return ErrorNumberOf(GetLastError());
  // On success the descriptor owns the handle; on failure the handle is still ours, closed here
  // and reported as EMFILE whatever the cause.
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return EMFILE;
  }
  file.Adopt(descriptor);
  return 0;
}

// No quick ways here: every path is opened by its resolved form.
int OpenFolderHandle(const std::wstring&, FileHandle& folder) {
  folder.Close();
  return ENOSYS;
}

int OpenBelow(const FileHandle&, const std::wstring&, FileHandle& file) {
  file.Close();
  return ENOSYS;
}

int OpenBelowDirectly(const FileHandle&, const std::wstring&, FileHandle& file) {
  file.Close();
  return ENOSYS;
}

// Every file system counts as not local here.
bool IsLocalFileSystem(const FileHandle&) { return false; }

int PathBelow_Make(const std::wstring&, PathBelow& path) {
  // Cleared so no bytes from an earlier path remain.
  path.native.clear();
  return ENOSYS;
}

int QueryStatusBelow(const FileHandle&, const PathBelow&, FileStatus& status) {
  status = {};
  return ENOSYS;
}

int QueryOpenStatus(const FileHandle& file, FileStatus& status) {
  status = {};
  BY_HANDLE_FILE_INFORMATION info{};
  const HANDLE handle = HandleOf(file.descriptor_);
  if (!GetFileInformationByHandle(handle, &info)) return ErrorNumberOf(GetLastError());
  status.is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Only a non-folder of disk type counts as a regular file; pipes and devices do not.
  status.is_file = !status.is_folder && GetFileType(handle) == FILE_TYPE_DISK;
  // Only type bits are set; there are no permission bits.
  status.mode = status.is_folder ? 0x4000 : status.is_file ? 0x8000 : 0;
  status.links = info.nNumberOfLinks;
  // Volume serial and file index identify the file, as device and inode do on Linux, so SameFile
  // works on both.
  status.device = info.dwVolumeSerialNumber;
  status.inode = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  status.size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  // 100 ns units since 1601.
  const uint64_t ticks = static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                         info.ftLastWriteTime.dwLowDateTime;
  constexpr int64_t kFrom1601To1970 = 116444736000000000;
  // Example: ticks 15,000,000 above the constant give 1 second and 500,000,000 nanoseconds.
  const int64_t since_1970 = static_cast<int64_t>(ticks) - kFrom1601To1970;
  status.modify_seconds = since_1970 / 10000000;
  status.modify_nanoseconds = static_cast<uint32_t>(since_1970 % 10000000) * 100;
  // A handle gives no change time, so the modification time is copied and SameVersion compares
  // equal pairs.
  status.change_seconds = status.modify_seconds;
  status.change_nanoseconds = status.modify_nanoseconds;
  return 0;
}

int SendFilePart(NativeSocket socket, const FileHandle& file, uint64_t& offset, uint64_t count,
                 uint64_t& sent) {
  sent = 0;
  // One chunk of 64 KiB on the stack per call.
  char buffer[kChunkSize];
  // The OVERLAPPED fields carry the 64-bit read position, split into low and high halves.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // A count of 0 asks for nothing and returns 0 with sent 0.
  const auto wanted = static_cast<DWORD>(std::min<uint64_t>(count, kChunkSize));
  if (!::ReadFile(HandleOf(file.descriptor_), buffer, wanted, &got, &at)) {
    const DWORD error = GetLastError();
    // Reading at or past the end returns success with sent 0, which is how the caller sees the
    // end.
    if (error == ERROR_HANDLE_EOF) return 0;  // the file ended early
    return ErrorNumberOf(error);
  }
  if (got == 0) return 0;
  // What the socket does not take now is read again on the next call.
  const int taken = send(static_cast<SOCKET>(socket), buffer, static_cast<int>(got), 0);
  // Any failure other than would-block becomes EPIPE; the socket's own error code is not kept.
  if (taken == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? EAGAIN : EPIPE;
  sent = static_cast<uint64_t>(taken);
  offset += sent;
  return 0;
}

int ReadFilePart(const FileHandle& file, uint64_t offset, char* buffer, std::size_t count,
                 std::size_t& got) {
  got = 0;
  while (got < count) {
    OVERLAPPED at{};
    const uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD read = 0;
    // Each ReadFile asks at most 1 GiB, since its length is a DWORD; 3 GiB takes three reads.
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
    if (!::ReadFile(HandleOf(file.descriptor_), buffer + got, wanted, &read, &at)) {
      const DWORD error = GetLastError();
      // End of file mid-loop stops with got below count and success.
      if (error == ERROR_HANDLE_EOF) break;
      return ErrorNumberOf(error);
    }
    if (read == 0) break;
    got += read;
  }
  return 0;
}

const int kSendMoreFollows = 0;  // no such flag here: the head leaves at once

// Windows has no broken-pipe signal: a write to a closed socket fails.
void IgnoreBrokenPipe() {}

}  // namespace leafpress::platform
