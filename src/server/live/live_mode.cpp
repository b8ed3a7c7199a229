#include "server/live/live_mode.hpp"

#include "server/answers/search_routes.hpp"
#include "server/answers/status_reply.hpp"
#include "server/http/http_date.hpp"
#include "server/live/live_page.hpp"
#include "text/utf8.hpp"

namespace leafpress {

namespace {

using Status = http::status;

// The value of `name` in a query ("a=1&page=%2Fx" => "/x" for "page"),
// percent-decoded; empty when absent.
std::string QueryValue(std::string_view origin, std::string_view name) {
  const size_t query = origin.find('?');
  if (query == std::string_view::npos) return {};
  std::string_view rest = origin.substr(query + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return Target_PercentDecode(pair.substr(name.size() + 1));
    }
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
  }
  return {};
}

bool IsHtml(std::string_view content_type) { return content_type.starts_with("text/html"); }

// The content's bytes when they are one piece in memory (a kept file).
std::shared_ptr<const std::string> KeptBytes(const Representation& content) {
  const auto pieces = content.body.Left();
  if (pieces.size() != 1 || pieces[0].InFile() || pieces[0].offset != 0 ||
      pieces[0].length != pieces[0].bytes->size()) {
    return nullptr;
  }
  return pieces[0].bytes;
}

}  // namespace

LiveMode::LiveMode(boost::asio::io_context& io, std::wstring resolved_root, uint16_t port,
                   std::ostream& console, LiveLimits limits)
    : hub_(io, std::move(resolved_root), port, console, std::move(limits)) {}

LiveAnswer LiveMode::Handle(const Request& request, Site& site) {
  LiveAnswer answer;
  Admitted admitted;
  if (auto refused = Request_Admit(request, site, admitted)) {
    answer.reply = Reply_Finish(request, site, std::move(*refused));
    return answer;
  }
  const TargetPath& path = admitted.target->path;
  if (path.fault == TargetFault::kNone && Target_IsServerPath(path) && !SearchRoute_Owns(site, path)) {
    answer.reply = Reply_Finish(request, site, Reserved(request, admitted, answer));
    return answer;
  }
  Choice choice = Request_Choose(request, site, admitted);
  if (auto* content = std::get_if<Representation>(&choice)) {
    Transform(request, *content, admitted.origin);
  }
  answer.reply = Reply_Finish(request, site, std::move(choice));
  return answer;
}

// The reserved paths: the script, and the event stream of a page, which
// only names a page below the served folder.
Reply LiveMode::Reserved(const Request& request, const Admitted& admitted, LiveAnswer& answer) {
  const TargetPath& path = admitted.target->path;
  if (Target_IsServerFile(path, L"live.js")) {
    Reply reply = TextReply(Status::ok, request, std::string(Live_Script()), "text/javascript");
    reply.head.insert(http::field::cache_control, "no-cache");
    return reply;
  }
  if (!Target_IsServerFile(path, L"events")) return StatusReply(Status::not_found, request);
  if (request.method() != http::verb::get) return StatusReply(Status::method_not_allowed, request);
  const std::string page = QueryValue(admitted.origin, "page");
  const TargetPath page_path = Target_Resolve(utf8::Decode(page));
  if (!page.starts_with('/') || page_path.fault != TargetFault::kNone) {
    return StatusReply(Status::not_found, request);
  }
  if (hub_.Full()) {
    Reply reply = StatusReply(Status::service_unavailable, request);
    reply.head.keep_alive(false);
    return reply;
  }
  answer.stream_of = Target_RelativePath(page_path);
  return {};
}

// HTML answers get the script (the stored copy of an index page stays as
// built); what a page loads is recorded by its Referer.
void LiveMode::Transform(const Request& request, Representation& content, std::string_view origin) {
  if (content.IsIndexPage()) {
    hub_.PageServed(content.key, {}, content.listed_folder);
    const std::string page = Live_Insert(Body_Read(content.body));
    content.body.Clear();
    content.body.Text(page);
    return;
  }
  if (IsHtml(content.content_type) && content.body.Size() <= kLivePageMost) {
    hub_.PageServed(content.key, content.file, {});
    return MakeLivePage(content);
  }
  if (const auto referer = Request_Field(request, http::field::referer)) {
    hub_.Loaded(*referer, content.key, content.file, Target_PathPart(origin),
                content.content_type.starts_with("text/css"));
  }
}

// An HTML file in live mode: the page with the script, as a whole (a Range
// is answered with all of it), under an entity tag of its own. The page of
// a file whose bytes the cache keeps is made once for those bytes and
// shared with the answers, not copied.
void LiveMode::MakeLivePage(Representation& content) {
  const std::shared_ptr<const std::string> kept = KeptBytes(content);
  LivePage made;
  LivePage* live = &made;
  if (kept) {
    auto found = pages_.find(content.key);
    if (found == pages_.end()) {
      if (pages_.size() >= kRememberedLivePages) pages_.clear();
      found = pages_.emplace(content.key, LivePage{}).first;
    }
    live = &found->second;
  }
  if (!kept || live->from.lock() != kept) {
    live->from = kept;
    live->page = std::make_shared<const std::string>(
        Live_Insert(kept ? std::string_view(*kept) : std::string_view(Body_Read(content.body))));
    live->etag = Live_ETag(content.etag);
    live->fields = "ETag: " + live->etag + "\r\nLast-Modified: " +
                   HttpDate_Format(content.modify_seconds) + "\r\nCache-Control: no-cache\r\n";
  }
  content.etag = live->etag;
  content.ranges = false;
  content.fields = live->fields;
  content.body.Clear();
  content.body.Shared(live->page);
}

}  // namespace leafpress
