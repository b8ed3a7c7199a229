#pragma once
// Gathering bursts of changes into one: pure state over the times the
// caller gives (no clock, no timer of its own).
//
// A finished file (a closed write, a rename onto it) that open pages depend
// on and that had not changed for `settle` is told at once. Other changes,
// and what follows within `settle`, are gathered until none came for
// `settle`, or `at_most` after the first: a burst of saves is one change
// more, a steady stream still shows. Each path's latest change is kept for
// kLiveChangesKept, so a page whose stream opens late is told what it missed.

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "server/live/live_limits.hpp"

namespace leafpress {

class LiveSettling {
 public:
  using Clock = std::chrono::steady_clock;

  // `at_once`: false when nothing is to be told before its burst settled.
  LiveSettling(std::chrono::milliseconds settle, std::chrono::milliseconds at_most, bool at_once = true)
      : settle_(settle), at_most_(at_most), at_once_(at_once) {}

  // Notes a change of `path` at `now`; true when it is to be told at once.
  // `whole`: the path now holds a finished file; `needed`: open pages
  // depend on it.
  bool Note(const std::wstring& path, bool whole, bool needed, Clock::time_point now);

  // When the gathered changes are due; nothing when none are gathered.
  std::optional<Clock::time_point> DueAt() const;
  // True when the gathered changes are due at `now`: the gathering ends
  // (and changes older than kLiveChangesKept are let go).
  bool Settle(Clock::time_point now);
  bool Gathering() const { return gathering_; }

  // Each changed path with the time of its latest change.
  const std::map<std::wstring, Clock::time_point>& Changes() const { return changes_; }

 private:
  std::chrono::milliseconds settle_, at_most_;
  bool at_once_;
  std::map<std::wstring, Clock::time_point> changes_;
  bool gathering_ = false;
  Clock::time_point first_, last_;
};

}  // namespace leafpress
