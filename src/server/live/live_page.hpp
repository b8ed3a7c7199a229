#pragma once
// What a page gets in live mode: one script inserted into every HTML answer,
// served from a path of our own, which listens for changes with
// Server-Sent Events and reloads the page, or re-points a changed style
// sheet's <link> without a reload.
//
// The reserved paths begin with "/.leafpress/", the server's own prefix. In live mode they are
// ours: a real file or folder of that name in the served folder cannot be
// reached then (without --live it is served as any other).

#include <string>
#include <string_view>

namespace leafpress {

inline constexpr std::string_view kLivePrefix = "/.leafpress/";
inline constexpr std::string_view kLiveScriptPath = "/.leafpress/live.js";
inline constexpr std::string_view kLiveEventsPath = "/.leafpress/events";

// Pages larger than this are sent as they are, without the script, exactly
// as without live mode: the script needs the whole page in memory.
inline constexpr std::size_t kLivePageMost = 16 * 1024 * 1024;

// The element inserted into pages.
inline constexpr std::string_view kLiveScriptTag =
    "<script src=\"/.leafpress/live.js\"></script>";

// Where the script goes: before the last "</body" (any case, wherever it
// stands, a comment included), else at the end.
//   "<p>a</body></html>" => 4     "<p>a" => 4     "</BODY>x</body>" => 8
std::size_t Live_InsertionPoint(std::string_view html);

// The page with the script inserted.
std::string Live_Insert(std::string_view html);

// The script's text (JavaScript).
std::string_view Live_Script();

// The entity tag of a page with the script in it: differs from the file's.
//   "\"5-abc\"" => "\"5-abc-live\""
std::string Live_ETag(std::string_view file_etag);

}  // namespace leafpress
