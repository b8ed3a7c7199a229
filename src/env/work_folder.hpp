#pragma once
// The program's work folders: one per program below the temporary folder,
// one per day below that, and a second place when the first cannot be made.
//
//   work folder    <temp>\Movik.tmp\<program title>\ (final separator)
//   dated folder   <work folder>\<yyyymmdd>\ (final separator)
//   fallback       <shared documents>\Temp\Temp\Movik.tmp\<running file's title>\ (final separator)
//
// The levels below the temporary folder (Movik.tmp, the title, the date)
// are made closed to other users, and a work folder is taken only while each
// of them is a folder of its own (no link), owned by the user this program
// runs as and closed to others (WorkFolder_IsOwn): in the temporary folder
// that every user shares, someone else's folder could lead the pages
// anywhere. One that is not is written to the trace log and treated as a
// folder that could not be made: the fallback, in the user's own data
// folder, is taken.
//
// Every result ends with exactly one separator. Nothing is cached: each call
// computes its path anew. No failure reaches the caller: each operation
// always gives a path, which need not exist when nothing could be made.
// On Linux the temporary folder ends with "/" (so "/tmp/Movik.tmp\server\")
// and the shared documents folder is the data home.

#include <string>

#include "platform/platform.hpp"

namespace leafpress {

// Whether a level of the work folder may hold pages: a folder itself (not a
// link), the user's own, and closed to others.
//   {folder, own, closed}       => true
//   {folder, own, others write} => false   (mode 0777, or 0775)
//   {folder, someone else's}    => false
//   {a link, own, closed}       => false
bool WorkFolder_IsOwn(const platform::FolderAccess& access);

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

// The work folder, made if missing. When it cannot be made, or is not the
// user's own and closed to others: the fallback folder (not made here),
// whose path, without its final separator, goes to the trace log (after a
// line that names the level refused).
std::wstring Get_Movik_tmp();

// Today's folder below Get_Movik_tmp(), made with any missing level above it
// (so a fallback work folder comes into being here). When it cannot be made,
// or is not the user's own and closed to others: Get_Movik_tmp() once more.
//   on 6 May 2024 => L"C:\\T\\Movik.tmp\\server\\20240506\\"
std::wstring Get_Movik_tmp_date();

}  // namespace leafpress
