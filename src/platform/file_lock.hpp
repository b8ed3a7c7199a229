#pragma once
// A lock on a file opened for writing, tried without waiting: for callers
// that bound their own wait (a lock another process keeps must not hold
// them for ever).

#include <cstdio>

namespace leafpress::platform {

// As LockUntilClosed, but only when no other writer (in any process) holds
// the file now; never waits. False when another holds it or the file
// cannot be locked.
bool TryLockUntilClosed(std::FILE* file);

}  // namespace leafpress::platform
