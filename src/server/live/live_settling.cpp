/*
 * Keeps each path's latest change time and one gathering window; Note opens the window and says
 * what shows at once, DueAt gives its end, and Settle closes it.
 */
#include "server/live/live_settling.hpp"

#include <algorithm>

namespace leafpress {

bool LiveSettling::Note(const std::wstring& path, bool whole, bool needed, Clock::time_point now) {
  const auto [change, first] = changes_.try_emplace(path, now);
  // A lone save shows without waiting; a burst's later saves are gathered.
  const bool at_once = at_once_ && whole && needed && (first || now - change->second >= settle_);
  change->second = now;
  last_ = now;
  if (!gathering_) {
    gathering_ = true;
    first_ = now;
  }
  return at_once;
}

std::optional<LiveSettling::Clock::time_point> LiveSettling::DueAt() const {
  if (!gathering_) return std::nullopt;
  // With settle 100 ms and at_most 1 s, a save every 50 ms keeps pushing last_ + settle on, so
  // first_ + at_most ends the burst at 1 s.
  return std::min(last_ + settle_, first_ + at_most_);
}

bool LiveSettling::Settle(Clock::time_point now) {
  const auto due = DueAt();
  if (!due || now < *due) return false;
  gathering_ = false;
  std::erase_if(changes_, [&](const auto& change) { return now - change.second > kLiveChangesKept; });
  return true;
}

}  // namespace leafpress
