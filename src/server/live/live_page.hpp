#pragma once
// What a page gets in live mode: one script inserted into every HTML answer,
// served from a path of our own, which listens for changes with
// Server-Sent Events and reloads the page (keeping its scroll position), or
// swaps a changed style sheet (linked or imported) without a reload.
//
// The script names itself by its absolute address, so a page whose <base>
// points elsewhere (a saved page) still loads it. All tabs of a browser
// share one event stream through a shared worker (a browser keeps only six
// connections per host, and a stream holds one); where there is no shared
// worker, each visible tab listens for itself, and a hidden one closes its
// stream and catches up when shown. A page whose Content-Security-Policy
// forbids the script is left as it is (the browser's console names the
// script); one that forbids only the stream says so once on the console.
//
// The reserved paths begin with "/.leafpress/", the server's own prefix. In live mode they are
// ours: a real file or folder of that name in the served folder cannot be
// reached then (without --live it is served as any other).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_send.hpp"

namespace leafpress {

inline constexpr std::string_view kLivePrefix = "/.leafpress/";
inline constexpr std::string_view kLiveScriptPath = "/.leafpress/live.js";
inline constexpr std::string_view kLiveEventsPath = "/.leafpress/events";

// Pages larger than this are sent as they are, without the script, exactly
// as without live mode: finding where the script goes reads no more.
inline constexpr std::size_t kLivePageMost = 16 * 1024 * 1024;
// What one read takes of a page in a file, looking for where the script goes.
inline constexpr std::size_t kLiveReadBlock = 8 * 1024;

// The element inserted into pages; it names the listener, as pages with a
// <base> of their own need.
//   8080 => "<script src=\"http://127.0.0.1:8080/.leafpress/live.js\"></script>"
std::string Live_ScriptTag(uint16_t port);

// Where the script goes: before the last "</body" (any case, wherever it
// stands, a comment included), else at the end.
//   "<p>a</body></html>" => 4     "<p>a" => 4     "</BODY>x</body>" => 8
std::size_t Live_InsertionPoint(std::string_view html);

// The same for a page in a file of `size` bytes, read backwards from its
// end a block at a time, so that a page is read only as far back as its
// last "</body"; nothing when the file cannot be read.
std::optional<uint64_t> Live_FileInsertionPoint(const platform::FileHandle& file, uint64_t size,
                                                std::size_t block = kLiveReadBlock);

// The page with the script of the listener on `port` inserted.
std::string Live_Insert(std::string_view html, uint16_t port);

// The script's text (JavaScript).
std::string_view Live_Script();

// The entity tag of a page with the script in it: differs from the file's.
//   "\"5-abc\"" => "\"5-abc-live\""
std::string Live_ETag(std::string_view file_etag);

}  // namespace leafpress
