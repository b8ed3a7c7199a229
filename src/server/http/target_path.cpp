/*
 * Turns a request target into a checked path. Target_PathPart cuts off the query, then
 * Target_PercentDecode and Target_DecodePath turn escapes into bytes and then wide text.
 * Target_Resolve splits on either slash and folds dot segments into a TargetPath. The other
 * functions render a TargetPath as a system path, a relative path, a redirect location or console
 * text, and Target_IsInside checks a resolved real path against the served folder by whole
 * components.
 */
#include "server/http/target_path.hpp"

#include "text/utf8.hpp"

namespace leafpress {

namespace {

// Returns -1 for a non-hex character, so the caller keeps the escape as literal text.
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
  // Empty components (from a leading slash or "//") and "." add nothing.
  if (component.empty() || component == L".") return true;
  if (component == L"..") {
    // A ".." with no component left to remove would rise above the served folder.
    if (resolved.empty()) return false;
    resolved.pop_back();
    return true;
  }
  resolved.emplace_back(component);
  return true;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char byte) {
  out += '%';
  // High nibble first, then low: byte 0x0A gives "%0A".
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

// The characters a path segment keeps as they are (RFC 3986 pchar less
// "%"); everything else is percent-encoded.
bool IsSegmentChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

// A query byte that a location may carry unchanged.
bool IsQueryChar(unsigned char c) { return c > 0x20 && c < 0x7F && c != '\\' && c != '#'; }

}  // namespace

std::string_view Target_PathPart(std::string_view target) {
  // With neither "?" nor "#", find_first_of gives npos and substr keeps the whole target.
  return target.substr(0, target.find_first_of("?#"));
}

std::string Target_PercentDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Two more characters must follow; a "%4" at the end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%C3" gives 12*16+3 = 195.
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
  // NUL is checked before splitting, so L"/../\0" reports kNul rather than kAboveRoot.
  if (decoded.find(L'\0') != std::wstring_view::npos) {
    path.fault = TargetFault::kNul;
    return path;
  }
  size_t start = 0;
  // The "<=" applies the text after the last separator too. For L"/a", start 0 applies "", start 2
  // applies "a", then start becomes 3 and the loop ends.
  while (start <= decoded.size()) {
    size_t end = start;
    while (end < decoded.size() && !IsSeparator(decoded[end])) ++end;
    if (!Apply(decoded.substr(start, end - start), path.components)) {
      // A faulted path carries no components.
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
  // L"/docs/.." and L"/docs/" end in a separator, L"/docs" does not. An empty decoded text counts
  // as ending in one.
  path.ends_in_separator = last.empty() || last == L"." || last == L"..";
  return path;
}

std::wstring Target_MappedPath(const std::wstring& folder, const TargetPath& path) {
  std::wstring mapped = folder;
  for (const std::wstring& component : path.components) {
    mapped += L'\\';
    mapped += component;
  }
  // With no components the folder itself is meant, so it always ends in a backslash.
  if (path.components.empty() || path.ends_in_separator) mapped += L'\\';
  return mapped;
}

std::wstring Target_RelativePath(const TargetPath& path) {
  // The served folder itself has no components to join.
  if (path.components.empty()) return L".";
  std::wstring relative;
  for (const std::wstring& component : path.components) {
    if (!relative.empty()) relative += L'/';
    relative += component;
  }
  if (path.ends_in_separator) relative += L'/';
  return relative;
}

std::string Target_FolderLocation(const TargetPath& path, std::string_view origin) {
  std::string location = "/";
  for (const std::wstring& component : path.components) {
    // Each byte of the component's encoded form is escaped on its own, so "/", "\" and any byte
    // outside pchar becomes %XX: "a b" gives "a%20b".
    for (const char c : utf8::Encode(component, utf8::LoneSurrogate::kRestoreByte)) {
      const auto byte = static_cast<unsigned char>(c);
      if (IsSegmentChar(byte)) {
        location += c;
      } else {
        AppendEscaped(location, byte);
      }
    }
    location += '/';
  }
  const size_t query = origin.find_first_of("?#");
  // A "#" before any "?" means there is no query: "/a#x?y" keeps none.
  if (query == std::string_view::npos || origin[query] != '?') return location;
  // With no "#", find gives npos and substr takes the rest of the target.
  const std::string_view query_text = origin.substr(query, origin.find('#', query) - query);
  for (const char c : query_text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsQueryChar(byte)) {
      location += c;
    } else {
      AppendEscaped(location, byte);
    }
  }
  return location;
}

std::string Target_ConsoleBytes(std::string_view decoded_bytes) {
  std::string shown;
  shown.reserve(decoded_bytes.size() + 8);
  for (const char c : decoded_bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/') {
      shown += '\\';
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendEscaped(shown, byte);
    } else {
      shown += c;
    }
  }
  return shown;
}

bool Target_IsInside(const std::wstring& resolved, const std::wstring& root) {
  // A prefix is not enough: "/srv/sites" starts with "/srv/site", but the next character is 's',
  // not '/', so it is outside. A root ending in '/', such as "/", already ends on a boundary.
  if (root.empty() || !resolved.starts_with(root)) return false;
  return resolved.size() == root.size() || root.back() == L'/' || resolved[root.size()] == L'/';
}

}  // namespace leafpress
