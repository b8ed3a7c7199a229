#pragma once
// The version information of program files: the version resource
// (VS_VERSIONINFO) that Windows program files (PE: .exe, .dll) carry.
// Other files have none. Every offset and size read from a file is checked
// against the bytes that are really there, so a truncated or corrupt file
// reads as one without version information, never out of bounds.
//
// A version block is a tree of nodes. Each node holds its length, the length
// of its value, a type (1 text, 0 bytes), a UTF-16 key, its value and its
// children, each part aligned to four bytes from the start of the block:
//   VS_VERSION_INFO                 (value: the fixed file information)
//     StringFileInfo
//       040904B0                    (one table per language and code page)
//         OriginalFilename = viewer.exe
//     VarFileInfo
//       Translation = 09 04 B0 04   (16-bit language, 16-bit code page, ...)

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace leafpress::platform {

// Reads `size` bytes at `offset` of a file into `out`; false when not all of
// them are there.
using ReadAt = std::function<bool(uint64_t offset, size_t size, char* out)>;

// Where a file holds its version block.
struct VersionBlockPlace {
  uint64_t offset = 0;  // in the file
  uint32_t size = 0;    // the block's own length (at most 65535)
};

// Finds the version block of a PE file of `file_size` bytes.
// False for a file that is no PE, has no version resource, or whose headers,
// section table or resource tree point outside the file or are inconsistent.
bool FindVersionBlock(const ReadAt& read, uint64_t file_size, VersionBlockPlace& place);

// The size in bytes of the version block of a file; 0 when the file cannot be
// read or holds none, and for anything but a regular file (a pipe or a
// device is never opened).
uint32_t VersionBlockSize(const std::wstring& path);

// Reads the version block of a file into the first `size` bytes of `block`
// (a block larger than `size` is cut to `size`). False when the file holds
// no version block or `block` has fewer than `size` bytes.
bool ReadVersionBlock(const std::wstring& path, uint32_t size, std::vector<char>& block);

// One value of a version block.
struct VersionValue {
  std::string_view bytes;  // the value's bytes, never beyond its node
  uint32_t length = 0;     // as the block states it: characters for text
                           // (terminator included), bytes otherwise; cut
                           // to what `bytes` really holds
  bool is_text = false;
};

// Our own lookup of a value by its path of keys, separated by backslashes
// (empty keys skipped); keys match with A-Z folded to a-z. An empty path (or
// "\") names the root's value. Takes any bytes: every offset is checked.
//   "\VarFileInfo\Translation"                  => the translation table
//   "\StringFileInfo\040904b0\OriginalFilename" => text, also under a table
//                                                  keyed "040904B0"
//   "\StringFileInfo\040904b0\Missing"          => false
bool ReadVersionValue(std::string_view block, std::wstring_view path, VersionValue& value);

// The system's lookup of a value in a block that ReadVersionBlock gave:
// VerQueryValueW on Windows, ReadVersionValue elsewhere. Both answer alike;
// on Windows a value under "\StringFileInfo" is text, all others bytes, as
// the caller of the system's lookup knows by what it asked for.
bool QueryVersionValue(std::string_view block, std::wstring_view path, VersionValue& value);

}  // namespace leafpress::platform
