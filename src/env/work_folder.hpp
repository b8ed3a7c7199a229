#pragma once
// The program's work folders: one per program below the temporary folder,
// one per day below that, and a second place when the first cannot be made.
//
//   work folder    <temp>\Movik.tmp\<program title>\ (final separator)
//   dated folder   <work folder>\<yyyymmdd>\ (final separator)
//   fallback       <shared documents>\Temp\Temp\Movik.tmp\<running file's title>\ (final separator)
//
// Every result ends with exactly one separator. Nothing is cached: each call
// computes its path anew. No failure reaches the caller: each operation
// always gives a path, which need not exist when nothing could be made.
// On Linux the temporary folder ends with "/" (so "/tmp/Movik.tmp\server\")
// and the shared documents folder is the data home.

#include <string>

namespace leafpress {

// The program title: the title of the recorded file name when it is not
// empty and differs from the running file's name other than in case, else
// the title of the running file's name; the date only when the name so
// chosen is empty. A name that has no title (".x", a name holding "?") gives
// the empty title, and the work folder then ends in "Movik.tmp" and two
// backslashes.
//   (L"tool.exe", L"viewer.exe", d)   => L"viewer"
//   (L"server.exe", L"SERVER.EXE", d) => L"server"
//   (L"server.exe", L"", d)           => L"server"
//   (L"", L"", L"20240506")           => L"20240506"
//   (L".x", L"", L"20240506")         => L""
std::wstring Movik_tmp_Title(const std::wstring& running_name, const std::wstring& recorded_name,
                             const std::wstring& date);

// The work-folder path; creates nothing.
//   temp C:\T\, program D:\apps\server.exe => L"C:\\T\\Movik.tmp\\server\\"
std::wstring Get_Movik_tmp_Path();

// The work folder, made if missing. When it cannot be made: the fallback
// folder (not made here), whose path, without its final separator, goes to
// the trace log.
std::wstring Get_Movik_tmp();

// Today's folder below Get_Movik_tmp(), made with any missing level above it
// (so a fallback work folder comes into being here). When it cannot be made:
// Get_Movik_tmp() once more.
//   on 6 May 2024 => L"C:\\T\\Movik.tmp\\server\\20240506\\"
std::wstring Get_Movik_tmp_date();

}  // namespace leafpress
