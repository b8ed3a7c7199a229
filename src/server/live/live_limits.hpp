#pragma once
// The limits and timings of live mode, and the one place tests change them
// (a shorter stall, a watcher that refuses) without waiting real seconds.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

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
// Pages remembered and what each loaded, at most: past it, pages without an
// open stream are forgotten.
inline constexpr std::size_t kLivePages = 1024;
inline constexpr std::size_t kLiveLoadsPerPage = 512;

struct LiveLimits {
  std::chrono::milliseconds settle = kLiveSettle;
  std::chrono::milliseconds settle_at_most = kLiveSettleAtMost;
  std::size_t stream_backlog = kLiveStreamBacklog;
  std::chrono::milliseconds stream_stall = kLiveStreamStall;
  // Makes the folder watcher (nullptr: none, every folder is polled).
  std::function<std::unique_ptr<platform::FolderWatch>(platform::FolderWatch::OnChange)> make_watch =
      platform::FolderWatch::Make;
};

}  // namespace leafpress
