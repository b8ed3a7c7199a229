/*
 * Puts the calling thread into background mode, answering EPERM whenever the system refuses.
 */
#include <windows.h>

#include <cerrno>

#include "platform/thread_priority.hpp"

namespace leafpress::platform {

int LowerThreadPriority() {
  return SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN) ? 0 : EPERM;
}

}  // namespace leafpress::platform
