#pragma once
// The page module: ready-made HTML elements, the generator comment and the
// folder index page.
//
// Every element helper gives a fresh element (html/xml_e.hpp) without
// children, ready for AddChild, with values and texts stored as passed. Only
// the index page escapes: the listed names go through href_of and text_of.

#include <cstdint>
#include <ctime>
#include <string>

#include "fs/enumerate.hpp"
#include "html/link_names.hpp"
#include "html/xml_e.hpp"

namespace leafpress {
namespace HtmOut {

// <html lang="ja">                    => <html\tlang="ja"\t>\t\t...\t</html>
Xml_E html();
// <meta charset="UTF-8">              => <meta\tcharset="UTF-8"\t/>
Xml_E charset_UTF_8();
// name before content                 => <meta\tname="viewport"\tcontent="width=device-width,initial-scale=1.0"\t/>
Xml_E meta_viewport();
// <title> with the text name          => <title\t>docs</title>
// An empty name gives an empty unnamed element, which AddChild drops, so a
// page with an empty title has no title element.
Xml_E title(const std::wstring& name);
// br() => <br\t/>
Xml_E br();
// hr() => <hr\t/>
Xml_E hr();
// A link with href ref and the text; an empty text becomes one blank so the
// link is never written as an empty element.
//   ("x.htm", "")  => <a\thref="x.htm"\t> </a>
//   ("", "t")      => <a\thref=""\t>t</a>
Xml_E a(const std::wstring& ref, const std::wstring& text);
// a(name, name).   "sub/" => <a\thref="sub/"\t>sub/</a>
Xml_E a(const std::wstring& name);
// a("..", "../")                      => <a\thref=".."\t>../</a>
Xml_E a_parent();

// Names in links (href_of, link_of, address_of, text_of): html/link_names.hpp.

// ---- the generator comment ---------------------------------------------------

// A comment element holding cmmnt (Xml_E::SetComment: tab, text, tab, every
// "--" broken by a tab).   "a--b" => <!--\ta-\tb\t-->
Xml_E comment(const std::wstring& cmmnt);

// The generator comment, made anew on every call: this module's name,
// version and build stamps, the running program's file, the local time of
// the call and the contact line. Two calls in the same second give the same.
Xml_E comment();

// The compiler's stamps, in the layouts it gives them.
struct BuildStamps {
  std::wstring source_time;  // "Wed Jul  7 16:51:38 2021": this source file's time stamp
  std::wstring source_file;  // this source file's path; only its name is shown
  std::wstring build_date;   // "Dec  7 2022"
  std::wstring build_time;   // "14:32:36"
};

// The stamps of this page module.
BuildStamps module_stamps();

// The generator text, five lines each ending in "\r\n" after a leading "\r\n":
//   "\r\n"
//   "Leafpress Kit\t1.02\t" source time "\t" source file name "\r\n"
//   "EXE          \t    \t" build date " " build time "\t" program "\r\n"
//   "Time         \t    \t" time "\r\n"
//   host " \t    \t" mail address "\r\n"
// with the stamps as "%Y/%m/%d %H:%M:%S" and "%Y/%m/%d"; time is taken as given.
std::wstring generator_text(const BuildStamps& stamps, const std::wstring& program,
                            const std::wstring& time);

}  // namespace HtmOut

// ---- build stamps ------------------------------------------------------------

// A time stamp read into a broken-down time; never fails, unread fields stay
// 0 (month January, weekday Sunday). The layout is told by the number of words:
//   one word of three ":" pieces  clock       "14:32:36"                 => 14:32:36, date fields 0
//   three words                   date        "Dec  7 2022"              => month 11, day 7, year 122
//   five words (or p_fmt "%a %b %d %H:%M:%S %Y")
//                                 time stamp  "Wed Jul  7 16:51:38 2021" => all but day of year, isdst
//   other single words            clock       "12:30" => 12:30:00, but with the time-stamp layout
//                                             it is read as a weekday name and nothing is taken
// Numbers are read like wcstoul (leading blanks and a sign allowed, digits up
// to the first other character, none gives 0) as 32 bits and cut to 16 bits;
// the year is then less 1900 ("70000" => 4464 - 1900). Names must match
// exactly: "jul" is no month. Nothing is validated.
std::tm Parse_time(const wchar_t* dtStr, const wchar_t* p_fmt);

// Time_Format(Parse_time(dtStr, p_fmt), fmt); empty when formatting fails.
//   ("Dec  7 2022", "%Y/%m/%d", "%a %b %d %H:%M:%S %Y") => "2022/12/07"
std::wstring TS_to_Time_string(const wchar_t* dtStr, const wchar_t* fmt, const wchar_t* p_fmt);

// ---- the folder index page ------------------------------------------------------

// The index page of the folder a mapped request path names, as one line of
// text (cut only by the line ends of the generator comment):
//   <html lang="ja">
//     <head> charset meta, viewport meta, title (when not empty), generator comment
//     <body> "../" link, hr, a link "name/" per sub-folder, hr, a link per file
//            whose name holds ".htm" (any case), each link followed by br
// Entries come in listing order. A path that is no folder (a missing file, a
// missing folder, a path with a query) lists its folder part. The title is
// Path_GetTitle of the path:
//   L"/site/"          => no title       L"/site/docs"     => "docs"
//   L"/site/gone.htm"  => "gone"         L"/site/x.htm?x=1" => no title
// Names go into links through href_of and text_of.
std::wstring HT_Make_index_content(const std::wstring& fold);
// The same page; the entry the server calls.
std::wstring Make_index(const std::wstring& fold);
// The UTF-8 bytes of that page, utf8::Encode(Make_index(fold)), written as
// bytes while the page is made, without the whole wide text in between.
std::string Make_index_UTF8(const std::wstring& fold);

// That page in the two parts that change for different reasons, as UTF-8:
// the page Make_index_UTF8(fold) makes in the second `time` (seconds since
// 1970, as platform::CurrentTime gives them) is
//   bytes = Make_index_head_UTF8(fold, time);
//   Append_index_body_UTF8(bytes, EnumNames(fold.c_str()));
// The head ("<html ...>" to "</head>") holds the title, which comes from the
// path, and the generator comment, which shows the time; the body (a tab,
// then "<body ...>" to "</html>") holds the links, which come from the
// folder's listing alone.
std::string Make_index_head_UTF8(const std::wstring& fold, int64_t time);
void Append_index_body_UTF8(std::string& bytes, const NameListing& listing);

}  // namespace leafpress
