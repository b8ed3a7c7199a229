/*
 * Parses the query of an events request into the pages a stream names and formats the Server-Sent
 * Events text sent to it. Pairs splits the query, PageKey and Number check each value, and
 * Live_StreamPages matches each "since" to the pages in the order they appear. The event builders
 * turn keys into URL paths with Live_UrlPath.
 */
#include "server/live/live_events.hpp"

#include <charconv>

#include "server/http/target_path.hpp"
#include "text/utf8.hpp"

namespace leafpress {

namespace {

// The query's name=value pairs, in order.
std::vector<std::pair<std::string_view, std::string_view>> Pairs(std::string_view query) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    // With no "&" left, the piece is the whole rest, so size + 1 would overrun; min empties the
    // query instead.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    const std::size_t equals = pair.find('=');
    // A piece with no "=" is skipped, and so is an empty one: "a=1&&b=2" gives two pairs.
    if (equals == std::string_view::npos) continue;
    pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
  }
  return pairs;
}

std::optional<std::wstring> PageKey(std::string_view value) {
  const std::string page = Target_PercentDecode(value);
  const TargetPath path = Target_Resolve(utf8::Decode(page));
  // The check is made on the decoded text, so "%2Fa.htm" passes as "/a.htm" while "a.htm" is
  // refused.
  if (!page.starts_with('/') || path.fault != TargetFault::kNone) return std::nullopt;
  return Target_RelativePath(path);
}

std::optional<int64_t> Number(std::string_view text) {
  int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Empty text or trailing characters give nothing, so "since=" and "since=12x" both leave the
  // page without a since.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

std::optional<std::vector<LiveStreamPage>> Live_StreamPages(std::string_view query) {
  std::vector<LiveStreamPage> pages;
  std::size_t since = 0;
  for (const auto& [name, value] : Pairs(query)) {
    if (name == "page") {
      const auto key = PageKey(value);
      // One refused page, or a 65th page, refuses the whole query, not only that page.
      if (!key || pages.size() == kLivePagesPerStream) return std::nullopt;
      pages.push_back({*key, std::nullopt});
    } else if (name == "since" && since < pages.size()) {
      pages[since++].since_ms = Number(value);
    }
  }
  if (pages.empty()) return std::nullopt;
  return pages;
}

std::string Live_UrlPath(const std::wstring& key) {
  constexpr std::string_view kKept = "-._~/!$&'()*+,;=:@";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string path = "/";
  if (key == L".") return path;
  for (const char c : utf8::Encode(key, utf8::LoneSurrogate::kRestoreByte)) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      path += c;
    } else {
      path += '%';
      // Each byte becomes two uppercase hex digits: a space, 0x20, becomes "%20".
      path += kHex[byte >> 4];
      path += kHex[byte & 15];
    }
  }
  return path;
}

// Built by appending: g++ 12 warns falsely about "..." + std::string.
std::string Live_HelloEvent(int64_t now_ms) {
  std::string text = "event: hello\ndata: ";
  return text.append(std::to_string(now_ms)).append("\n\n");
}

std::string Live_ReloadEvent(const std::wstring& page) {
  std::string text = "event: reload\ndata: ";
  return text.append(Live_UrlPath(page)).append("\n\n");
}

std::string Live_SheetsEvent(const std::wstring& page, const std::set<std::wstring>& sheets) {
  std::string text = "event: css\ndata: ";
  text.append(Live_UrlPath(page));
  for (const std::wstring& sheet : sheets) text.append(" ").append(Live_UrlPath(sheet));
  return text.append("\n\n");
}

}  // namespace leafpress
