#pragma once
// Inside the Linux backend only: the one gate every path passes on its way to
// the operating system.

#include <sys/stat.h>

#include <string>

#include "platform/file_status.hpp"

namespace leafpress::platform::native {

// The bytes for a path, or false when the path must not reach the system:
// a network path (Linux has none) or a text with a NUL in it (the system
// would silently act on the part before the NUL).
bool ToNative(const std::wstring& path, std::string& bytes);

// The last component of a native path, trailing slashes ignored.
//   "/a/.b/" => ".b"      "/" => ""      "x" => "x"
std::string LastName(const std::string& bytes);

// The status record of what a status call filled in.
FileStatus StatusOf(const struct stat& st);

}  // namespace leafpress::platform::native
