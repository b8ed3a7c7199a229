#pragma once
// Making sure a folder exists, creating each missing level from the top down.
// Drives ("C:"), servers and shares ("\\srv", "\\srv\share") are never
// created; a failed level is reported (fs/failure_report: the trace log).

#include <string>

namespace leafpress {

// True when the folder exists afterwards as far as this can tell; false when
// creating a level failed, after reporting "Can't create " + that
// level (in its tidied form, with "\"). Levels made before the failure stay.
//   L""                  => true, nothing made
//   L"/tmp/x/y/"         => makes \tmp\x, then \tmp\x\y
//   L"/tmp/file/sub"     => false, logs "Can't create \tmp\file" (a file is in the way)
//   L"\\\\srv\\share\\x" => tries only \\srv\share\x (which Linux refuses: false)
//   L"a\\b"              => made below the current folder
bool Folder_Create(const std::wstring& folderName);

// Hands the message to the installed failure reporter (fs/failure_report:
// the trace log); always true. A message that arises while an earlier one is
// being written (the trace log failing to create its own folder) is dropped,
// so the two never call each other without end.
bool Log_Message(const wchar_t* msg);

}  // namespace leafpress
