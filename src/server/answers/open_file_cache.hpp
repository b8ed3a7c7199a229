#pragma once
// Files of the served folder kept open from one request to the next, so a
// file asked for again is not looked up, opened and read anew each time.
//
// A file is kept only when it was reached by plain folders on the served
// folder's own local file system (no links, no other file system mounted on
// the way). Before a kept file answers, the status of what its path leads
// to now is taken (one call, nothing opened): another file there, or none,
// drops it, so a kept file is always the one its path leads to now, and
// its size and times are the ones just taken, so an edit in place shows at
// once. A small file's bytes are kept too, but only once its last change is
// old enough that no later write can share its time stamp; any change of
// size, times or change time drops them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/file_send.hpp"
#include "server/answers/file_facts.hpp"

namespace leafpress {

// A file as the cache gives it.
struct CachedFile {
  platform::FileHandle file;
  platform::FileStatus status;
  std::shared_ptr<const FileFacts> facts;
  // The whole file, when it is small and settled; else null, and the bytes
  // are read from `file`.
  std::shared_ptr<const std::string> bytes;
};

class OpenFileCache {
 public:
  // Files kept at most; past it, all are dropped and keeping starts anew.
  static constexpr std::size_t kMaxFiles = 64;
  // A file up to this size has its bytes kept.
  static constexpr std::size_t kMaxKeptBytes = 4 * 1024;
  // Seconds after its last change before a file's bytes are kept: time
  // stamps are coarse (a clock tick), so a write in the same tick as the
  // last one would leave size and times as they were.
  static constexpr int64_t kSettleSeconds = 2;

  // Seconds since 1970, as platform::CurrentTime gives them.
  using Clock = int64_t (*)();

  // A cache for the files below the open folder `root`. It keeps nothing
  // when that folder is on a network or user-space file system, whose
  // status may come from a stale copy. `now` (tests) stands in for the
  // system's clock.
  explicit OpenFileCache(const platform::FileHandle& root, Clock now = nullptr);

  bool Keeps() const { return keeps_; }

  // Opens what `relative` (Target_RelativePath) names below the root along
  // plain folders: a kept file when its path still leads to it, else opened
  // now (and kept, when it is a regular file). 0 with the handle and the
  // status taken now; an error number when it cannot be opened this way (a
  // link or another file system on the way, nothing there, or a cache that
  // keeps nothing), and the caller opens it another way.
  int Open(const std::wstring& relative, CachedFile& out);

  // A turn of the server's event loop: the requests whose handlers were
  // ready together. Within a turn the status taken for a kept file answers
  // every request for it in that turn (one status call per file and turn,
  // not per request): each answer still gives the file as it is within that
  // turn. Outside a turn every Open takes the status anew.
  void BeginTurn();
  void EndTurn() { in_turn_ = false; }

 private:
  struct Kept {
    platform::PathBelow path;
    CachedFile file;
    uint64_t checked_in_turn = 0;  // the turn whose status `file` holds; 0: none
  };

  bool StillLeadsTo(const std::wstring& relative, Kept& kept);
  void KeepBytesIfSettled(CachedFile& file);
  static void Give(const CachedFile& kept, CachedFile& out);

  platform::FileHandle root_;
  Clock now_;
  std::unordered_map<std::wstring, Kept> files_;  // by path below the root, "/" separated
  bool keeps_ = false;
  uint64_t turn_ = 0;  // the current or last turn; the first is 1
  bool in_turn_ = false;
};

}  // namespace leafpress
