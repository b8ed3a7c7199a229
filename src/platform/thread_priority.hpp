#pragma once
// The scheduling priority of the calling thread.

namespace leafpress::platform {

// Lowers the calling thread to the system's background priority, so work it
// does (an indexer reading thousands of files) yields the processor and the
// disk to every other thread. Linux: nice 19 for this thread alone;
// Windows: background mode (lower processor and I/O priority). 0, or the
// error number; a failure leaves the thread as it was, able to run on.
int LowerThreadPriority();

}  // namespace leafpress::platform
