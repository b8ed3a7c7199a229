#pragma once
// The trace log: hourly UTF-16LE files in which the system writes down the
// failures it does not otherwise show (folders not created, files not
// written, work-folder fallbacks, shell launches).
//
// Files live in <shared documents>\Temp\Temp\DbgDump\WC (on Linux the shared
// documents folder is $XDG_DATA_HOME, else $HOME/.local/share; an unknown one
// leaves the relative Temp\Temp\DbgDump\WC). One file per local clock hour,
// named "%m%d_%H.txt" (0315_14.txt), only ever appended to. A new (empty)
// file first gets FF FE and a header line:
//   2024/03/15 14:05:09 \t alice \t\t <temp folder> \t\t <current folder> \t\t <program path> \t\t \r\n
// then each entry adds one line:
//   2024/03/15 14:05:09 \t app.exe \t Can't create X:\a \r\n
// A character above U+FFFF is written as a surrogate pair.
//
// The first trace call of a process queues the *.txt files of the DbgDump
// and WC folders that are ten days old or older (and not read-only) for
// removal when the process exits normally.
//
// A trace call made while another one of the same thread is under way (the
// log folder's creation failing and reporting itself) returns false at once.
//
// fs, below this layer, reports its failures (folder levels not made, files
// not opened for writing) through fs/failure_report; InstallTraceLog, called
// when the program starts, sends them here.
//
// Trace calls may come from more than one thread (the server stores its
// index pages on a thread of its own); the clean-up is queued once.

#include <string>
#include <vector>

namespace leafpress {

// Writes one entry line for a message; true when the entry was written.
// Each carriage return and each line feed of the message becomes one tab.
//   L"line1\r\nline2" => "...\tline1\t\tline2\r\n"
//   L""               => "...\t<program name>\t\r\n"
bool mv_Trace(const std::wstring& tStr_);

// Appends bytes as they are to the current hour's log file, after the header
// line when the file is new; true when they were written, false when the
// file could not be opened and locked within ten seconds (from the start of
// the open; the lock is tried ten times a second, through fs's write
// pause), or while a TraceMute of this thread lives. Header and bytes go
// out in one append write, so entries of several processes never
// interleave.
bool mv_Trace(std::vector<char> text);

// Makes the trace log the reporter of fs's failures; before this call they
// are dropped. Calling it again changes nothing.
void InstallTraceLog();

// While one lives, the trace calls of its thread keep their entry lines
// (time stamp and all, as they would be written) instead of writing them,
// and give true: for a thread that must not wait on the log file, which
// hands the lines to another thread to write with the byte form of
// mv_Trace. Deferrals nest: the innermost keeps the lines.
class TraceDeferral {
 public:
  TraceDeferral();
  ~TraceDeferral();
  TraceDeferral(const TraceDeferral&) = delete;
  TraceDeferral& operator=(const TraceDeferral&) = delete;

  // The lines kept so far, in order; keeping starts anew.
  std::vector<std::vector<char>> Take();

 private:
  std::vector<std::vector<char>> kept_;
  std::vector<std::vector<char>>* outer_;
};

// While one lives, trace calls of its thread write nothing and give false:
// for a caller that has traced a failure once and tries again quietly.
class TraceMute {
 public:
  TraceMute();
  ~TraceMute();
  TraceMute(const TraceMute&) = delete;
  TraceMute& operator=(const TraceMute&) = delete;

 private:
  bool was_muted_;
};

}  // namespace leafpress
