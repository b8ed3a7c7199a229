#pragma once
// The trace log: hourly UTF-16LE files in which the system writes down the
// failures it does not otherwise show (folders not created, files not
// written, work-folder fallbacks, shell launches).

#include <string>
#include <vector>

namespace leafpress {

// Writes one entry line for a message; true when the entry was written.
bool mv_Trace(const std::wstring& tStr_);

// Appends bytes as they are to the current hour's log file, after the header
// line when the file is new; true when they were written.
bool mv_Trace(std::vector<char> text);

}  // namespace leafpress
