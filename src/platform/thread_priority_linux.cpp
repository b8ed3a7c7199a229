#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/thread_priority.hpp"

namespace leafpress::platform {

// On Linux a nice value belongs to a thread, named by its thread id.
int LowerThreadPriority() {
  constexpr int kLowestNice = 19;
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, thread, kLowestNice) == 0 ? 0 : errno;
}

}  // namespace leafpress::platform
