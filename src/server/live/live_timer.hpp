#pragma once
// A timer of live mode's, kept alive by its own waits as a session is by
// its reads and writes; its owner stops it when it ends, which lets go of
// what it was to call.

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace leafpress {

class LiveTimer : public std::enable_shared_from_this<LiveTimer> {
 public:
  using Clock = std::chrono::steady_clock;
  using Executor = boost::asio::io_context::executor_type;

  explicit LiveTimer(Executor executor) : timer_(executor) {}

  // Calls `then` at `when`, in place of what was due before.
  void At(Clock::time_point when, std::function<void()> then) {
    then_ = std::move(then);
    timer_.expires_at(when);
    timer_.async_wait([self = shared_from_this(), wait = ++waits_](boost::system::error_code ec) {
      if (ec || self->waits_ != wait || !self->then_) return;
      const auto then = std::move(self->then_);
      self->then_ = nullptr;
      then();
    });
  }
  // True while a call is due.
  bool Due() const { return then_ != nullptr; }
  void Stop() {
    then_ = nullptr;
    ++waits_;
    timer_.cancel();
  }

 private:
  boost::asio::basic_waitable_timer<Clock, boost::asio::wait_traits<Clock>, Executor> timer_;
  std::function<void()> then_;
  uint64_t waits_ = 0;  // the latest wait: earlier ones call nothing
};

}  // namespace leafpress
