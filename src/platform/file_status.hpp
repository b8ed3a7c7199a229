#pragma once
// The one record of a file's identity, size and times, whichever way it is
// asked for: by path (QueryStatus), of an open handle (QueryOpenStatus) or
// below an open folder (QueryStatusBelow). The server makes its validators
// (ETag, Last-Modified) from it and compares two of them to see a change.

#include <cstdint>

namespace leafpress::platform {

struct FileStatus {
  // Identity: the same device and inode are the same file.
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  // Seconds since 1970 and nanoseconds within that second (0 where the
  // system tells seconds only).
  int64_t modify_seconds = 0;
  uint32_t modify_nanoseconds = 0;
  // When the file's data or status last changed: set by the system on every
  // change, whatever the modification time was set to. Windows has no such
  // time: by path it gives the creation time, of a handle the modification
  // time.
  int64_t change_seconds = 0;
  uint32_t change_nanoseconds = 0;
  int64_t access_seconds = 0;
  // What it is: the type bits (0xF000) are 0x4000 for a folder, 0x8000 for
  // a regular file; the permission bits follow below them.
  uint16_t mode = 0;
  bool is_file = false;  // a regular file
  bool is_folder = false;
  uint32_t links = 0;
};

// The same file: the same device and inode.
inline bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The same version of a file, as far as its status tells: the same size,
// modification time and change time, to the nanosecond.
inline bool SameVersion(const FileStatus& a, const FileStatus& b) {
  return a.size == b.size && a.modify_seconds == b.modify_seconds &&
         a.modify_nanoseconds == b.modify_nanoseconds && a.change_seconds == b.change_seconds &&
         a.change_nanoseconds == b.change_nanoseconds;
}

}  // namespace leafpress::platform
