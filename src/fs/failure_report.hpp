#pragma once
// How fs reports the failures it does not otherwise show (a folder level not
// made, a file not opened for writing). The trace log that writes them down
// sits above fs, so it installs itself here when the program starts
// (InstallTraceLog); fs never calls it by name.

#include <string>

namespace leafpress {

// Takes one message; true when it was written down.
using FailureReporter = bool (*)(const std::wstring& message);

// Installs the reporter every later report goes to and gives the one it
// replaces (nullptr when none was); nullptr removes it.
FailureReporter SetFailureReporter(FailureReporter reporter);

// Hands the message to the installed reporter and gives its result.
//   no reporter installed => false, the message is dropped
bool ReportFailure(const std::wstring& message);

}  // namespace leafpress
