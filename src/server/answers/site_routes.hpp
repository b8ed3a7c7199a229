#pragma once
// --site: the served folder answered as a web host answers a built site.
// Without it, nothing here is asked and every answer stays as it was.
//
//   what the target names          answered with
//   a file                         the file, as always
//   a folder, "/docs"              301 to "/docs/", as always
//   a folder, "/docs/"             docs/index.html, else docs/index.htm, as
//                                  any file (200, type, validators, ranges);
//                                  else the folder's index page, as always
//   nothing, "/about"              about.html, else about.htm, as any file
//                                  (a folder "about" is found first: it wins)
//   nothing, anything else         404 with the site's own /404.html when it
//                                  has one, else a short page of ours;
//                                  nothing is built or stored for it
//   a refusal, or a path that      as always (a plain 404, 403, ...)
//     leads out of the folder
//
// Each name is looked up by the caller's probe, which confines it exactly as
// any other lookup: a name whose links lead out is not found.

#include <functional>
#include <optional>
#include <string_view>

#include "server/answers/open_file_cache.hpp"
#include "server/answers/request_handler.hpp"
#include "server/http/target_path.hpp"

namespace leafpress {

// What a path below the served folder names, as far as the routes care.
enum class PathKind {
  kFile,
  kFolder,
  kMissing,  // nothing, inside the served folder
  kOther,    // refused, failed, or leading out: answered as always
};

// Looks up a path below the served folder, confined as every lookup.
using PathProbe = std::function<PathKind(const TargetPath&)>;

struct SiteRoute {
  enum Kind {
    kAsAlways,  // the answer without --site
    kFile,      // the file at `page`, answered as any file
    kNotFound,  // 404: the file at `page` (/404.html) when set, else ours
  };
  Kind kind = kAsAlways;
  std::optional<TargetPath> page;
};

// The route of a path `asked` that the handler found to be `kind`. Names are
// probed in the order of the table above and probing stops at the first
// file, so the file of the route is always the one the last probe found.
//   "/docs/", folder holding index.html   => kFile "docs/index.html"
//   "/docs/", folder holding neither      => kAsAlways
//   "/docs", folder                       => kAsAlways (the redirect)
//   "/about", missing, about.html a file  => kFile "about.html"
//   "/nope", missing, 404.html a file     => kNotFound "404.html"
//   "/nope/", missing, no 404.html        => kNotFound, no page
SiteRoute SiteRoute_Choose(const TargetPath& asked, PathKind kind, const PathProbe& probe);

// The 404 answer: the bytes of `page`, the site's own 404.html as opened,
// as "text/html"; without one, a short page of ours. Never a range, never
// 304: a 404 has no validators.
Reply SiteRoute_NotFound(const Request& request, CachedFile* page);

// The fields every answer carries with --cross-origin-isolated: the page
// may then use SharedArrayBuffer (threads of WebAssembly programs). The
// folder's own files keep loading, since every answer also carries
// Cross-Origin-Resource-Policy: same-site.
inline constexpr std::string_view kCrossOriginIsolationFields =
    "Cross-Origin-Opener-Policy: same-origin\r\n"
    "Cross-Origin-Embedder-Policy: require-corp\r\n";

}  // namespace leafpress
