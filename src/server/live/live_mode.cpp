#include "server/live/live_mode.hpp"

#include "server/answers/search_routes.hpp"
#include "server/answers/status_reply.hpp"
#include "server/http/http_date.hpp"
#include "server/live/live_page.hpp"
#include "text/utf8.hpp"

namespace leafpress {

namespace {

using Status = http::status;

// An events request's query, without its fragment.
std::string_view StreamQuery(std::string_view origin) {
  const std::size_t mark = origin.find('?');
  if (mark == std::string_view::npos) return {};
  const std::string_view query = origin.substr(mark + 1);
  return query.substr(0, query.find('#'));
}

bool IsHead(const Request& request) { return request.method() == http::verb::head; }

bool IsHtml(std::string_view content_type) { return content_type.starts_with("text/html"); }

}  // namespace

LiveMode::LiveMode(boost::asio::io_context& io, std::wstring resolved_root, uint16_t port,
                   std::ostream& console, LiveLimits limits)
    : hub_(io, std::move(resolved_root), port, console, std::move(limits)),
      script_tag_(std::make_shared<const std::string>(Live_ScriptTag(port))) {}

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
    Transform(request, *content);
  }
  answer.reply = Reply_Finish(request, site, std::move(choice));
  return answer;
}

// The reserved paths: the script, and the event stream of the pages a
// browser has open, which only names pages below the served folder.
Reply LiveMode::Reserved(const Request& request, const Admitted& admitted, LiveAnswer& answer) {
  const TargetPath& path = admitted.target->path;
  if (Target_IsServerFile(path, L"live.js")) {
    Reply reply = TextReply(Status::ok, request, std::string(Live_Script()), "text/javascript");
    reply.head.insert(http::field::cache_control, "no-cache");
    return reply;
  }
  if (!Target_IsServerFile(path, L"events")) return StatusReply(Status::not_found, request);
  if (request.method() != http::verb::get) return StatusReply(Status::method_not_allowed, request);
  auto pages = Live_StreamPages(StreamQuery(admitted.origin));
  if (!pages) return StatusReply(Status::not_found, request);
  if (hub_.Full()) {
    Reply reply = StatusReply(Status::service_unavailable, request);
    reply.head.keep_alive(false);
    return reply;
  }
  answer.stream_of = std::move(pages);
  return {};
}

// HTML answers get the script (the stored copy of an index page stays as
// built); what a page loads is recorded by its Referer.
void LiveMode::Transform(const Request& request, Representation& content) {
  if (content.IsIndexPage()) {
    hub_.PageServed(content.key, {}, content.listed_folder);
    InsertScript(content.body, IsHead(request));
    return;
  }
  if (IsHtml(content.content_type) && content.body.Size() <= kLivePageMost) {
    hub_.PageServed(content.key, content.file, {});
    if (!InsertScript(content.body, IsHead(request))) return;  // unreadable: sent as it is, cut short where it fails
    // The page has validators of its own, and is sent whole (a Range is
    // answered with all of it).
    content.etag = Live_ETag(content.etag);
    content.fields = "ETag: " + content.etag + "\r\nLast-Modified: " + HttpDate_Format(content.modify_seconds) +
                     "\r\nCache-Control: no-cache\r\n";
    content.ranges = false;
    return;
  }
  if (const auto referer = Request_Field(request, http::field::referer)) {
    hub_.Loaded(*referer, content.key, content.file, content.content_type.starts_with("text/css"));
  }
}

// The script goes between two parts of the page as it is sent, shared
// bytes or the open file: nothing is copied, and a file is read only as far
// back from its end as its last "</body".
bool LiveMode::InsertScript(Body& body, bool head_only) {
  if (head_only) {  // only its length is sent: nothing needs to be read
    body.Insert(body.Size(), script_tag_);
    return true;
  }
  std::optional<uint64_t> at;
  const auto pieces = body.Left();
  const uint64_t before_last = pieces.empty() ? 0 : body.Size() - pieces.back().length;
  if (pieces.empty()) {
    at = 0;
  } else if (!pieces.back().InFile()) {
    // An index page is its head and its shared listing: the end is in the last.
    const std::string_view last(pieces.back().Data(), pieces.back().length);
    const std::size_t found = Live_InsertionPoint(last);
    if (found < last.size() || pieces.size() == 1) at = before_last + found;
  } else if (pieces.size() == 1 && pieces[0].offset == 0) {
    at = Live_FileInsertionPoint(body.File(), pieces[0].length);
  }
  if (!at) {
    bool complete = false;
    const std::string page = Body_Read(body, &complete);
    if (complete) at = Live_InsertionPoint(page);
  }
  if (at) body.Insert(*at, script_tag_);
  return at.has_value();
}

}  // namespace leafpress
