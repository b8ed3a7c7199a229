#pragma once
// The folder index response: the page of a mapped path, built, stored as a
// numbered file in the dated work folder, and handed back for sending.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_send.hpp"
#include "server/answers/index_page_bytes.hpp"
#include "server/answers/index_page_cache.hpp"
#include "server/answers/index_store.hpp"

namespace leafpress {

// Index pages up to this size are sent from memory; a larger one from its
// stored copy when there is one, so that pages answered at once are not
// each held in memory until sent.
inline constexpr std::size_t kIndexSentFromMemory = 1024 * 1024;

// An index page to send: the page's pieces, and its stored copy, open,
// when the store wrote it before the answer (the copy then holds exactly
// these bytes, so either may be sent). The pieces may be shared with the
// store, while it still writes them, and with the cache of pages: read
// them, never change or move them.
struct IndexPage {
  IndexPageBytes bytes;
  platform::FileHandle stored;
};

// The path whose index page answers `mapped`: `mapped` itself, unless it
// names the served folder itself (`served_folder` and a final separator)
// and that folder is gone. A folder path that is no folder lists its folder
// part, which for the served folder is the folder around it, outside: then a
// path below the served folder that lists nothing and gives the same (empty)
// page title.
//   L"/srv/site\\", L"/srv/site", the folder gone => L"/srv/site\\?"
//   L"/srv/site\\", L"/srv/site", the folder there => L"/srv/site\\"
//   L"/srv/site\\x.htm", L"/srv/site", either     => unchanged
std::wstring Index_ListedPath(const std::wstring& mapped, const std::wstring& served_folder);

// Builds the index page of a mapped path, raises the counter (before use:
// the first page of a run is number 1) and hands the page to `store` to be
// kept as a numbered file in the dated work folder (Index_FileName; the
// numbers go on after an earlier run's). The page is sent all the same when
// it cannot be stored (server/answers/index_store.hpp). With `keep` false
// the page is built and handed back only: not stored, not counted.
IndexPage Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter,
                        IndexStore& store, bool keep = true);

// The same with the page taken from `pages`: made anew only when the folder
// changed (server/answers/index_page_cache.hpp); raised, numbered and
// stored all the same.
IndexPage Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter,
                        IndexStore& store, IndexPageCache& pages, bool keep = true);

}  // namespace leafpress
