/*
 * Clock and local-time calls on Windows: the system tick count, Sleep, and the 64-bit C runtime
 * time functions; LocalTime clears `out` on failure.
 */
#include <windows.h>

#include <ctime>

#include "platform/platform.hpp"

namespace leafpress::platform {

uint32_t TickCount() { return GetTickCount(); }

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

int64_t CurrentTime() { return static_cast<int64_t>(_time64(nullptr)); }

int LocalTime(int64_t time, std::tm& out) {
  const __time64_t t = time;
  const errno_t error = _localtime64_s(&out, &t);  // already an errno value
  if (error != 0) out = std::tm{};
  return error;
}

}  // namespace leafpress::platform
