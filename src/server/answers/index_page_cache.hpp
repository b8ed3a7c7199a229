#pragma once
// Index pages kept from one request to the next, so that the page of a
// folder that has not changed costs one status check of the folder, not a
// listing, a sort and a page built anew.
//
// Kept per folder listed (fs/enumerate.hpp FolderToList): the page last
// made for it, where its head ends, the mapped path and the second its head
// was made for, the folder's status taken before it was listed, and the
// entries whose kind was read from what they lead to (links).
//
// A kept page is used again only when all of these hold; otherwise the
// folder is listed and its page made anew:
// - The folder's status now is the one taken before it was listed: the same
//   device and inode, size, and modification and change times to the
//   nanosecond. Adding, removing or renaming an entry changes the
//   modification and change times; the folder replaced, or a link on its
//   path re-pointed, gives another inode.
// - The folder had settled when it was listed: its last change (the later
//   of its modification and change times) lay at least kSettleSeconds whole
//   seconds of the clock behind the moment the status was taken. A
//   folder's times have the granularity of the kernel's clock tick (of a
//   second on Windows, two on FAT): a change within the same tick as the one
//   before, made after the listing, leaves the status as it was. A page
//   listed before its folder settled is never used again.
// - Every entry whose kind was read from what it leads to (a link, or any
//   entry where the listing tells no kind) still leads to a folder, or
//   still to no folder, as when listed: one status check each on every use,
//   since a link's kind follows its target, which may change while the
//   folder does not. A page with such an entry whose name holds a separator
//   is not kept.
// - The folder lies on a local disk or memory file system
//   (platform::IsLocalFileSystem): the status of a network or user-space
//   file system may come from a stale copy. Elsewhere nothing is kept.
// A page is kept and given as its two pieces (index_page_bytes.hpp). The
// head (the title, which comes from the mapped path, and the generator
// comment, which shows the second) is made anew when the mapped path or the
// second differ from those of the kept page; the body is given again as it
// is, shared, never copied. What is handed out is never changed afterwards:
// a new head is a new text.
//
// Bounds: at most Limits::entries folders and Limits::bytes of pages and
// kept link paths; past either, the folder used least lately goes first. A
// page larger than the byte bound is made for its request and not kept.
// One thread uses a cache (the server's request thread).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_status.hpp"
#include "server/answers/index_page_bytes.hpp"

namespace leafpress {

struct NameListing;

class IndexPageCache {
 public:
  // Seconds of a folder's last change before its page may be kept.
  static constexpr int64_t kSettleSeconds = 2;

  struct Limits {
    std::size_t entries = 64;
    std::size_t bytes = 32 * 1024 * 1024;
  };

  // Pages made from a listing, and pages given again from what was kept.
  struct Counts {
    uint64_t made = 0;
    uint64_t reused = 0;
  };

  // Seconds since 1970, as platform::CurrentTime gives them; it also
  // chooses the second the generator comment shows.
  using Clock = int64_t (*)();

  IndexPageCache();
  // `now` (tests) stands in for the system's clock.
  explicit IndexPageCache(Limits limits, Clock now = nullptr);

  // The page of a mapped path: its head followed by its body are the bytes
  // Make_index_UTF8(mapped_path) gives.
  IndexPageBytes Page(const std::wstring& mapped_path);

  const Counts& counts() const { return counts_; }
  std::size_t KeptEntries() const { return kept_.size(); }
  std::size_t KeptBytes() const { return kept_bytes_; }

 private:
  // An entry listed by what it leads to, and the kind it led to.
  struct Target {
    std::wstring path;
    bool is_folder = false;
  };
  struct Kept {
    platform::FileStatus status;  // of the folder, taken before it was listed
    std::vector<Target> targets;
    IndexPageBytes page;
    std::wstring head_path;  // the mapped path and second the head was made for
    int64_t head_time = 0;
    std::size_t bytes = 0;  // what it holds, as counted against the bound
    uint64_t last_used = 0;
  };

  static bool TargetsOf(const NameListing& listing, std::vector<Target>& targets);
  bool StillValid(const Kept& kept, const platform::FileStatus& now) const;
  void Rehead(Kept& kept, const std::wstring& mapped_path, int64_t time);
  void Keep(const std::wstring& folder, Kept kept);
  void Forget(const std::wstring& folder);
  void DropLeastUsed();

  Limits limits_;
  Clock now_;
  std::unordered_map<std::wstring, Kept> kept_;  // by the folder listed
  std::size_t kept_bytes_ = 0;
  uint64_t uses_ = 0;
  Counts counts_;
};

}  // namespace leafpress
