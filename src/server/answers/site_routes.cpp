#include "server/answers/site_routes.hpp"

#include <initializer_list>
#include <string>

#include "server/http/mime_type.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

using Status = http::status;

// The page of a 404 when the site has none of its own.
constexpr std::string_view kNotFoundPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"UTF-8\"><title>404 Not Found</title></head>\n"
    "<body><h1>404 Not Found</h1>\n"
    "<p>Nothing in this site has that name. <a href=\"/\">The site's first page</a></p>\n"
    "</body></html>\n";

// `folder`'s entry `name`.   {docs}, "index.html" => {docs, index.html}
TargetPath Below(const TargetPath& folder, const wchar_t* name) {
  TargetPath path{folder.components, false, TargetFault::kNone};
  path.components.emplace_back(name);
  return path;
}

// The same name with an extension added.   {a, about}, ".html" => {a, about.html}
TargetPath WithExtension(const TargetPath& path, const wchar_t* extension) {
  TargetPath named{path.components, false, TargetFault::kNone};
  named.components.back() += extension;
  return named;
}

// The first of `candidates` that is a file.
std::optional<TargetPath> FirstFile(std::initializer_list<TargetPath> candidates,
                                    const PathProbe& probe) {
  for (const TargetPath& candidate : candidates) {
    if (probe(candidate) == PathKind::kFile) return candidate;
  }
  return std::nullopt;
}

SiteRoute FileRoute(std::optional<TargetPath> page) {
  if (!page) return {};
  return {SiteRoute::kFile, std::move(page)};
}

}  // namespace

SiteRoute SiteRoute_Choose(const TargetPath& asked, PathKind kind, const PathProbe& probe) {
  if (kind == PathKind::kFolder && asked.ends_in_separator) {
    return FileRoute(FirstFile({Below(asked, L"index.html"), Below(asked, L"index.htm")}, probe));
  }
  if (kind != PathKind::kMissing) return {};
  if (!asked.ends_in_separator && !asked.components.empty()) {
    auto page = FirstFile({WithExtension(asked, L".html"), WithExtension(asked, L".htm")}, probe);
    if (page) return FileRoute(std::move(page));
  }
  return {SiteRoute::kNotFound, FirstFile({Below(TargetPath{}, L"404.html")}, probe)};
}

Reply SiteRoute_NotFound(const Request& request, CachedFile* page) {
  const std::string content_type = utf8::Encode(get_MIME_type(L"html"));
  Reply reply;
  if (page == nullptr) {
    reply.body.Text(std::string(kNotFoundPage));
  } else if (page->bytes && page->bytes->size() == static_cast<uint64_t>(page->status.size)) {
    reply.body.Shared(std::move(page->bytes));
  } else {
    reply.body.SetFile(std::move(page->file));
    reply.body.FilePart(0, page->status.size);
  }
  reply.head = Head_Make(Status::not_found, request.version(), request.keep_alive(),
                         reply.body.Size(), content_type);
  // Asked again each time: the missing page may be there the next time.
  reply.head.insert(http::field::cache_control, "no-cache");
  return reply;
}

}  // namespace leafpress
