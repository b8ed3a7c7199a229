#pragma once
// Stop requests from outside: Ctrl-C (SIGINT), SIGTERM and a closed
// terminal (SIGHUP, unless the program was started with it ignored).

#include <functional>

namespace leafpress::platform {

// From this call on, Ctrl-C, SIGTERM and SIGHUP no longer end the process at once:
// the first of them runs `on_stop` on a thread of its own, so the program can
// wind down and end through a normal exit (at-exit work included). Another
// one after that ends the process at once, with exit code 128 + the signal
// number. Call it once, before the process starts any other thread; programs
// started later get the usual signal handling.
void CatchStopRequests(std::function<void()> on_stop);

}  // namespace leafpress::platform
