/*
 * Turns a request target into a path under the served folder. Target_PathPart drops the query and
 * fragment, and Target_DecodePath percent-decodes the bytes and reads them as UTF-8.
 * Target_Resolve then splits on either slash, folds "." and ".." and rejects NULs and climbs above
 * the root. Target_MappedPath joins the components onto the folder with backslashes, and
 * Target_ConsoleForm builds a printable form for the log.
 */
#include "server/target_path.hpp"

#include "text/utf8.hpp"

namespace leafpress {

namespace {

// -1 marks a character that is not a hex digit, so the percent stays literal.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Applies one component to the resolved list; false when ".." would rise
// above the served folder.
bool Apply(std::wstring_view component, std::vector<std::wstring>& resolved) {
  if (component.empty() || component == L".") return true;
  if (component == L"..") {
    // "/../x": the empty first part is skipped, then ".." finds nothing to pop, so the target is
    // refused.
    if (resolved.empty()) return false;
    resolved.pop_back();
    return true;
  }
  resolved.emplace_back(component);
  return true;
}

}  // namespace

std::string_view Target_PathPart(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

std::string Target_PercentDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after '%': "a%20b" gives "a b", while "%zz" and a trailing "%4" are
    // kept as they stand.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

std::wstring Target_DecodePath(std::string_view path_part) {
  return utf8::Decode(Target_PercentDecode(path_part));
}

TargetPath Target_Resolve(std::wstring_view decoded) {
  TargetPath path;
  if (decoded.find(L'\0') != std::wstring_view::npos) {
    path.fault = TargetFault::kNul;
    return path;
  }
  size_t start = 0;
  // "<=" also runs once past the last separator, so "/docs/" yields "", "docs", "" and an empty
  // target yields one empty part.
  while (start <= decoded.size()) {
    size_t end = start;
    while (end < decoded.size() && !IsSeparator(decoded[end])) ++end;
    if (!Apply(decoded.substr(start, end - start), path.components)) {
      // A refused path carries no components, so nothing partial can be mapped.
      path.components.clear();
      path.fault = TargetFault::kAboveRoot;
      return path;
    }
    start = end + 1;
  }
  // "/docs/." and "/docs/.." name folders as surely as "/docs/" does.
  const size_t last_separator = decoded.find_last_of(L"/\\");
  const std::wstring_view last = last_separator == std::wstring_view::npos
                                     ? decoded
                                     : decoded.substr(last_separator + 1);
  path.ends_in_separator = last.empty() || last == L"." || last == L"..";
  return path;
}

std::wstring Target_MappedPath(const std::wstring& folder, const TargetPath& path) {
  std::wstring mapped = folder;
  for (const std::wstring& component : path.components) {
    mapped += L'\\';
    mapped += component;
  }
  // "/" maps to folder plus "\", "/docs/" to folder\docs\, and "/docs/a.htm" to folder\docs\a.htm.
  if (path.components.empty() || path.ends_in_separator) mapped += L'\\';
  return mapped;
}

std::wstring Target_ConsoleForm(const std::wstring& folder, std::wstring_view decoded) {
  std::wstring shown = folder;
  for (const wchar_t c : decoded) {
    if (c == L'/') {
      shown += L'\\';
    } else if (c < 0x20 || c == 0x7F) {
      constexpr wchar_t kHex[] = L"0123456789ABCDEF";
      shown += L'%';
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace leafpress
