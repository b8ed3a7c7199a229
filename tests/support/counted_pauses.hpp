#pragma once
// A pause for the file writers' retry loops that takes no time and records
// every pause asked for, so a test counts attempts exactly instead of
// waiting seconds on the clock. An action may run during a chosen pause (a
// folder appearing while the writer waits).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "fs/file_write.hpp"

namespace leafpress::fixtures {

class CountedPauses {
 public:
  CountedPauses() : earlier_(SetWritePause(&Record)) {
    const std::lock_guard<std::mutex> lock(State().mutex);
    State().taken.clear();
    State().action = {};
  }
  ~CountedPauses() { SetWritePause(earlier_); }
  CountedPauses(const CountedPauses&) = delete;
  CountedPauses& operator=(const CountedPauses&) = delete;

  // Runs `action` during pause number `at` (counting from 1).
  void At(size_t at, std::function<void()> action) {
    const std::lock_guard<std::mutex> lock(State().mutex);
    State().action_at = at;
    State().action = std::move(action);
  }

  // The milliseconds of each pause so far, and forgets them.
  std::vector<uint32_t> Take() {
    const std::lock_guard<std::mutex> lock(State().mutex);
    return std::exchange(State().taken, {});
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<uint32_t> taken;
    size_t action_at = 0;
    std::function<void()> action;
  };
  static Shared& State() {
    static Shared shared;
    return shared;
  }
  static void Record(uint32_t milliseconds) {
    std::function<void()> action;
    {
      const std::lock_guard<std::mutex> lock(State().mutex);
      State().taken.push_back(milliseconds);
      if (State().taken.size() == State().action_at) action = std::move(State().action);
    }
    if (action) action();
  }

  WritePause earlier_;
};

}  // namespace leafpress::fixtures
