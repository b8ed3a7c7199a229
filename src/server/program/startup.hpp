#pragma once
// Start-up: turns the user's choice of a file or folder into a running
// server.
//
//   leafpress [OPTION]... [PATH]   serve PATH (a folder) or the folder of
//                                  PATH (a file, whose page the browser
//                                  opens); without PATH, ask for a file
//                                  (the browser opens "/"); a cancel ends
//                                  quietly
// The options are read by server/command_line.hpp.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/program/command_line.hpp"

namespace leafpress {

// The program: `args` are its arguments, the program's own name first.
// Gives the exit code: 0 after a cancel, --help, --version or a stop request
// (Ctrl-C, SIGTERM); 1 when PATH does not exist, a port is invalid or none
// can be had; 2 for a command line it does not understand. Only exit code 0
// after a stop request follows serving: every fault ends before it.
int wmain(const std::vector<std::wstring>& args);

// Serves the folder of the chosen path `str`: writes the folder to the
// standard error stream, takes a port, writes the address to standard
// output, opens it in the browser and answers requests until a stop request.
// False (after a message) when no port could be had.
bool test(const std::wstring& str);
// The same, as `options` ask: on their port only (none else when it is
// taken), and without the browser when they say so.
bool test(const std::wstring& str, const ServeOptions& options);
// The same; with `open_file`, a chosen file's own page is the address
// printed and opened (Startup_PageOf), else the served folder's.
bool test(const std::wstring& str, const ServeOptions& options, bool open_file);

// The page of a chosen file: its name, as Startup_ServedFolder leaves it
// after the folder; empty for a folder (the folder's own address).
//   L"/site/about us.htm" => L"about us.htm"    L"/site" (a folder) => L""
std::wstring Startup_PageOf(const std::wstring& chosen);

// The address printed and opened: the listening address, then the page
// (empty: none) encoded as the index page links it (HtmOut::link_of), and a
// blank as %20 too: outside a page, terminals and other programs end an
// address at its first blank.
//   50123, L""             => L"http://127.0.0.1:50123/"
//   50123, L"a b#1.htm"    => L"http://127.0.0.1:50123/a%20b%231.htm"
//   50123, L"caf\u00e9.htm" => L"http://127.0.0.1:50123/caf\u00e9.htm"
std::wstring Startup_Address(uint16_t port, const std::wstring& page);

// The folder served for a chosen path: the path itself when it is a folder,
// else its folder part. A path whose status cannot be read counts as a file.
//   L"/site/index.htm" => L"/site"      L"/site" (a folder) => L"/site"
//   L"/a.htm"          => L""           L"a.htm" (missing)  => L"\\"
std::wstring Startup_ServedFolder(const std::wstring& chosen);

// The ports a server may take: 50000 to 58191.
inline constexpr uint16_t kFirstPort = 50000;
inline constexpr uint16_t kLastPort = 58191;

// The first port to try: 50000 plus the low 13 bits of the tick count.
//   0 => 50000    0x1FFF => 58191    0x2000 => 50000    0x12345 => 50837
uint16_t Startup_PortOfTick(uint32_t tick);

// Offers `take` the ports from `first` upwards, after 58191 going on at
// 50000, each port once; gives the first port it takes, 0 when it takes none.
//   first 58190, only 50000 free => tries 58190, 58191, 50000 => 50000
uint16_t Startup_TakePort(uint16_t first, const std::function<bool(uint16_t)>& take);

}  // namespace leafpress
