#pragma once
// Path arithmetic on text alone: nothing here asks the file system anything,
// resolves a relative path or changes letter case (except Path_GetExtLow).
//
// Both "\" and "/" separate when a path is read; "\" (or the caller's sp) is
// written. Drive letters, "." and ".." components are ordinary text. Pointer
// forms make a wstring of the null-terminated text and call the wstring form.

#include <string>

namespace leafpress {

// True when the path is not empty and ends in "\" or "/".
//   L""   => false
//   L"a/" => true
bool Path_LastIsSP(const std::wstring& fold);

// The path with sp appended, unless empty or already ending in a separator.
//   (L"", L'\\')       => L""
//   (L"C:\\dir", L'\\') => L"C:\\dir\\"
//   (L"C:\\dir/", L'\\') => L"C:\\dir/"
std::wstring Path_AddLastSP(const std::wstring& folder, wchar_t sp);

// The path without one final separator.
//   L"C:\\dir\\\\" => L"C:\\dir\\"    (only one removed)
//   L""            => L""
std::wstring Path_DelLastSP(const std::wstring& folder);
std::wstring Path_DelLastSP(const wchar_t* folder);

// The tidied path: slashes become sp, runs of separators after the second
// component shrink to one, no final separator. The first two components are
// kept as they are, so a network prefix and a doubled separator right after
// the first component survive. A component that begins with a quotation mark
// or apostrophe runs to its closing mate and is kept whole.
//   L"C:\\"            => L"C:"
//   L"C:/dir/sub/"     => L"C:\\dir\\sub"
//   L"C:\\a\\\\b"      => L"C:\\a\\b"
//   L"C:\\\\a"         => L"C:\\\\a"      (doubled after the first: kept)
//   L"//srv/share"     => L"\\\\srv\\share"
//   L"\\\\"            => L""
//   L"a\\.\\..\\b"     => L"a\\.\\..\\b"  (dot components stay)
//   L"C:\\'x\\\\y'\\\\z" => L"C:\\'x\\\\y'\\z"
std::wstring Path_Normalize(const std::wstring& path_, wchar_t sp);

// The last separator is the last "\"; only a path without any "\" has its
// last "/" taken instead (so in L"a\\b/c" the "\" counts).

// The text after the last separator; the whole path without one.
//   L"C:\\"     => L""
//   L"a\\b/c.d" => L"b/c.d"
std::wstring Path_GetName(const std::wstring& pathName_);
std::wstring Path_GetName(const wchar_t* pathName_);

// The name up to its last dot; the whole name without a dot. Empty when the
// name is empty, is one space, or holds a "?".
//   L".x"    => L""
//   L"a."    => L"a"
//   L"x?y.z" => L""
std::wstring Path_GetTitle(const std::wstring& pathName_);
std::wstring Path_GetTitle(const wchar_t* pathName_);

// The name after its last dot, without it; empty when the name has no dot and
// for the same special names as Path_GetTitle.
//   L"a.b.c" => L"c"
//   L".x"    => L"x"
//   L"a."    => L""
std::wstring Path_GetExt(const std::wstring& pathName_);
std::wstring Path_GetExt(const wchar_t* pathName_);

// Path_GetExt with A-Z made a-z.   L"file.TXT" => L"txt"
std::wstring Path_GetExtLow(const std::wstring& pathName_);
std::wstring Path_GetExtLow(const wchar_t* pathName_);

// The text before the last separator; a single "\" when there is none.
//   L""               => L"\\"
//   L"abc"            => L"\\"
//   L"\\x"            => L""
//   L"C:\\dir\\f.txt" => L"C:\\dir"
std::wstring Path_GetDir(const std::wstring& pathName_);
std::wstring Path_GetDir(const wchar_t* pathName_);

}  // namespace leafpress
