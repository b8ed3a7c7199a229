#include "server/answers/request_handler.hpp"

#include "server/answers/file_answer.hpp"
#include "server/answers/file_facts.hpp"
#include "server/answers/index_response.hpp"
#include "server/answers/locate.hpp"
#include "server/answers/search_routes.hpp"
#include "server/answers/server_path.hpp"
#include "server/answers/site_routes.hpp"
#include "server/answers/status_reply.hpp"
#include "server/http/mime_type.hpp"
#include "text/utf8.hpp"

namespace leafpress {

namespace {

using Status = http::status;

Conditions ConditionsOf(const Request& request) {
  return {Request_Field(request, http::field::if_none_match),
          Request_Field(request, http::field::if_modified_since),
          Request_Field(request, http::field::if_range)};
}

// "/docs?x=1" => "/docs/?x=1": relative links of the folder's page then
// resolve inside the folder. The location is made from the resolved path,
// never from the target's own spelling: "//host/%2e%2e/docs" would send the
// browser to another host.
Reply RedirectToFolder(const Request& request, const TargetPath& path, std::string_view origin) {
  const std::string location = Target_FolderLocation(path, origin);
  Reply reply = TextReply(Status::moved_permanently, request, "Moved to " + location + "\n",
                          "text/plain");
  reply.head.insert(http::field::location, location);
  return reply;
}

// The folder's index page, stored as built. A large page is sent from its
// stored copy, so pages answered at once are not each held in memory; else
// its bytes are shared with the store, which may still be writing them.
// Pages that other sites navigate to are stored only within their budget
// (server/answers/store_budget.hpp).
Representation IndexPageOf(const Request& request, Site& site, const Admitted& admitted,
                           const std::wstring& mapped, bool is_folder) {
  const ResolvedTarget& target = *admitted.target;
  const bool keep = !StoreBudget_Covers(admitted.isolation, View(request["Sec-Fetch-Dest"])) ||
                    site.foreign_pages.MayStore(site.console);
  IndexPage page = Index_Respond(Index_ListedPath(mapped, site.folder), site.port,
                                 site.index_counter, *site.index_store, site.index_pages, keep);
  if (site.search) {  // the page as sent has the form; its stored copy stays as built
    page.bytes = Search_InsertForm(page.bytes);
    page.stored.Close();
  }
  Representation index;
  index.content_type = utf8::Encode(get_MIME_type(L"htm"));
  index.fields = "Cache-Control: no-store\r\n";
  index.key = target.relative;
  index.listed_folder = is_folder ? mapped : mapped.substr(0, mapped.find_last_of(L"/\\"));
  const uint64_t size = page.bytes.size();
  if (page.stored.IsOpen() && size > kIndexSentFromMemory) {
    index.body.SetFile(std::move(page.stored));
    index.body.FilePart(0, size);
  } else {
    if (page.bytes.head) index.body.Shared(std::move(page.bytes.head));
    index.body.Shared(std::move(page.bytes.body));
  }
  return index;
}

// A file, whole, with its validators; its bytes from memory when the cache
// keeps them, else from the open file.
Representation FileOf(CachedFile& opened, const Site& site, const ResolvedTarget& target) {
  const platform::FileStatus& status = opened.status;
  const std::wstring mapped = Target_MappedPath(site.folder, target.path);
  if (!opened.facts) opened.facts = FileFacts_Make(mapped, status);
  const FileFacts& facts = *opened.facts;
  Representation file;
  file.content_type = facts.content_type;
  file.etag = facts.etag;
  file.modify_seconds = status.modify_seconds;
  file.ranges = true;
  file.fields = facts.fields;
  file.key = target.relative;
  file.file = mapped;
  const uint64_t size = status.size;
  if (opened.bytes && opened.bytes->size() == size) {
    file.body.Shared(std::move(opened.bytes));
  } else {
    file.body.SetFile(std::move(opened.file));
    file.body.FilePart(0, size);
  }
  return file;
}

// The conditional-request step: what of the content is sent, and its head.
Reply RepresentationReply(const Request& request, Representation content) {
  const uint64_t size = content.body.Size();
  FileAnswer answer;
  if (content.etag.empty()) {
    answer.length = answer.content_length = size;
  } else {
    const FileAsked asked{Request_IsGetOrHead(request), ConditionsOf(request),
                          content.ranges ? Request_Field(request, http::field::range) : std::nullopt};
    answer = FileAnswer_Choose(asked, content.etag, content.modify_seconds, size);
  }
  Reply reply;
  reply.head = Head_Make(answer.status, request.version(), request.keep_alive(),
                         answer.content_length,
                         answer.send_body ? std::string_view(content.content_type) : std::string_view());
  if (!answer.content_range.empty()) {
    reply.head.insert(http::field::content_range, answer.content_range);
  }
  reply.head.insert_lines(content.fields);
  if (answer.send_body) {
    reply.body = std::move(content.body);
    if (answer.offset != 0 || answer.length != size) reply.body.Slice(answer.offset, answer.length);
  }
  return reply;
}

// ---- --site ----------------------------------------------------------------------

PathKind PathKindOf(const Located& located) {
  switch (located.kind) {
    case Located::kFile: return PathKind::kFile;
    case Located::kFolder: return PathKind::kFolder;
    case Located::kMissing: return PathKind::kMissing;
    default: return PathKind::kOther;
  }
}

// The choice of --site where it differs from the usual one. Each name is
// probed by Locate, confined as any target; the route's file is the one the
// last probe opened. A file is answered as any file, known by the address
// asked (the page's address in the browser).
std::optional<Choice> SiteChoice(const Request& request, Site& site, const ResolvedTarget& asked,
                                 const Located& located) {
  Located found;
  const SiteRoute route = SiteRoute_Choose(asked.path, PathKindOf(located), [&](const TargetPath& path) {
    found = Locate(site, ResolvedTarget{{}, path, Target_RelativePath(path)});
    return PathKindOf(found);
  });
  if (route.kind == SiteRoute::kNotFound) {
    return SiteRoute_NotFound(request, route.page ? &found.opened : nullptr);
  }
  if (route.kind != SiteRoute::kFile) return std::nullopt;
  return FileOf(found.opened, site, ResolvedTarget{{}, *route.page, asked.relative});
}

}  // namespace

Choice Request_Choose(const Request& request, Site& site, const Admitted& admitted) {
  const ResolvedTarget& target = *admitted.target;
  const TargetPath& path = target.path;
  if (path.fault == TargetFault::kNul) return StatusReply(Status::bad_request, request);
  if (path.fault == TargetFault::kAboveRoot) return StatusReply(Status::not_found, request);
  if (site.search && Target_IsServerPath(path)) return SearchRoute_Answer(request, site, path, admitted.origin);

  Located located = Locate(site, target);
  if (site.site_routes) {
    if (std::optional<Choice> choice = SiteChoice(request, site, target, located)) return std::move(*choice);
  }
  switch (located.kind) {
    case Located::kFile:
      return FileOf(located.opened, site, target);
    case Located::kFolder:
      if (!path.ends_in_separator) return RedirectToFolder(request, path, admitted.origin);
      return IndexPageOf(request, site, admitted, Target_MappedPath(site.folder, path), true);
    case Located::kMissing:
      return IndexPageOf(request, site, admitted, Target_MappedPath(site.folder, path), false);
    case Located::kOutside:
      return StatusReply(Status::not_found, request);
    case Located::kFailed:
      break;
  }
  return StatusReply(located.failure, request);
}

Reply Reply_Finish(const Request& request, const Site& site, Choice choice) {
  Reply reply = std::holds_alternative<Reply>(choice)
                    ? std::move(std::get<Reply>(choice))
                    : RepresentationReply(request, std::move(std::get<Representation>(choice)));
  if (site.cross_origin_isolated) reply.head.insert_lines(kCrossOriginIsolationFields);
  if (request.method() == http::verb::head) reply.body.Clear();
  return reply;
}

Reply Request_Handle(const Request& request, Site& site) {
  Admitted admitted;
  if (auto refused = Request_Admit(request, site, admitted)) {
    return Reply_Finish(request, site, std::move(*refused));
  }
  return Reply_Finish(request, site, Request_Choose(request, site, admitted));
}

Reply Request_Refuse(http::status status) {
  Reply reply;
  std::string text = StatusText(status);
  reply.head = Head_Make(status, 11, false, text.size(), "text/plain");
  reply.body.Text(std::move(text));
  return reply;
}

}  // namespace leafpress
