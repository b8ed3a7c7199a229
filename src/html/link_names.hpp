#pragma once
// Names in links: how a listed name is written into the index page's links
// and into an address, each character the browser would read otherwise
// percent-encoded or written as a character reference.

#include <string>

namespace leafpress {
namespace HtmOut {

// A listed name as a relative href: the characters that would end or bend
// the path ("%", "#", "?", and ":", which would turn "javascript:x.htm" into
// a scheme), those a browser would drop (control characters, a blank at
// either end), and each escaped byte (U+DC80..U+DCFF, a byte of a
// name that is no UTF-8) are percent-encoded; then & < > " are written as
// character references so the name cannot leave its attribute. Other names
// stay as they are.
//   "index.htm"   => "index.htm"
//   "my docs"     => "my docs"
//   "a%b#c?d.htm" => "a%25b%23c%3Fd.htm"
//   "javascript:alert(1).htm" => "javascript%3Aalert(1).htm"
//   "a&b\"<c>"    => "a&amp;b&quot;&lt;c&gt;"
//   L"\xDCE9.htm" => "%E9.htm"
//   " a b.htm "   => "%20a b.htm%20"      "tab\t.htm" => "tab%09.htm"
std::wstring href_of(const std::wstring& name);

// The same link before HTML escaping: what the browser follows, for an
// address made outside a page.
//   "a%b#c?d.htm" => "a%25b%23c%3Fd.htm"    "a&b.htm" => "a&b.htm"
//   "my docs.htm" => "my docs.htm"          L"\xDCE9.htm" => "%E9.htm"
std::wstring link_of(const std::wstring& name);

// A listed name as it stands in an address path, with no HTML around it:
// what href_of percent-encodes, and also every blank and the characters an
// address never holds as they are (" < > ` { }); no character references.
// A path of such names joined by "/" is the address a link of the index
// page leads to, as the browser sends it.
//   "a b.htm"   => "a%20b.htm"      "a%b#c.htm" => "a%25b%23c.htm"
//   "a&b.htm"   => "a&b.htm"        "x<y>.htm"  => "x%3Cy%3E.htm"
//   L"\xDCE9.htm" => "%E9.htm"      L"caf\xE9.htm" => L"caf\xE9.htm"
std::wstring address_of(const std::wstring& name);

// A listed name as link text: & < > " written as character references.
//   "a<b>&\"c\"" => "a&lt;b&gt;&amp;&quot;c&quot;"
std::wstring text_of(const std::wstring& name);

}  // namespace HtmOut
}  // namespace leafpress
