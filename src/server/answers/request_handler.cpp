#include "server/answers/request_handler.hpp"

#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/platform.hpp"
#include "server/answers/file_answer.hpp"
#include "server/http/file_validators.hpp"
#include "server/http/http_date.hpp"
#include "server/answers/index_response.hpp"
#include "server/live/live_hub.hpp"
#include "server/live/live_events.hpp"
#include "server/live/live_page.hpp"
#include "server/http/mime_type.hpp"
#include "server/http/target_path.hpp"
#include "server/program/web_server.hpp"
#include "text/utf8.hpp"

namespace leafpress {

namespace {

using Status = http::status;

// ---- what the request asks ----------------------------------------------------

// Beast (1.74) hands out its own string_view.
std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Only the names this listener answers to: a page of another site that
// rebinds its own name to 127.0.0.1 must not read the served folder.
bool HostAllowed(std::string_view host, uint16_t port) {
  char text[8] = {':'};
  const auto end = std::to_chars(text + 1, text + sizeof text, port).ptr;
  const std::string_view suffix(text, static_cast<size_t>(end - text));
  if (!host.ends_with(suffix)) return false;
  const std::string_view name = host.substr(0, host.size() - suffix.size());
  return name == "127.0.0.1" || EqualNoCase(name, "localhost");
}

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
  if (target.size() < kScheme.size() || !EqualNoCase(target.substr(0, kScheme.size()), kScheme)) {
    return parts;
  }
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

bool RequestHostAllowed(const Request& request, const TargetParts& target, uint16_t port) {
  if (target.absolute) return HostAllowed(target.authority, port);
  if (request.count(http::field::host) > 1) return false;
  const auto host = request.find(http::field::host);
  // HTTP/1.0 clients may leave Host out; browsers always send it.
  if (host == request.end()) return request.version() == 10;
  return HostAllowed(View(host->value()), port);
}

bool IsGetOrHead(const Request& request) {
  return request.method() == http::verb::get || request.method() == http::verb::head;
}

std::optional<std::string_view> FieldOf(const Request& request, http::field name) {
  const auto found = request.find(name);
  if (found == request.end()) return std::nullopt;
  return View(found->value());
}

// ---- resource isolation --------------------------------------------------------

// Another site open in the same browser may make it send requests here (an
// image, a script, a frame of a local page) but must not have local files
// built, stored, run or framed for it. The browser says where a request
// comes from (Fetch Metadata): requests that say nothing (other clients,
// older browsers) and those of our own pages or of the user are allowed;
// from another site only a top-level GET or HEAD navigation is, so a link
// from elsewhere still opens the page. A value we do not know is refused.
bool IsolationAllows(const Request& request) {
  const auto sites = request.count("Sec-Fetch-Site");
  if (sites == 0) return true;
  if (sites > 1) return false;
  const std::string_view site = View(request["Sec-Fetch-Site"]);
  if (site == "same-origin" || site == "same-site" || site == "none") return true;
  if (site != "cross-site") return false;
  return IsGetOrHead(request) && View(request["Sec-Fetch-Mode"]) == "navigate" &&
         View(request["Sec-Fetch-Dest"]) == "document";
}

Conditions ConditionsOf(const Request& request) {
  return {FieldOf(request, http::field::if_none_match),
          FieldOf(request, http::field::if_modified_since),
          FieldOf(request, http::field::if_range)};
}

// ---- console ------------------------------------------------------------------

// The raw target up to its first NUL, then the served folder and the
// decoded path. (Both lines are the bytes of their texts: decoding a target
// and encoding it back, escaped bytes restored, gives the same bytes.)
std::string ConsoleLines(const Site& site, std::string_view raw_target,
                         std::string_view decoded_bytes) {
  const std::string_view target = raw_target.substr(0, raw_target.find('\0'));
  std::string lines;
  lines.reserve(target.size() + site.console_folder.size() + decoded_bytes.size() + 8);
  lines.append(target).append(1, '\n');
  lines.append(site.console_folder).append(Target_ConsoleBytes(decoded_bytes)).append(1, '\n');
  return lines;
}

// ---- what the target names ---------------------------------------------------------

ResolvedTarget ResolveTarget(const Site& site, std::string_view raw_target,
                             std::string_view origin) {
  ResolvedTarget resolved;
  const std::string decoded_bytes = Target_PercentDecode(Target_PathPart(origin));
  resolved.console_lines = ConsoleLines(site, raw_target, decoded_bytes);
  resolved.path = Target_Resolve(utf8::Decode(decoded_bytes));
  if (resolved.path.fault == TargetFault::kNone) {
    resolved.relative = Target_RelativePath(resolved.path);
  }
  return resolved;
}

// The target's resolved forms, remembered when the target is short: they
// follow from the target and the site alone, and a page's assets are asked
// for again and again. A long target is resolved into `fresh`.
const ResolvedTarget& RememberedTarget(Site& site, std::string_view raw_target,
                                       std::string_view origin, ResolvedTarget& fresh) {
  if (raw_target.size() > kRememberedTargetBytes) {
    fresh = ResolveTarget(site, raw_target, origin);
    return fresh;
  }
  const auto found = site.targets.find(raw_target);
  if (found != site.targets.end()) return found->second;
  if (site.targets.size() >= kRememberedTargets) site.targets.clear();
  return site.targets.emplace(std::string(raw_target), ResolveTarget(site, raw_target, origin))
      .first->second;
}

// ---- where the path leads --------------------------------------------------------

// The one place where an error number becomes a reply status. A path that
// does not exist (or cannot: a file used as a folder, a name too long, a
// loop of links) is "not found", which the caller answers with the index
// page, as for every request that names no file.
Status Status_FromError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Status::not_found;
    case EACCES:
    case EPERM:
      return Status::forbidden;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return Status::service_unavailable;
    default:
      return Status::internal_server_error;
  }
}

// Where a walk down a path ends without a fault: a level that does not
// exist, or one that this process may not enter. Below either, no file
// can be sent, so the request gets an index page.
bool EndsTheWalk(int error) {
  const Status status = Status_FromError(error);
  return status == Status::not_found || status == Status::forbidden;
}

struct Located {
  enum Kind { kFile, kFolder, kNoFile, kOutside, kFailed } kind = kNoFile;
  Status failure = Status::ok;  // for kFailed
  // For kFile: the open file, its status, and what the cache keeps of it.
  CachedFile opened;
};

Located Outside() {
  Located located{};
  located.kind = Located::kOutside;
  return located;
}

// A path that does not exist still gets an index page, of the path or of its
// folder: allowed only while the deepest part of it that exists, with its
// links resolved, lies inside the served folder. Walked down from the served
// folder: what does not exist has no deeper part that does, so a target of
// thousands of made-up levels costs a few lookups, not one per level.
bool ExistingPartInside(const Site& site, const TargetPath& path) {
  TargetPath prefix;
  prefix.ends_in_separator = true;
  std::wstring deepest;
  for (const std::wstring& component : path.components) {
    std::wstring resolved;
    const int error = platform::ResolvePath(Target_MappedPath(site.folder, prefix), resolved);
    if (error != 0) {
      if (!EndsTheWalk(error)) return false;
      break;
    }
    deepest = std::move(resolved);
    prefix.components.push_back(component);
  }
  return !deepest.empty() && Target_IsInside(deepest, site.resolved_root);
}

bool IsFolder(const std::wstring& path) {
  platform::FileStatus status;
  return platform::QueryStatus(path, status) == 0 && status.is_folder;
}

Located::Kind KindOf(const platform::FileStatus& status) {
  return status.is_file ? Located::kFile : status.is_folder ? Located::kFolder : Located::kNoFile;
}

// The quick way: open below the served folder, never leaving it on the way.
bool LocateBelowRoot(const Site& site, const ResolvedTarget& target, Located& located) {
  if (!site.root.IsOpen()) return false;
  if (site.open_files && site.open_files->Open(target.relative, located.opened) == 0) {
    located.kind = KindOf(located.opened.status);
    if (located.kind != Located::kFile) located.opened.file.Close();
    return true;
  }
  if (platform::OpenBelow(site.root, target.relative, located.opened.file) != 0) return false;
  if (platform::QueryOpenStatus(located.opened.file, located.opened.status) != 0) {
    located.opened.file.Close();
    return false;
  }
  located.kind = KindOf(located.opened.status);
  if (located.kind != Located::kFile) located.opened.file.Close();
  return true;
}

// Where the target's path leads: the first of three routes that takes the
// path answers it, and each has its own check that nothing outside the served
// folder is reached.
//
// | route              | answers                               | guarded by                   |
// |--------------------|---------------------------------------|------------------------------|
// | 1. kept file       | a path of plain folders on the served | opened with no link and no   |
// |    (OpenFileCache) | folder's own local file system: a     | other file system on the way |
// |                    | file kept from an earlier request,    | (OpenBelowDirectly); a kept  |
// |                    | else opened now (and kept)            | file answers only while the  |
// |                    |                                       | path's status still names it |
// | 2. open below the  | links that stay below the folder,     | the system refuses any step  |
// |    folder          | other file systems mounted below it,  | out of the open folder       |
// |    (OpenBelow)     | network or user-space file systems    | (EXDEV)                      |
// | 3. resolve and     | what 1 and 2 refuse: a link that      | Target_IsInside on the       |
// |    check           | leads out (404), an absolute link or  | path, links resolved; a      |
// |                    | a ".." link that leads back in, a     | missing path by              |
// |                    | missing path, a folder that may not   | ExistingPartInside           |
// |                    | be read or entered, a system without  |                              |
// |                    | route 2 (Windows here)                |                              |
//
// Each route takes the status from the file it opened, never from the path.
Located Locate(const Site& site, const ResolvedTarget& target) {
  Located located{};
  if (LocateBelowRoot(site, target, located)) return located;
  std::wstring resolved;
  int error = platform::ResolvePath(Target_MappedPath(site.folder, target.path), resolved);
  if (error == 0) {
    if (!Target_IsInside(resolved, site.resolved_root)) return Outside();
    error = platform::OpenForSending(resolved, located.opened.file);
    if (error == 0) error = platform::QueryOpenStatus(located.opened.file, located.opened.status);
    if (error == 0) {
      located.kind = KindOf(located.opened.status);
      if (located.kind != Located::kFile) located.opened.file.Close();
      return located;
    }
    // A folder that may not be read is a folder all the same: its index
    // page lists nothing. A file that may not be read keeps its refusal.
    if (Status_FromError(error) == Status::forbidden && IsFolder(resolved)) {
      located.kind = Located::kFolder;
      return located;
    }
  } else if (Status_FromError(error) == Status::forbidden) {
    // A folder on the way may not be entered: nothing below it can be sent,
    // whether it exists or not.
    error = ENOENT;
  }
  const Status status = Status_FromError(error);
  if (status != Status::not_found) {
    located.kind = Located::kFailed;
    located.failure = status;
    return located;
  }
  located.kind = ExistingPartInside(site, target.path) ? Located::kNoFile : Located::kOutside;
  return located;
}

// ---- replies ----------------------------------------------------------------------

Reply TextReply(Status status, const Request& request, std::string text,
                std::string_view content_type) {
  Reply reply;
  reply.head = Head_Make(status, request.version(), request.keep_alive(), text.size(), content_type);
  reply.text = std::move(text);
  return reply;
}

// "404 Not Found\n": the body of a reply that has nothing else to say.
std::string StatusText(Status status) {
  return std::to_string(static_cast<unsigned>(status)) + " " +
         std::string(http::obsolete_reason(status)) + "\n";
}

Reply StatusReply(Status status, const Request& request) {
  return TextReply(status, request, StatusText(status), "text/plain");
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

// In live mode the page sent gets the script; the stored copy stays the
// page as built. A large page is sent from its stored copy, so answers that
// are sent at once do not each hold their page in memory.
Reply IndexReply(const Request& request, Site& site, const ResolvedTarget& target,
                 const std::wstring& mapped, bool is_folder) {
  IndexPage page = Index_Respond(mapped, site.port, site.index_counter, *site.index_store);
  const std::string content_type = utf8::Encode(get_MIME_type(L"htm"));
  const auto body_reply = [&] {  // the body follows: the file, or the shared bytes
    Reply reply;
    reply.file_length = page.bytes->size();
    reply.head = Head_Make(Status::ok, request.version(), request.keep_alive(), reply.file_length,
                           content_type);
    return reply;
  };
  Reply reply;
  if (site.live != nullptr) {
    std::wstring listed = mapped;
    if (!is_folder) listed = listed.substr(0, listed.find_last_of(L"/\\"));
    site.live->PageServed(target.relative, {}, listed);
    reply = TextReply(Status::ok, request, Live_Insert(*page.bytes, site.port), content_type);
  } else if (page.stored.IsOpen() && page.bytes->size() > kIndexSentFromMemory) {
    reply = body_reply();
    reply.file = std::move(page.stored);
  } else if (!page.still_storing) {
    reply = TextReply(Status::ok, request, std::move(*page.bytes), content_type);
  } else {
    reply = body_reply();
    reply.file_bytes = std::move(page.bytes);  // shared with the store, not copied
  }
  reply.head.insert(http::field::cache_control, "no-store");
  return reply;
}

Reply FileReply(const Request& request, CachedFile& opened, const Site& site,
                const TargetPath& path) {
  const platform::FileStatus& status = opened.status;
  if (!opened.facts) opened.facts = FileFacts_Make(Target_MappedPath(site.folder, path), status);
  const FileFacts& facts = *opened.facts;
  const FileAsked asked{IsGetOrHead(request), ConditionsOf(request),
                        FieldOf(request, http::field::range)};
  const FileAnswer answer = FileAnswer_Choose(asked, facts.etag, status.modify_seconds, status.size);

  Reply reply;
  reply.head = Head_Make(answer.status, request.version(), request.keep_alive(),
                         answer.content_length,
                         answer.send_body ? std::string_view(facts.content_type) : std::string_view());
  if (!answer.content_range.empty()) {
    reply.head.insert(http::field::content_range, answer.content_range);
  }
  reply.head.insert_lines(facts.fields);
  reply.send_body = answer.send_body;
  reply.file_offset = answer.offset;
  reply.file_length = answer.length;
  if (reply.send_body && reply.file_length > 0) {
    reply.file = std::move(opened.file);
    reply.file_bytes = std::move(opened.bytes);
  }
  return reply;
}

// ---- live mode ------------------------------------------------------------------

// The reserved paths: the script, and the event stream of a page, which
// only names a page below the served folder.
Reply LiveReply(const Request& request, Site& site, std::string_view path_part,
                std::string_view origin) {
  if (path_part == kLiveScriptPath) {
    Reply reply = TextReply(Status::ok, request, std::string(Live_Script()), "text/javascript");
    reply.head.insert(http::field::cache_control, "no-cache");
    return reply;
  }
  if (path_part != kLiveEventsPath) return StatusReply(Status::not_found, request);
  if (request.method() != http::verb::get) return StatusReply(Status::method_not_allowed, request);
  const std::size_t mark = origin.find('?');
  const std::string_view query = mark == std::string_view::npos ? "" : origin.substr(mark + 1);
  if (!Live_StreamPages(query.substr(0, query.find('#')))) return StatusReply(Status::not_found, request);
  if (site.live->Full()) {
    Reply reply = StatusReply(Status::service_unavailable, request);
    reply.head.keep_alive(false);
    return reply;
  }
  Reply reply;
  reply.live_stream = true;
  reply.live_query = query.substr(0, query.find('#'));
  return reply;
}

// True when the cache gave the file's bytes, all of them as now.
bool KeptWhole(const CachedFile& opened) {
  return opened.bytes && opened.bytes->size() == opened.status.size;
}

std::string ReadWhole(const CachedFile& opened) {
  if (KeptWhole(opened)) return *opened.bytes;
  std::string bytes(opened.status.size, '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    size_t got = 0;
    if (platform::ReadFilePart(opened.file, done, bytes.data() + done, bytes.size() - done, got) != 0 ||
        got == 0) {
      break;
    }
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

// The texts of a live page's validators, for the file as opened.
LivePage LiveValidators(const CachedFile& opened, const FileFacts& facts) {
  LivePage live;
  live.etag = Live_ETag(facts.etag);
  live.last_modified = HttpDate_Format(opened.status.modify_seconds);
  return live;
}

// The live page of a file whose bytes the cache keeps: the one made before
// while the cache still gives the bytes it was made from (a new version of
// the file comes as new bytes), else made now and remembered. Null when the
// cache keeps no bytes (not settled yet, or too large).
const LivePage* RememberedLivePage(Site& site, const std::wstring& relative,
                                   const CachedFile& opened, const FileFacts& facts) {
  if (!KeptWhole(opened)) return nullptr;
  auto found = site.live_pages.find(relative);
  if (found != site.live_pages.end() && found->second.from.lock() == opened.bytes) {
    return &found->second;
  }
  if (found == site.live_pages.end()) {
    if (site.live_pages.size() >= kRememberedLivePages) site.live_pages.clear();
    found = site.live_pages.emplace(relative, LivePage{}).first;
  }
  LivePage& live = found->second;
  live = LiveValidators(opened, facts);
  live.from = opened.bytes;
  live.page = std::make_shared<const std::string>(Live_Insert(*opened.bytes, site.port));
  return &live;
}

// An HTML file in live mode: the page with the script, as a whole (a Range
// is answered with all of it), under an entity tag of its own. A remembered
// page is shared with the answer, not copied; else the page is made now.
Reply LivePageReply(const Request& request, const CachedFile& opened, const FileFacts& facts,
                    const LivePage& live, uint16_t port) {
  Reply reply;
  if (IsGetOrHead(request) &&
      Validators_NotModified(ConditionsOf(request), live.etag, opened.status.modify_seconds)) {
    reply.head = Head_Make(Status::not_modified, request.version(), request.keep_alive(), 0, {});
    reply.send_body = false;
  } else if (live.page) {
    reply.file_length = live.page->size();
    reply.head = Head_Make(Status::ok, request.version(), request.keep_alive(), reply.file_length,
                           facts.content_type);
    reply.file_bytes = live.page;
  } else {
    reply = TextReply(Status::ok, request, Live_Insert(ReadWhole(opened), port), facts.content_type);
  }
  reply.head.insert(http::field::etag, live.etag);
  reply.head.insert(http::field::last_modified, live.last_modified);
  reply.head.insert(http::field::cache_control, "no-cache");
  return reply;
}

bool IsHtml(std::string_view content_type) { return content_type.starts_with("text/html"); }

// A file in live mode: what a page loads is recorded (by its Referer); an
// HTML file gets the script, unless it is too large to hold in memory.
Reply LiveFileReply(const Request& request, CachedFile& opened, Site& site,
                    const ResolvedTarget& target) {
  const std::wstring mapped = Target_MappedPath(site.folder, target.path);
  if (!opened.facts) opened.facts = FileFacts_Make(mapped, opened.status);
  const FileFacts& facts = *opened.facts;
  if (IsHtml(facts.content_type) && static_cast<uint64_t>(opened.status.size) <= kLivePageMost) {
    site.live->PageServed(target.relative, mapped, {});
    if (const LivePage* live = RememberedLivePage(site, target.relative, opened, facts)) {
      return LivePageReply(request, opened, facts, *live, site.port);
    }
    return LivePageReply(request, opened, facts, LiveValidators(opened, facts), site.port);
  }
  if (const auto referer = FieldOf(request, http::field::referer)) {
    site.live->Loaded(*referer, target.relative, mapped, facts.content_type.starts_with("text/css"));
  }
  return FileReply(request, opened, site, target.path);
}

Reply Answer(const Request& request, Site& site) {
  const std::string_view raw_target = View(request.target());
  const TargetParts target = SplitTarget(raw_target);
  ResolvedTarget fresh;
  const ResolvedTarget& resolved = RememberedTarget(site, raw_target, target.origin, fresh);
  if (site.console != nullptr) {
    site.console->write(resolved.console_lines.data(),
                        static_cast<std::streamsize>(resolved.console_lines.size()));
  }

  if (request.version() != 10 && request.version() != 11) {
    Reply reply = StatusReply(Status::http_version_not_supported, request);
    reply.head.keep_alive(false);
    return reply;
  }
  if (!RequestHostAllowed(request, target, site.port)) return StatusReply(Status::bad_request, request);
  if (!IsolationAllows(request)) return StatusReply(Status::forbidden, request);
  if (!OriginAllowed(target)) return StatusReply(Status::bad_request, request);

  if (site.live != nullptr) {
    const std::string_view path_part = Target_PathPart(target.origin);
    if (path_part.starts_with(kLivePrefix)) return LiveReply(request, site, path_part, target.origin);
  }

  const TargetPath& path = resolved.path;
  if (path.fault == TargetFault::kNul) return StatusReply(Status::bad_request, request);
  if (path.fault == TargetFault::kAboveRoot) return StatusReply(Status::not_found, request);

  Located located = Locate(site, resolved);
  switch (located.kind) {
    case Located::kFile:
      if (site.live != nullptr) return LiveFileReply(request, located.opened, site, resolved);
      return FileReply(request, located.opened, site, path);
    case Located::kFolder:
      if (!path.ends_in_separator) return RedirectToFolder(request, path, target.origin);
      return IndexReply(request, site, resolved, Target_MappedPath(site.folder, path), true);
    case Located::kNoFile:
      return IndexReply(request, site, resolved, Target_MappedPath(site.folder, path), false);
    case Located::kOutside:
      return StatusReply(Status::not_found, request);
    case Located::kFailed:
      break;
  }
  return StatusReply(located.failure, request);
}

}  // namespace

Site Site_Make(const std::wstring& folder, uint16_t port, std::ostream& console) {
  Site site;
  site.folder = folder;
  site.port = port;
  site.console = &console;
  site.console_folder = utf8::Encode(folder, utf8::LoneSurrogate::kRestoreByte);
  site.index_store = std::make_unique<IndexStore>();
  // Resolved as the target "/" maps it: a file chosen at the root gives the
  // served folder "" (Path_GetDir of "/x.htm"), which is the root, not
  // nothing.
  const std::wstring root = Target_MappedPath(folder, TargetPath{{}, true, TargetFault::kNone});
  if (platform::ResolvePath(root, site.resolved_root) != 0) site.resolved_root.clear();
  if (!site.resolved_root.empty() &&
      platform::OpenFolderHandle(site.resolved_root, site.root) == 0) {
    site.open_files = std::make_unique<OpenFileCache>(site.root);
  }
  return site;
}

ResponseHead Head_Make(http::status status, unsigned version, bool keep_alive,
                       uint64_t content_length, std::string_view content_type) {
  ResponseHead head(status, version, HttpDate_Now(platform::CurrentTime()), content_type,
                    content_length, keep_alive);
  // Browsers that send no Fetch Metadata still keep what we answer out of
  // another site's no-cors loads.
  head.insert_lines("Cross-Origin-Resource-Policy: same-site\r\n");
  return head;
}

Reply Request_Handle(const Request& request, Site& site) {
  Reply reply = Answer(request, site);
  if (request.method() == http::verb::head) {
    reply.send_body = false;
    reply.text.clear();
    reply.file.Close();
    reply.file_bytes.reset();
  }
  return reply;
}

Reply Request_Refuse(http::status status) {
  Reply reply;
  reply.text = StatusText(status);
  reply.head = Head_Make(status, 11, false, reply.text.size(), "text/plain");
  return reply;
}

}  // namespace leafpress
