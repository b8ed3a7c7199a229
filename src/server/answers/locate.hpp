#pragma once
// Where a request's path leads: a file, a folder, nothing (the request
// gets an index page), outside the served folder, or a failure. Nothing
// outside the served folder is ever opened or listed.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/beast/http/status.hpp>

#include "server/answers/open_file_cache.hpp"
#include "server/answers/site.hpp"

namespace leafpress {

struct Located {
  enum Kind { kFile, kFolder, kMissing, kOutside, kFailed } kind = kMissing;
  boost::beast::http::status failure = boost::beast::http::status::ok;  // for kFailed
  // For kFile: the open file, its status, and what the cache keeps of it.
  CachedFile opened;
};

// The one place where an error number becomes a reply status. A path that
// does not exist (or cannot: a file used as a folder, a name too long, a
// loop of links) is "not found", which the caller answers with the index
// page, as for every request that names no file.
boost::beast::http::status Status_FromError(int error);

// Where the target's path leads (see the table in locate.cpp).
Located Locate(const Site& site, const ResolvedTarget& target);

}  // namespace leafpress
