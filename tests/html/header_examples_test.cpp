// Runs the "input => output" examples that the headers of the html layer
// state, each as the header writes it, so an example that stops holding
// fails here. The index page's titles come from folders of a scratch
// folder laid out as the examples name them.

#include <gtest/gtest.h>

#include <ctime>
#include <initializer_list>
#include <string>

#include "html/htmout.hpp"
#include "html/xml_e.hpp"
#include "platform/scratch_folder.hpp"
#include "support/tm_fields.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

struct TextRow {
  std::wstring in;
  std::wstring out;
};

// An element holding the given children.
Xml_E Holding(const wchar_t* name, std::initializer_list<const wchar_t*> children) {
  Xml_E element(name);
  for (const wchar_t* child : children) element.AddChild(Xml_E(child));
  return element;
}

TEST(HtmlHeaderExamples, HtmOutElements) {
  // <html lang="ja">                    => <html\tlang="ja"\t>\t\t...\t</html>
  Xml_E page = HtmOut::html();
  page.AddChild(HtmOut::br());
  EXPECT_EQ(page.ToText(), L"<html\tlang=\"ja\"\t>\t\t<br\t/>\t</html>");
  struct Row { const char* what; Xml_E element; std::wstring text; };
  const Row rows[] = {
      // <meta charset="UTF-8">              => <meta\tcharset="UTF-8"\t/>
      {"charset", HtmOut::charset_UTF_8(), L"<meta\tcharset=\"UTF-8\"\t/>"},
      // name before content                 => <meta\tname="viewport"\tcontent="width=device-width,initial-scale=1.0"\t/>
      {"viewport", HtmOut::meta_viewport(),
       L"<meta\tname=\"viewport\"\tcontent=\"width=device-width,initial-scale=1.0\"\t/>"},
      // <title> with the text name          => <title\t>docs</title>
      {"title", HtmOut::title(L"docs"), L"<title\t>docs</title>"},
      // br() => <br\t/>
      {"br", HtmOut::br(), L"<br\t/>"},
      // hr() => <hr\t/>
      {"hr", HtmOut::hr(), L"<hr\t/>"},
      // ("x.htm", "")  => <a\thref="x.htm"\t> </a>
      {"a without text", HtmOut::a(L"x.htm", L""), L"<a\thref=\"x.htm\"\t> </a>"},
      // ("", "t")      => <a\thref=""\t>t</a>
      {"a without href", HtmOut::a(L"", L"t"), L"<a\thref=\"\"\t>t</a>"},
      // a(name, name).   "sub/" => <a\thref="sub/"\t>sub/</a>
      {"a of a name", HtmOut::a(L"sub/"), L"<a\thref=\"sub/\"\t>sub/</a>"},
      // a("..", "../")                      => <a\thref=".."\t>../</a>
      {"a_parent", HtmOut::a_parent(), L"<a\thref=\"..\"\t>../</a>"},
      // "--" broken by a tab).   "a--b" => <!--\ta-\tb\t-->
      {"comment", HtmOut::comment(L"a--b"), L"<!--\ta-\tb\t-->"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.element.ToText(), row.text);
  }
}

TEST(HtmlHeaderExamples, NamesInLinks) {
  const TextRow hrefs[] = {
      // "index.htm"   => "index.htm"
      {L"index.htm", L"index.htm"},
      // "my docs"     => "my docs"
      {L"my docs", L"my docs"},
      // "a%b#c?d.htm" => "a%25b%23c%3Fd.htm"
      {L"a%b#c?d.htm", L"a%25b%23c%3Fd.htm"},
      // "javascript:alert(1).htm" => "javascript%3Aalert(1).htm"
      {L"javascript:alert(1).htm", L"javascript%3Aalert(1).htm"},
      // "a&b\"<c>"    => "a&amp;b&quot;&lt;c&gt;"
      {L"a&b\"<c>", L"a&amp;b&quot;&lt;c&gt;"},
      // L"\xDCE9.htm" => "%E9.htm"
      {L"\xDCE9.htm", L"%E9.htm"},
      // " a b.htm "   => "%20a b.htm%20"      "tab\t.htm" => "tab%09.htm"
      {L" a b.htm ", L"%20a b.htm%20"},
      {L"tab\t.htm", L"tab%09.htm"},
  };
  for (const auto& row : hrefs) {
    SCOPED_TRACE(utf8::Encode(row.out));
    EXPECT_EQ(HtmOut::href_of(row.in), row.out);
  }
  // "a%b#c?d.htm" => "a%25b%23c%3Fd.htm"    "a&b.htm" => "a&b.htm"
  // "my docs.htm" => "my docs.htm"          L"\xDCE9.htm" => "%E9.htm"
  const TextRow links[] = {
      {L"a%b#c?d.htm", L"a%25b%23c%3Fd.htm"},
      {L"a&b.htm", L"a&b.htm"},
      {L"my docs.htm", L"my docs.htm"},
      {L"\xDCE9.htm", L"%E9.htm"},
  };
  for (const auto& row : links) {
    SCOPED_TRACE(utf8::Encode(row.out));
    EXPECT_EQ(HtmOut::link_of(row.in), row.out);
  }
  // "a<b>&\"c\"" => "a&lt;b&gt;&amp;&quot;c&quot;"
  EXPECT_EQ(HtmOut::text_of(L"a<b>&\"c\""), L"a&lt;b&gt;&amp;&quot;c&quot;");
  const TextRow addresses[] = {
      // "a b.htm"   => "a%20b.htm"      "a%b#c.htm" => "a%25b%23c.htm"
      {L"a b.htm", L"a%20b.htm"},
      {L"a%b#c.htm", L"a%25b%23c.htm"},
      // "a&b.htm"   => "a&b.htm"        "x<y>.htm"  => "x%3Cy%3E.htm"
      {L"a&b.htm", L"a&b.htm"},
      {L"x<y>.htm", L"x%3Cy%3E.htm"},
      // L"\xDCE9.htm" => "%E9.htm"      L"caf\xE9.htm" => L"caf\xE9.htm"
      {L"\xDCE9.htm", L"%E9.htm"},
      {L"caf\xE9.htm", L"caf\xE9.htm"},
  };
  for (const auto& row : addresses) {
    SCOPED_TRACE(utf8::Encode(row.out));
    EXPECT_EQ(HtmOut::address_of(row.in), row.out);
  }
}

using fixtures::Fields;

TEST(HtmlHeaderExamples, BuildStamps) {
  const wchar_t* const stamp_layout = L"%a %b %d %H:%M:%S %Y";
  struct Row { std::wstring text, layout, fields; };
  const Row rows[] = {
      // one word of three ":" pieces  clock       "14:32:36"                 => 14:32:36, date fields 0
      {L"14:32:36", L"", L"wday 0, mon 0, mday 0, 14:32:36, year 0, yday 0, isdst 0"},
      // three words                   date        "Dec  7 2022"              => month 11, day 7, year 122
      {L"Dec  7 2022", L"", L"wday 0, mon 11, mday 7, 0:0:0, year 122, yday 0, isdst 0"},
      // time stamp  "Wed Jul  7 16:51:38 2021" => all but day of year, isdst
      {L"Wed Jul  7 16:51:38 2021", L"", L"wday 3, mon 6, mday 7, 16:51:38, year 121, yday 0, isdst 0"},
      // other single words            clock       "12:30" => 12:30:00, but with the time-stamp layout
      {L"12:30", L"", L"wday 0, mon 0, mday 0, 12:30:0, year 0, yday 0, isdst 0"},
      {L"12:30", stamp_layout, L"wday 0, mon 0, mday 0, 0:0:0, year 0, yday 0, isdst 0"},
      // the year is then less 1900 ("70000" => 4464 - 1900). Names must match
      {L"Jan 1 70000", L"", L"wday 0, mon 0, mday 1, 0:0:0, year 2564, yday 0, isdst 0"},
      {L"jul 7 2021", L"", L"wday 0, mon 0, mday 7, 0:0:0, year 121, yday 0, isdst 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.text + L" / " + row.layout));
    EXPECT_EQ(Fields(Parse_time(row.text.c_str(), row.layout.c_str())), row.fields);
  }
  // ("Dec  7 2022", "%Y/%m/%d", "%a %b %d %H:%M:%S %Y") => "2022/12/07"
  EXPECT_EQ(TS_to_Time_string(L"Dec  7 2022", L"%Y/%m/%d", stamp_layout), L"2022/12/07");
}

TEST(HtmlHeaderExamples, IndexPageTitles) {
  scratch::ScratchFolder scratch;
  scratch.MakeFolder("site/docs");
  scratch.Write("site/x.htm", "<p>x</p>");
  struct Row { std::string path; std::wstring title; };
  const Row rows[] = {
      // L"/site/"          => no title       L"/site/docs"     => "docs"
      {"site/", L""}, {"site/docs", L"docs"},
      // L"/site/gone.htm"  => "gone"         L"/site/x.htm?x=1" => no title
      {"site/gone.htm", L"gone"}, {"site/x.htm?x=1", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const std::wstring page = HT_Make_index_content(scratch.Text(row.path));
    if (row.title.empty()) {
      EXPECT_EQ(page.find(L"<title"), std::wstring::npos);
    } else {
      EXPECT_NE(page.find(L"<title\t>" + row.title + L"</title>"), std::wstring::npos);
    }
  }
}

TEST(HtmlHeaderExamples, XmlE) {
  const TextRow comments[] = {
      // a--b     => "\ta-\tb\t"
      {L"a--b", L"\ta-\tb\t"},
      // a---b    => "\ta-\t-b\t"
      {L"a---b", L"\ta-\t-b\t"},
      // ----     => "\t-\t-\t\t"
      {L"----", L"\t-\t-\t\t"},
      // (empty)  => "\t\t"
      {L"", L"\t\t"},
  };
  for (const auto& row : comments) {
    SCOPED_TRACE(utf8::Encode(row.in));
    Xml_E comment(L"");
    comment.SetComment(row.in);
    EXPECT_EQ(comment.GetText(), row.out);
  }

  Xml_E attributed(L"e");
  // a="1" a="2", "a" => "1";   "A" => (empty)
  attributed.AddAttribute(L"a", L"1");
  attributed.AddAttribute(L"a", L"2");
  EXPECT_EQ(attributed.GetAttribute(L"a"), L"1");
  EXPECT_EQ(attributed.GetAttribute(L"A"), L"");

  Xml_E parent(L"parent");
  // fragment{p, q, r} => p, q, r appended in order
  parent.AddChild(Holding(L"", {L"p", L"q", L"r"}));
  ASSERT_EQ(parent.GetChildCount(), 3);
  EXPECT_EQ(parent.GetChild(0).GetName(), L"p");
  EXPECT_EQ(parent.GetChild(2).GetName(), L"r");
  // text element without children => nothing appended
  Xml_E text(L"");
  text.SetText(L"t");
  parent.AddChild(text);
  EXPECT_EQ(parent.GetChildCount(), 3);

  // searching "" => this element when it is unnamed, else an unnamed empty element
  const Xml_E unnamed = Holding(L"", {L"p"});
  EXPECT_EQ(unnamed.GetElement(L"").GetChildCount(), 1) << "the element itself";
  const Xml_E found = Xml_E(L"named").GetElement(L"");
  EXPECT_TRUE(found.IsEmpty());

  Xml_E link(L"a");
  link.AddAttribute(L"href", L"sub/");
  link.SetText(L"sub");
  Xml_E comment(L"---");
  comment.SetText(L"body");
  comment.AddChild(Xml_E(L"x"));
  struct Row { const char* what; Xml_E element; std::wstring text; };
  const Row rows[] = {
      // br                          => <br\t/>
      {"br", Xml_E(L"br"), L"<br\t/>"},
      // a href="sub/" text "sub"    => <a\thref="sub/"\t>sub</a>
      {"a", link, L"<a\thref=\"sub/\"\t>sub</a>"},
      // comment with one child x    => <!--body-->\r\n<!--<x\t/>-->
      {"comment", comment, L"<!--body-->\r\n<!--<x\t/>-->"},
      // fragment{p, q}              => <p\t/>\t<q\t/>
      {"fragment", Holding(L"", {L"p", L"q"}), L"<p\t/>\t<q\t/>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.element.ToText(), row.text);
  }

  // body                 => "<body\t>\t\t"  ...  "\t</body>"
  EXPECT_EQ(Xml_E(L"body").OpeningText(), L"<body\t>\t\t");
  EXPECT_EQ(Xml_E(L"body").ClosingText(), L"\t</body>");
  Xml_E anchor(L"a");
  anchor.AddAttribute(L"href", L"x");
  anchor.SetText(L"t");
  // a href="x", text "t" => "<a\thref=\"x\"\t>t\t\t"  ...  "\t</a>"
  EXPECT_EQ(anchor.OpeningText(), L"<a\thref=\"x\"\t>t\t\t");
  EXPECT_EQ(anchor.ClosingText(), L"\t</a>");
}

}  // namespace
}  // namespace leafpress
