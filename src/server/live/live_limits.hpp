#pragma once
// The limits and timings of live mode, and the one place tests change them
// (a shorter stall, a watcher that refuses) without waiting real seconds.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/folder_watch.hpp"

namespace leafpress {

inline constexpr std::size_t kLiveStreams = 64;
inline constexpr std::chrono::milliseconds kLiveSettle{50};
inline constexpr std::chrono::milliseconds kLiveSettleAtMost{300};
inline constexpr std::chrono::seconds kLivePollInterval{1};
// Recent changes are kept this long: a page whose stream opens after a
// change it did not get is told at once.
inline constexpr std::chrono::seconds kLiveChangesKept{10};
inline constexpr std::size_t kLiveStreamBacklog = 64 * 1024;
inline constexpr std::chrono::seconds kLiveStreamStall{5};
// A stream's socket send buffer: events are small, and the backlog above
// should measure how far a reader is behind (left to itself the system lets
// a loopback buffer grow to megabytes before a write would wait).
inline constexpr int kLiveStreamSendBuffer = 16 * 1024;
// What live mode remembers of pages and what each loaded, at most, in
// bytes: past it, what no open page depends on is forgotten. And the loads
// one page (or style sheet) may have.
inline constexpr std::size_t kLiveRegistryBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kLiveLoadsPerPage = 512;

struct LiveLimits {
  std::chrono::milliseconds settle = kLiveSettle;
  std::chrono::milliseconds settle_at_most = kLiveSettleAtMost;
  // A lone save of a file open pages need is told without waiting.
  bool at_once = true;
  std::size_t stream_backlog = kLiveStreamBacklog;
  std::chrono::milliseconds stream_stall = kLiveStreamStall;
  std::chrono::milliseconds poll_interval = kLivePollInterval;
  std::size_t registry_bytes = kLiveRegistryBytes;
  // Makes the folder watcher (nullptr: none, every folder is polled).
  std::function<std::unique_ptr<platform::FolderWatch>(platform::FolderWatch::OnChange)> make_watch =
      platform::FolderWatch::Make;
  // Whether a folder's file system reports changes (else it is polled).
  std::function<bool(const std::wstring&)> delivers = platform::FolderWatch::Delivers;
};

// The limits for --live-wait: changes are told once none came for `quiet`
// (at most ten times that after the first), never at once. Zero: the usual.
//   500ms => settle 500ms, settle_at_most 5s, at_once false
inline LiveLimits LiveLimits_Waiting(std::chrono::milliseconds quiet) {
  LiveLimits limits;
  if (quiet.count() <= 0) return limits;
  limits.settle = quiet;
  limits.settle_at_most = std::max<std::chrono::milliseconds>(kLiveSettleAtMost, quiet * 10);
  limits.at_once = false;
  return limits;
}

}  // namespace leafpress
