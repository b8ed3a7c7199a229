#pragma once
// The text of live mode's event streams: what a stream asks for, and the
// events it is sent (Server-Sent Events).
//
// One stream serves every live page a browser has open on this server (a
// shared worker holds it for all tabs): it names each page, and each event
// names the page it is for. A page may say when it last heard from the
// server (`since`, the server's clock in milliseconds, from the "hello"
// event), so that a stream opened again after a break tells it what changed
// meanwhile, and nothing when nothing did.
//
//   page=%2Fa.htm&since=1700000000000&page=%2Fdocs%2F&since=
//     => {L"a.htm" since 1700000000000, L"docs/" with no since}

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace leafpress {

// Pages one stream may name, at most.
inline constexpr std::size_t kLivePagesPerStream = 64;

struct LiveStreamPage {
  std::wstring key;  // the page's path below the served folder (Target_RelativePath)
  std::optional<int64_t> since_ms;
  bool operator==(const LiveStreamPage&) const = default;
};

// The pages of an events request's query: each "page" a path beginning with
// "/" that stays below the served folder, each "since" (matched to the
// pages in order, empty or missing for none) a number. Nothing when there is
// no page, a page is refused, or there are more than kLivePagesPerStream.
//   "page=%2Fa.htm"        => {a.htm}
//   "page=a.htm"           => nothing (not a path)
//   "page=%2F..%2Fx"       => nothing (above the served folder)
std::optional<std::vector<LiveStreamPage>> Live_StreamPages(std::string_view query);

// A key as the path the browser shows for it: "/" and the UTF-8 bytes of
// the key, percent-encoded but for letters, digits, "-._~/" and "!$&'()*+,;=:@".
//   L"css/a b.css" => "/css/a%20b.css"     L"." => "/"     L"docs/" => "/docs/"
std::string Live_UrlPath(const std::wstring& key);

// The events, each ending in an empty line.
//   Live_HelloEvent(5)                    => "event: hello\ndata: 5\n\n"
//   Live_ReloadEvent(L"a.htm")            => "event: reload\ndata: /a.htm\n\n"
//   Live_SheetsEvent(L"a.htm", {L"s.css"}) => "event: css\ndata: /a.htm /s.css\n\n"
std::string Live_HelloEvent(int64_t now_ms);
std::string Live_ReloadEvent(const std::wstring& page);
std::string Live_SheetsEvent(const std::wstring& page, const std::set<std::wstring>& sheets);

}  // namespace leafpress
