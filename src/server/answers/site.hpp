#pragma once
// What the handler knows of the site it serves: the folder, open, with the
// files kept open between requests, the index pages' numbering and store,
// the console, and the targets asked for lately.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_send.hpp"
#include "server/answers/index_page_cache.hpp"
#include "server/answers/index_store.hpp"
#include "server/answers/open_file_cache.hpp"
#include "server/answers/store_budget.hpp"
#include "server/http/target_path.hpp"

namespace leafpress {

namespace search {
class SearchIndex;
}

// What a request target alone decides, made once for a target and then
// remembered: the two console lines, the path it names and that path below
// the served folder.
struct ResolvedTarget {
  std::string console_lines;
  TargetPath path;
  std::wstring relative;  // Target_RelativePath of path
};

// Heterogeneous lookup: a target is looked up as it stands in the request.
struct TargetHash {
  using is_transparent = void;
  size_t operator()(std::string_view target) const { return std::hash<std::string_view>{}(target); }
};

struct Site {
  std::wstring folder;         // the served folder, joined to targets as given
  std::wstring resolved_root;  // the folder with its links resolved; empty if missing
  platform::FileHandle root;   // that folder, open: the quick way to open paths below it
  std::unique_ptr<OpenFileCache> open_files;  // files kept open between requests
  uint16_t port = 0;
  int32_t index_counter = 0;   // index pages made so far; the first one uses 1
  std::unique_ptr<IndexStore> index_store;  // keeps them in the work folder
  IndexPageCache index_pages;  // each folder's page, while the folder is unchanged
  std::ostream* console = nullptr;  // two lines per request go here
  std::string console_folder;       // the folder as the console shows it
  StoreBudget foreign_pages;  // index pages stored for other sites' navigations
  bool site_routes = false;            // --site: server/answers/site_routes.hpp
  bool cross_origin_isolated = false;  // --cross-origin-isolated: COOP and COEP on every answer
  std::shared_ptr<search::SearchIndex> search;  // --search: server/answers/search_routes.hpp
  // Targets asked for lately, at most kRememberedTargets (Site_Target).
  std::unordered_map<std::string, ResolvedTarget, TargetHash, std::equal_to<>> targets;
};

// Targets remembered at most; past it, all are forgotten and remembering
// starts anew. Longer targets are not remembered, so what is remembered
// stays small (well under a megabyte) whatever clients ask for.
inline constexpr std::size_t kRememberedTargets = 256;
inline constexpr std::size_t kRememberedTargetBytes = 256;

// A site for a folder and the port it is served on.
Site Site_Make(const std::wstring& folder, uint16_t port, std::ostream& console);

// The resolved forms of a request target (`origin`: its origin form,
// "/path?query"), remembered when the target is short: they follow from the
// target and the site alone, and a page's assets are asked for again and
// again. A long target is resolved into `fresh`.
const ResolvedTarget& Site_Target(Site& site, std::string_view raw_target,
                                  std::string_view origin, ResolvedTarget& fresh);

}  // namespace leafpress
