#include "server/answers/index_page_cache.hpp"

#include <algorithm>
#include <utility>

#include "fs/enumerate.hpp"
#include "html/htmout.hpp"
#include "platform/file_send.hpp"
#include "platform/platform.hpp"

namespace leafpress {
namespace {

// What a kept folder costs beside its page and paths: its key, its record
// and the map's node, counted roughly so that many small pages are bounded
// too.
constexpr std::size_t kKeptOverhead = 256;

bool HasSeparator(platform::NativeName name) {
  return std::any_of(name.begin(), name.end(), [](platform::NativeChar c) { return c == '\\' || c == '/'; });
}

bool LeadsToFolder(const std::wstring& path) {
  platform::FileStatus status;
  return platform::QueryStatus(path, status) == 0 && status.is_folder;
}

// Whether the folder lies where a status by path shows every change at once.
bool OnLocalFileSystem(const std::wstring& folder) {
  platform::FileHandle handle;
  return platform::OpenFolderHandle(folder.empty() ? std::wstring(L".") : folder, handle) == 0 &&
         platform::IsLocalFileSystem(handle);
}

int64_t LastChange(const platform::FileStatus& status) {
  return std::max(status.modify_seconds, status.change_seconds);
}

}  // namespace

IndexPageCache::IndexPageCache() : IndexPageCache(Limits{}) {}

IndexPageCache::IndexPageCache(Limits limits, Clock now)
    : limits_(limits), now_(now != nullptr ? now : &platform::CurrentTime) {}

// False when an entry listed by what it leads to cannot be checked again by
// its path: a separator in its name would make another path of it.
bool IndexPageCache::TargetsOf(const NameListing& listing, std::vector<Target>& targets) {
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const platform::ListedKind& kind = listing.entries.FactsOf(i);
    if (!kind.by_target) continue;
    if (HasSeparator(listing.entries.NativeNameOf(i))) return false;
    targets.push_back({listing.prefix + listing.entries.Name(i), kind.is_folder});
  }
  return true;
}

IndexPageBytes IndexPageCache::Page(const std::wstring& mapped_path) {
  // The clock before the status: every change after the status was taken
  // bears a time at least this late.
  const int64_t now = now_();
  const ListedFolder folder = FolderToList(mapped_path.c_str());
  const auto found = kept_.find(folder.path);
  if (found != kept_.end() && folder.error == 0 && StillValid(found->second, folder.status)) {
    Kept& kept = found->second;
    kept.last_used = ++uses_;
    if (kept.head_time != now || kept.head_path != mapped_path) Rehead(kept, mapped_path, now);
    ++counts_.reused;
    return kept.page;
  }

  // Nothing kept for the folder is used again: let it go before the new
  // page is made, so that the two are never held at once by the cache.
  Forget(folder.path);
  Kept kept;
  IndexPageBytes page;
  page.head = std::make_shared<const std::string>(Make_index_head_UTF8(mapped_path, now));
  const bool keepable = [&] {
    // The listing lives only while the body is made from it.
    const NameListing listing = EnumNames(folder);
    std::string body;
    Append_index_body_UTF8(body, listing);
    page.body = std::make_shared<const std::string>(std::move(body));
    return folder.error == 0 && now - LastChange(folder.status) >= kSettleSeconds &&
           TargetsOf(listing, kept.targets) && OnLocalFileSystem(folder.path);
  }();
  ++counts_.made;
  if (!keepable) return page;
  kept.status = folder.status;
  kept.page = page;
  kept.head_path = mapped_path;
  kept.head_time = now;
  Keep(folder.path, std::move(kept));
  return page;
}

bool IndexPageCache::StillValid(const Kept& kept, const platform::FileStatus& now) const {
  if (!platform::SameFile(kept.status, now) || !platform::SameVersion(kept.status, now)) return false;
  return std::all_of(kept.targets.begin(), kept.targets.end(),
                     [](const Target& target) { return LeadsToFolder(target.path) == target.is_folder; });
}

// The page's body stays as it is, shared; the head is a new text, since the
// kept one may be held by answers still being sent and by the store.
void IndexPageCache::Rehead(Kept& kept, const std::wstring& mapped_path, int64_t time) {
  auto head = std::make_shared<const std::string>(Make_index_head_UTF8(mapped_path, time));
  kept_bytes_ -= kept.bytes;
  kept.bytes += head->size() - kept.page.head->size();
  kept_bytes_ += kept.bytes;
  kept.page.head = std::move(head);
  kept.head_path = mapped_path;
  kept.head_time = time;
}

void IndexPageCache::Keep(const std::wstring& folder, Kept kept) {
  Forget(folder);
  kept.bytes = kKeptOverhead + kept.page.size() + folder.size() * sizeof(wchar_t);
  for (const Target& target : kept.targets) kept.bytes += sizeof(Target) + target.path.size() * sizeof(wchar_t);
  if (kept.bytes > limits_.bytes || limits_.entries == 0) return;
  while (!kept_.empty() && (kept_.size() >= limits_.entries || kept_bytes_ + kept.bytes > limits_.bytes)) {
    DropLeastUsed();
  }
  kept.last_used = ++uses_;
  kept_bytes_ += kept.bytes;
  kept_.emplace(folder, std::move(kept));
}

void IndexPageCache::Forget(const std::wstring& folder) {
  const auto found = kept_.find(folder);
  if (found == kept_.end()) return;
  kept_bytes_ -= found->second.bytes;
  kept_.erase(found);
}

void IndexPageCache::DropLeastUsed() {
  const auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
    return a.second.last_used < b.second.last_used;
  });
  kept_bytes_ -= oldest->second.bytes;
  kept_.erase(oldest);
}

}  // namespace leafpress
