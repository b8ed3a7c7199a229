#pragma once
// Starting other programs on Linux, for the shell and chooser backends.
// Programs are started with posix_spawnp and an argument vector, never
// through a shell; a name without a slash is searched on PATH. The started
// program gets default signal handling, an empty signal mask and none of our
// descriptors beyond its standard streams.

#include <string>
#include <vector>

namespace leafpress::platform::spawn {

// Starts a program that outlives the call, in a session of its own, with its
// standard streams on /dev/null, in `directory` when that is not empty.
// An intermediate child starts it and ends at once, so nothing is left to
// reap. 0 when it was started, else the error number of the failed start.
int StartDetached(const std::vector<std::string>& argv, const std::string& directory);

// How a program run to its end finished.
struct RunResult {
  int start_error = 0;      // error number when it could not be started
  bool exited = false;      // ended by exit (not by a signal)
  int exit_code = 0;        // its exit code when exited
  std::string output;       // all it wrote to its standard output
};

// Runs a program to its end, standard input and error on /dev/null, and
// gathers its standard output.
RunResult RunAndCapture(const std::vector<std::string>& argv);

}  // namespace leafpress::platform::spawn
