#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/platform.hpp"

namespace leafpress::platform {

uint32_t TickCount() {
  const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count();
  return static_cast<uint32_t>(ms);  // wraps like a 32-bit millisecond counter
}

void SleepMs(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t CurrentTime() {
  return static_cast<int64_t>(std::time(nullptr));
}

int LocalTime(int64_t time, std::tm& out) {
  const auto t = static_cast<std::time_t>(time);
  if (localtime_r(&t, &out) != nullptr) return 0;
  out = std::tm{};
  return EOVERFLOW;  // its one failure: a year that does not fit
}

}  // namespace leafpress::platform
