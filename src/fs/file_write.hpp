#pragma once
// Careful file writes: opening is retried while a file is busy, and a write
// that leaves the file empty is repeated.
//
// Writes wait by sleeping the calling thread (SetWritePause): up to about
// ten seconds for an open, 10 milliseconds between write attempts.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "text/strings.hpp"

namespace leafpress {

// Opens a file with a C stdio mode ("wb", "ab"), trying ten times a second
// for wait_sec seconds (at least once) and sleeping 100 ms after each failed
// attempt, the last one included. The caller closes the handle.
//   (L"", ...)           => nullptr at once, no attempt
//   wait_sec 0 or below  => one attempt
//   wait_sec 10          => up to 100 attempts over about ten seconds
std::FILE* Open_File(const wchar_t* pathName, const wchar_t* nMode, int wait_sec);

// Writes the bytes to a new or truncated file. True when written: an empty
// list leaves an empty file and gives true at once. A file that reads as
// empty after a non-empty write is written again after 10 ms, up to twelve
// attempts in all from count 0 (it stops once count is above 10).
// A file that cannot be opened within ten seconds gives false and reports
// "Can't open wb  " followed by the path (fs/failure_report: the trace log).
bool v_c_Save(const wchar_t* pathName, ByteList text, int count);

// SaveUTF8 of a text already in UTF-8 (without a byte-order mark): the
// bytes are written as they are, with the same retries.
bool SaveUTF8_Bytes(const wchar_t* pathName, std::string_view bytes);

// Writes the UTF-8 form of tStr (up to its first null character), after the
// byte-order mark EF BB BF when with_BOM. Creates no folder.
//   (L"", false) => an empty file, true
//   (L"", true)  => the file holds EF BB BF
bool SaveUTF8(const wchar_t* pathName, const std::wstring& tStr, bool with_BOM);

// How the writers wait between attempts: platform::SleepMs, unless a test
// puts a pause of its own here that counts the attempts and takes no time.
// Gives the pause it replaces; nullptr puts platform::SleepMs back.
using WritePause = void (*)(uint32_t milliseconds);
WritePause SetWritePause(WritePause pause);

// One pause through the pause in place: for other retry loops built on
// these writers (the trace log's lock), so the same test pause counts them.
void Write_PauseMs(uint32_t milliseconds);

}  // namespace leafpress
