#pragma once
// --search: the server's two search addresses and the form on index pages.
// Without it, nothing here is asked and every answer stays as it was: no
// reserved path, no form, no index file.
//
//   what the target names             answered with
//   /.leafpress/search?q=WORDS        the results page (text/html, UTF-8)
//   /.leafpress/search.json?q=WORDS   the results as JSON
//   anything else below /.leafpress/  404: the prefix is the server's own
//   a folder's index page             the page with the search form
//                                     (the stored copy stays as built)
//
// The addresses are matched on the resolved path (server/answers/
// server_path.hpp), after the checks every request passes: the Host check
// and the isolation policy keep other sites from reading results. GET and
// HEAD only; each answer is no-store. The search itself, its text capped and
// bound as a parameter, is the search layer's (search/search_index.hpp).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "search/search_index.hpp"
#include "server/answers/index_page_bytes.hpp"
#include "server/answers/reply.hpp"
#include "server/answers/site.hpp"

namespace leafpress {

// Milliseconds from the end of one walk of the indexer to the next, which
// finds changed, new and removed pages.
inline constexpr uint32_t kSearchRescanMs = 2000;

// The index of the site's folder, in the user's cache folder, its indexer
// started (walking the folder again kSearchRescanMs after each walk).
// Without FTS5 in the SQLite linked in, `console` is told so plainly and
// every search answers that search is off. Lines go to `console`, from the
// indexer's thread.
std::shared_ptr<search::SearchIndex> Search_Start(const std::wstring& folder,
                                                  search::SearchConsole console);

// The console lines of the indexer on the standard error stream: the
// progress line redrawn in place, the others kept.
search::SearchConsole Search_StandardErrorLines();

// True when search is on and the path is one of its addresses.
//   "/.leafpress/search" => true   "/.leafpress/search.json" => true
//   "/.leafpress/search/" => false  "/.LEAFPRESS/search" => true
bool SearchRoute_Owns(const Site& site, const TargetPath& path);

// The answer to a target below "/.leafpress/" with search on: the results
// page or the JSON for its own addresses, 405 for a method other than GET
// and HEAD there, 404 for any other.
Reply SearchRoute_Answer(const Request& request, Site& site, const TargetPath& path,
                         std::string_view origin);

// Where the form goes in an index page: just after its body's start tag
// (index pages write it "<body\t>"); at the start when it has none.
//   "<html><body><table>" => 12    "<body\t>x" => 7    "<bodyx>" => 0
size_t Search_FormPoint(std::string_view page);

// An index page as sent with search on: the form at Search_FormPoint.
//   "<html><body><table>" => "<html><body><form ...>...</form><table>"
std::string Search_InsertForm(std::string_view page);

// The same for an index page in its pieces: only the piece that takes the
// form is copied; the other is shared as it is.
IndexPageBytes Search_InsertForm(const IndexPageBytes& page);

}  // namespace leafpress
