#pragma once
// A lock on a file opened for writing, tried without waiting: for callers
// that bound their own wait (a lock another process keeps must not hold
// them for ever).

#include <cstdio>

namespace leafpress::platform {

// As LockUntilClosed, but only when no other writer (in any process) holds
// the file now; never waits. EWOULDBLOCK when another holds it, EBADF for
// no file.
int TryLockUntilClosed(std::FILE* file);

}  // namespace leafpress::platform
