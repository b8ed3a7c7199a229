#pragma once
// From a request target to a path below the served folder.
//
// Decided by component, in this order: split off the query, decode the
// percent-escapes, refuse NUL, then resolve "." and ".." without ever rising
// above the served folder. Both "/" and "\" separate, so an escaped slash
// (%2F) or backslash (%5C) separates like a plain one. "+" stays "+".

#include <string>
#include <string_view>
#include <vector>

namespace leafpress {

enum class TargetFault {
  kNone,
  kNul,        // a decoded NUL: 400
  kAboveRoot,  // ".." past the served folder: 404
};

struct TargetPath {
  std::vector<std::wstring> components;  // no empty, "." or ".." among them
  bool ends_in_separator = false;        // "/docs/" as against "/docs"
  TargetFault fault = TargetFault::kNone;
};

// The path part of an origin-form target: everything before "?" or "#".
//   "/a.htm?x=1" => "/a.htm"      "/a#b?c" => "/a"      "/" => "/"
std::string_view Target_PathPart(std::string_view target);

// Percent-escapes turned into their bytes; "+" and malformed escapes stay.
//   "a%20b+c" => "a b+c"   "%zz%4" => "%zz%4"   "%C3%A9" => "\xC3\xA9"
std::string Target_PercentDecode(std::string_view text);

// The decoded text of a path part: bytes that are not UTF-8 become
// surrogate-escaped characters, so a name that is no UTF-8 round-trips.
//   "/a%20b" => L"/a b"    "/%FF" => L"/\xDCFF"    "/%00" => L"/\0" (NUL kept)
std::wstring Target_DecodePath(std::string_view path_part);

// The components of a decoded path, dot segments resolved.
//   L"/"            => {}, ends in separator
//   L"/docs/a.htm"  => {docs, a.htm}
//   L"/a/./b/../c/" => {a, c}, ends in separator
//   L"/a..b.htm"    => {a..b.htm}     (a name, not a dot segment)
//   L"/a\\b"        => {a, b}
//   L"/.."          => fault kAboveRoot
//   L"/a/../../b"   => fault kAboveRoot
//   L"/a\0b"        => fault kNul
TargetPath Target_Resolve(std::wstring_view decoded);

// Whether a resolved path (links followed) lies in the resolved served
// folder: the folder itself or below it, by whole components.
//   L"/srv/site/a.htm", L"/srv/site" => true
//   L"/srv/site",       L"/srv/site" => true
//   L"/srv/sites/a",    L"/srv/site" => false
//   L"/etc/passwd",     L"/"         => true   (the root holds everything)
//   anything,           L""          => false
bool Target_IsInside(const std::wstring& resolved, const std::wstring& root);

// The mapped path in the system's form: the served folder, a backslash and
// the components joined by backslashes, with a final backslash when the
// target ended in a separator.
//   L"/srv/site", {docs}, ends in separator => L"/srv/site\\docs\\"
//   L"/srv/site", {}, ends in separator     => L"/srv/site\\"
std::wstring Target_MappedPath(const std::wstring& folder, const TargetPath& path);

// The path below the served folder, "/" separated, with a final "/" when the
// target ended in a separator; "." for the folder itself.
//   {docs, a.htm}                    => L"docs/a.htm"
//   {docs}, ends in separator        => L"docs/"
//   {}, ends in separator            => L"."
std::wstring Target_RelativePath(const TargetPath& path);

// Where a folder named without its final separator is found: "/", the
// resolved components percent-encoded and joined by "/", a final "/", then
// the query of `origin` (from its "?", "#" and what follows dropped) with
// backslashes, controls, blanks and bytes past ASCII percent-encoded. It
// begins with exactly one "/" and holds no backslash, however the target
// was spelled, so it never leads to another host.
//   {docs}, "/docs?x=1"                   => "/docs/?x=1"
//   {a b}, "/a%20b"                       => "/a%20b/"
//   {sub}, "//evil.example/%2e%2e/sub"    => "/sub/"
std::string Target_FolderLocation(const TargetPath& path, std::string_view origin);

// The path part as the console shows it after the served folder: the
// percent-decoded bytes with every "/" turned into "\" and control
// characters shown as their escapes, so one request always makes exactly
// two console lines. Dot segments are left as they stand.
//   "/docs/a b.htm" => "\\docs\\a b.htm"
//   "/a\nb"         => "\\a%0Ab"
//   "/a/../b"       => "\\a\\..\\b"
std::string Target_ConsoleBytes(std::string_view decoded_bytes);

}  // namespace leafpress
