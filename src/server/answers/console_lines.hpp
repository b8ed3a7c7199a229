#pragma once
// The two console lines of a request: the raw target, then the served folder
// and the path the target names. Whatever a client sends or a folder is
// called, each line stays one line and no escape sequence reaches the
// terminal: control characters are shown as their escapes, in the folder's
// name as in targets (Target_ConsoleBytes).

#include <string>
#include <string_view>

namespace leafpress {

struct Site;

// The served folder as the console shows it: its bytes (escaped bytes
// restored), control characters as escapes, separators as they stand.
//   L"/srv/site"       => "/srv/site"
//   L"/srv/a\nb"       => "/srv/a%0Ab"
//   L"/srv/\x1B[2Jx"   => "/srv/%1B[2Jx"
//   L""                => ""
std::string Console_FolderBytes(const std::wstring& folder);

// The path part of a target in origin form or in absolute form ("http://"
// in any case, then the authority); empty when the absolute form has none.
//   "/a%20b?x=1"              => "/a%20b"
//   "http://127.0.0.1:8/d/?x" => "/d/"
//   "HTTP://127.0.0.1:8"      => ""
//   "http://127.0.0.1:8?x"    => ""
std::string_view Console_TargetPathPart(std::string_view raw_target);

// The two lines: the raw target up to its first NUL; then the console
// folder and the percent-decoded path part, "/" shown as "\" and controls
// as escapes. An empty path is the path "/" (as the request is answered).
//   "/docs/a%20b.htm", folder "/srv" => "/docs/a%20b.htm\n/srv\\docs\\a b.htm\n"
//   "http://127.0.0.1:8", "/srv", "" => "http://127.0.0.1:8\n/srv\\\n"
std::string Console_Lines(std::string_view console_folder, std::string_view raw_target,
                          std::string_view decoded_bytes);

// Writes the two lines of a request refused before it was handled (a head
// the parser or the session refused), when its target could be read; an
// empty target writes nothing.
void Console_WriteRefused(const Site& site, std::string_view raw_target);

}  // namespace leafpress
