#pragma once
// The page module: ready-made HTML elements, the generator comment and the
// folder index page.
//
// Every HtmOut function gives a fresh element (html/xml_e.hpp) without
// children, ready for AddChild. Values and texts are stored as passed;
// nothing is escaped here.

#include <string>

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
Xml_E br();  // => <br\t/>
Xml_E hr();  // => <hr\t/>
// A link with href ref and the text; an empty text becomes one blank so the
// link is never written as an empty element.
//   ("x.htm", "")  => <a\thref="x.htm"\t> </a>
//   ("", "t")      => <a\thref=""\t>t</a>
Xml_E a(const std::wstring& ref, const std::wstring& text);
// a(name, name).   "sub/" => <a\thref="sub/"\t>sub/</a>
Xml_E a(const std::wstring& name);
// a("..", "../")                      => <a\thref=".."\t>../</a>
Xml_E a_parent();

}  // namespace HtmOut
}  // namespace leafpress
