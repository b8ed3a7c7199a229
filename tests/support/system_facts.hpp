#pragma once
// Facts about the running test program, taken straight from the system
// (never through the code under test), to check what that code reports.

#include <string>

namespace leafpress::fixtures {

// The program's own file, the name of the user it runs as and the current
// folder, as the system states them; empty when the system gives none.
std::wstring SystemProgramPath();
std::wstring SystemUserName();
std::wstring SystemCurrentFolder();

// Changes the current folder; false when it cannot.
bool ChangeCurrentFolder(const std::wstring& folder);

}  // namespace leafpress::fixtures
