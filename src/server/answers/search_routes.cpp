/*
 * Answers the server's two search addresses and puts the search form into index pages.
 * SearchRoute_Answer checks the path and the method, reads the query from the origin form, asks
 * the shared index and sends the results as HTML or JSON, each no-store. Search_InsertForm builds
 * a new string with the form at Search_FormPoint; for a page in two pieces, only the piece that
 * takes the form is copied.
 */
#include "server/answers/search_routes.hpp"

#include "platform/platform.hpp"
#include "search/search_render.hpp"
#include "server/answers/server_path.hpp"
#include "server/answers/status_reply.hpp"

namespace leafpress {

namespace {

using Status = http::status;

constexpr std::wstring_view kPageName = L"search";
constexpr std::wstring_view kJsonName = L"search.json";

// The query part of an origin-form target, without its fragment.
//   "/x?q=a#b" => "q=a"    "/x" => ""
std::string_view QueryPart(std::string_view origin) {
  const size_t mark = origin.find('?');
  if (mark == std::string_view::npos) return {};
  const std::string_view query = origin.substr(mark + 1);
  return query.substr(0, query.find('#'));
}

}  // namespace

std::shared_ptr<search::SearchIndex> Search_Start(const std::wstring& folder,
                                                  search::SearchConsole console) {
  auto index = std::make_shared<search::SearchIndex>(folder, search::SearchCachePath(folder),
                                                     std::move(console));
  index->RescanEvery(kSearchRescanMs);
  index->Start();
  return index;
}

search::SearchConsole Search_StandardErrorLines() {
  return [](search::SearchNote note, const std::string& line) {
    // Blanks over what is left of a longer progress line before it.
    const std::string padded = line + std::string(line.size() < 79 ? 79 - line.size() : 0, ' ');
    platform::WriteStandardError(note == search::SearchNote::kProgress ? padded + "\r" : padded + "\n");
  };
}

bool SearchRoute_Owns(const Site& site, const TargetPath& path) {
  return site.search != nullptr &&
         (Target_IsServerFile(path, kPageName) || Target_IsServerFile(path, kJsonName));
}

Reply SearchRoute_Answer(const Request& request, Site& site, const TargetPath& path,
                         std::string_view origin) {
  const bool json = Target_IsServerFile(path, kJsonName);
  // Request_Choose sends every path below the server's prefix here, so any name other than the two
  // addresses gets 404.
  if (site.search == nullptr || !(json || Target_IsServerFile(path, kPageName))) {
    return StatusReply(Status::not_found, request);
  }
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    Reply reply = StatusReply(Status::method_not_allowed, request);
    reply.head.insert(http::field::allow, "GET, HEAD");
    return reply;
  }
  const search::SearchRequest asked = search::ParseSearchRequest(QueryPart(origin));
  const search::SearchResults results = site.search->Query(asked.text, asked.offset);
  Reply reply = json ? TextReply(Status::ok, request, search::Search_Json(results), "application/json")
                     : TextReply(Status::ok, request, search::Search_Page(results),
                                 "text/html; charset=utf-8");
  reply.head.insert(http::field::cache_control, "no-store");
  reply.head.insert_lines("X-Content-Type-Options: nosniff\r\n");
  return reply;
}

size_t Search_FormPoint(std::string_view page) {
  constexpr std::string_view kBody = "<body";
  // Each "<body" is tried in turn, searching on from one byte past the last, so "<bodyx" is passed
  // over and a later real tag is still found.
  for (size_t at = page.find(kBody); at != std::string_view::npos; at = page.find(kBody, at + 1)) {
    const size_t after = at + kBody.size();
    // Only '>' or whitespace may follow the name. The form then goes after the tag's '>':
    // "<body\t>x" gives after 5 and '>' at 6, so 7. A tag that is never closed puts the form at
    // the end.
    if (after < page.size() && std::string_view(">\t\n\f\r ").find(page[after]) != std::string_view::npos) {
      const size_t end = page.find('>', after);
      return end == std::string_view::npos ? page.size() : end + 1;
    }
  }
  return 0;
}

std::string Search_InsertForm(std::string_view page) {
  const size_t at = Search_FormPoint(page);
  const std::string form = search::Search_Form();
  std::string sent;
  sent.reserve(page.size() + form.size());
  sent.append(page.substr(0, at)).append(form).append(page.substr(at));
  return sent;
}

IndexPageBytes Search_InsertForm(const IndexPageBytes& page) {
  // A missing piece is taken as empty, so it becomes the form alone.
  const auto with_form = [](const std::shared_ptr<const std::string>& piece) {
    return std::make_shared<const std::string>(Search_InsertForm(piece ? std::string_view(*piece) : ""));
  };
  const bool body_tag_in_listing = page.body && Search_FormPoint(*page.body) != 0;
  // The head takes the form when it holds the body tag, or when the listing lacks one too (then at
  // the head's start, point 0). Otherwise the listing takes it, and the untouched piece is shared.
  if (page.head && (Search_FormPoint(*page.head) != 0 || !body_tag_in_listing)) {
    return {with_form(page.head), page.body};
  }
  return {page.head, with_form(page.body)};
}

}  // namespace leafpress
