#pragma once
// Inside the Windows backend only: the one gate every path passes on its way
// to the operating system.

#include <string>

namespace leafpress::platform::native {

// The path as the system is given it, every "/" turned into "\", or false
// for a text with a NUL in it (the system would silently act on the part
// before the NUL).   L"C:/a\\b" => L"C:\\a\\b"
bool ToWindows(const std::wstring& path, std::wstring& out);

// A text the system wrote into a zero-filled buffer: up to its first zero.
std::wstring UpToNull(const wchar_t* buffer);

// The one place a system error code (GetLastError) becomes an errno value:
// EIO for a code with no closer one.
int ErrorNumberOf(unsigned long error);

}  // namespace leafpress::platform::native
