#include "server/answers/admission.hpp"

#include "server/answers/status_reply.hpp"
#include "server/http/isolation.hpp"
#include "text/ascii.hpp"

namespace leafpress {

namespace {

using Status = http::status;

// The absolute form "http://host:port/path?q" carries its host in the
// target; the origin form "/path?q" leaves it to the Host field.
struct TargetParts {
  std::string_view authority;  // empty for the origin form
  std::string_view origin;     // "/path?query"
  bool absolute = false;
};

TargetParts SplitTarget(std::string_view target) {
  constexpr std::string_view kScheme = "http://";
  TargetParts parts{{}, target, false};
  if (!AsciiStartsNoCase(target, kScheme)) return parts;
  const std::string_view rest = target.substr(kScheme.size());
  const size_t path_start = rest.find_first_of("/?#");
  parts.absolute = true;
  parts.authority = rest.substr(0, path_start);
  parts.origin = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  return parts;
}

// An origin form begins with "/". An absolute form may end with its
// authority or go on with its query ("http://h:p", "http://h:p?x=1"): HTTP
// reads its empty path as "/", and so does Target_Resolve.
bool OriginAllowed(const TargetParts& target) {
  return target.origin.starts_with('/') || (target.absolute && Target_PathPart(target.origin).empty());
}

// Only the names this listener answers to: a page of another site that
// rebinds its own name to 127.0.0.1 must not read the served folder.
bool RequestHostAllowed(const Request& request, const TargetParts& target, uint16_t port) {
  if (target.absolute) return Authority_IsOurs(target.authority, port);
  if (request.count(http::field::host) > 1) return false;
  const auto host = request.find(http::field::host);
  // HTTP/1.0 clients may leave Host out; browsers always send it.
  if (host == request.end()) return request.version() == 10;
  return Authority_IsOurs(View(host->value()), port);
}

}  // namespace

std::optional<std::string_view> Request_Field(const Request& request, http::field name) {
  const auto found = request.find(name);
  if (found == request.end()) return std::nullopt;
  return View(found->value());
}

bool Request_IsGetOrHead(const Request& request) {
  return request.method() == http::verb::get || request.method() == http::verb::head;
}

std::optional<Reply> Request_Admit(const Request& request, Site& site, Admitted& admitted) {
  const std::string_view raw_target = View(request.target());
  const TargetParts target = SplitTarget(raw_target);
  admitted.origin = target.origin;
  admitted.target = &Site_Target(site, raw_target, target.origin, admitted.fresh);
  const std::string& lines = admitted.target->console_lines;
  if (site.console != nullptr) {
    site.console->write(lines.data(), static_cast<std::streamsize>(lines.size()));
  }

  if (request.version() != 10 && request.version() != 11) {
    Reply reply = StatusReply(Status::http_version_not_supported, request);
    reply.head.keep_alive(false);
    return reply;
  }
  if (!RequestHostAllowed(request, target, site.port)) return StatusReply(Status::bad_request, request);
  admitted.isolation = Isolation_Decide(request, site.port);
  if (admitted.isolation == Isolation::kRefused) return StatusReply(Status::forbidden, request);
  if (!OriginAllowed(target)) return StatusReply(Status::bad_request, request);
  return std::nullopt;
}

}  // namespace leafpress
