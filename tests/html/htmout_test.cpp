/*
 * Builds each HtmOut element and compares its ToText form with an exact string, in which tabs
 * separate the attributes and surround the children. Parse_time results are compared through
 * fixtures::Fields, which puts every struct tm field into one line of text, so a single check
 * covers the whole struct. TS_to_Time_string is checked as parse-then-format. The generator
 * comment is built from fixed stamps and a fixed time, so its text can be compared exactly. For
 * module_stamps, only the lengths are checked and whether the stamps format.
 */
#include "html/htmout.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "fs/path_text.hpp"
#include "support/tm_fields.hpp"

namespace leafpress {
namespace {

// ---- element helpers --------------------------------------------------------------

TEST(HtmOut, TextForms) {
  // One child makes html render as an open and close pair. Without children it self-closes as
  // "<html\tlang=\"ja\"\t/>", as the "html" row shows.
  Xml_E page = HtmOut::html();
  page.AddChild(HtmOut::br());
  struct Case {
    const char* what;
    Xml_E element;
    std::wstring text;
  };
  // The "nothing escaped" row shows that a() writes href and text exactly as given. Escaping
  // happens only in href_of and text_of, so callers must escape names before passing them.
  const Case cases[] = {
      {"charset_UTF_8", HtmOut::charset_UTF_8(), L"<meta\tcharset=\"UTF-8\"\t/>"},
      {"meta_viewport", HtmOut::meta_viewport(),
       L"<meta\tname=\"viewport\"\tcontent=\"width=device-width,initial-scale=1.0\"\t/>"},
      {"title", HtmOut::title(L"T"), L"<title\t>T</title>"},
      {"br", HtmOut::br(), L"<br\t/>"},
      {"hr", HtmOut::hr(), L"<hr\t/>"},
      {"a", HtmOut::a(L"R", L"T"), L"<a\thref=\"R\"\t>T</a>"},
      {"a_parent", HtmOut::a_parent(), L"<a\thref=\"..\"\t>../</a>"},
      {"html", HtmOut::html(), L"<html\tlang=\"ja\"\t/>"},
      {"html with children", page, L"<html\tlang=\"ja\"\t>\t\t<br\t/>\t</html>"},
      {"a with empty text", HtmOut::a(L"x.htm", L""), L"<a\thref=\"x.htm\"\t> </a>"},
      {"a with empty href", HtmOut::a(L"", L"t"), L"<a\thref=\"\"\t>t</a>"},
      {"a of one name", HtmOut::a(L"sub/"), L"<a\thref=\"sub/\"\t>sub/</a>"},
      {"a of empty name", HtmOut::a(L""), L"<a\thref=\"\"\t> </a>"},
      {"nothing escaped", HtmOut::a(L"a&b \"c\".htm", L"<b>"), L"<a\thref=\"a&b \"c\".htm\"\t><b></a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.element.ToText(), c.text);
  }
}

TEST(HtmOut, ElementsHaveTheirNamesAndAttributesInOrder) {
  const Xml_E viewport = HtmOut::meta_viewport();
  EXPECT_EQ(viewport.GetName(), L"meta");
  // GetAttribute(0) and GetAttribute(1) read the attributes by position, so name must be added
  // before content for these checks to hold.
  ASSERT_EQ(viewport.GetAttributeCount(), 2);
  EXPECT_EQ(viewport.GetAttribute(0).GetName(), L"name");
  EXPECT_EQ(viewport.GetAttribute(1).GetName(), L"content");

  const Xml_E html = HtmOut::html();
  EXPECT_EQ(html.GetName(), L"html");
  EXPECT_EQ(html.GetAttribute(L"lang"), L"ja");
  EXPECT_EQ(html.GetText(), L"");
}

// An empty title gives an unnamed empty element, and AddChild drops it. A page built with an empty
// title therefore has no <title> at all.
TEST(HtmOut, TitleOfEmptyTextIsEmptyAndUnnamed) {
  const Xml_E empty = HtmOut::title(L"");
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetName(), L"");

  Xml_E head(L"head");
  head.AddChild(empty);
  EXPECT_EQ(head.GetChildCount(), 0);

  const Xml_E docs = HtmOut::title(L"docs");
  EXPECT_EQ(docs.GetName(), L"title");
  EXPECT_EQ(docs.GetText(), L"docs");
  EXPECT_EQ(docs.GetAttributeCount(), 0);
}

TEST(HtmOut, ParentLinkHrefAndText) {
  const Xml_E parent = HtmOut::a_parent();
  EXPECT_EQ(parent.GetAttribute(L"href"), L"..");
  EXPECT_EQ(parent.GetText(), L"../");
}

// Empty link text becomes one blank, so the anchor still renders as "> </a>" instead of having no
// content.
TEST(HtmOut, EmptyLinkTextBecomesOneBlank) {
  const Xml_E link = HtmOut::a(L"x.htm", L"");
  EXPECT_EQ(link.GetAttribute(L"href"), L"x.htm");
  EXPECT_EQ(link.GetText(), L" ");
}

// ---- build stamps -----------------------------------------------------------------

constexpr wchar_t kStampLayout[] = L"%a %b %d %H:%M:%S %Y";

using fixtures::Fields;

// The same stamp can parse differently depending on the layout. "12:30" gives 12:30:0 under
// "%H:%M" but all zeros under the stamp layout. "Sat Dec 31 23:59:59" and a stamp with a trailing
// word parse under the stamp layout but give zeros with an empty layout. Fields a stamp does not
// carry stay 0, and yday and isdst are 0 in every row.
TEST(ParseTime, Cases) {
  struct Case {
    std::wstring stamp;
    std::wstring layout;
    std::wstring fields;
  };
  // Worked numbers: 65537 gives day 1, and 70000 gives year 2564, which is 70000 - 65536 = 4464,
  // less 1900. Both -1 and 99999999999 give day 65535, and a year of -99999999999 gives 65535 -
  // 1900 = 63635. "+7" reads as 7, "x7" as 0 and "7abc" as 7. Month names match case exactly, so
  // "jul" gives month 0, and so does a word after a no-break space.
  const Case cases[] = {
      {L"Wed Jul  7 16:51:38 2021", kStampLayout, L"wday 3, mon 6, mday 7, 16:51:38, year 121, yday 0, isdst 0"},
      {L"Dec  7 2022", kStampLayout, L"wday 0, mon 11, mday 7, 0:0:0, year 122, yday 0, isdst 0"},
      {L"14:32:36", kStampLayout, L"wday 0, mon 0, mday 0, 14:32:36, year 0, yday 0, isdst 0"},
      {L"14:32:36", L"", L"wday 0, mon 0, mday 0, 14:32:36, year 0, yday 0, isdst 0"},
      {L"12:30", kStampLayout, L"wday 0, mon 0, mday 0, 0:0:0, year 0, yday 0, isdst 0"},
      {L"12:30", L"%H:%M", L"wday 0, mon 0, mday 0, 12:30:0, year 0, yday 0, isdst 0"},
      {L"12::30", L"", L"wday 0, mon 0, mday 0, 12:0:30, year 0, yday 0, isdst 0"},
      {L"jul 7 2021", kStampLayout, L"wday 0, mon 0, mday 7, 0:0:0, year 121, yday 0, isdst 0"},
      {L"Jan 1 70000", kStampLayout, L"wday 0, mon 0, mday 1, 0:0:0, year 2564, yday 0, isdst 0"},
      {L"Sat Dec 31 23:59:59", kStampLayout, L"wday 6, mon 11, mday 31, 23:59:59, year 0, yday 0, isdst 0"},
      {L"Sat Dec 31 23:59:59", L"", L"wday 0, mon 0, mday 0, 0:0:0, year 0, yday 0, isdst 0"},
      {L"Mon Feb 29 01:02:03 2024 extra", kStampLayout,
       L"wday 1, mon 1, mday 29, 1:2:3, year 124, yday 0, isdst 0"},
      {L"Mon Feb 29 01:02:03 2024 extra", L"", L"wday 0, mon 0, mday 0, 0:0:0, year 0, yday 0, isdst 0"},
      {L"Fri Mar 1 7:8:9 1999", L"anything", L"wday 5, mon 2, mday 1, 7:8:9, year 99, yday 0, isdst 0"},
      {L"", kStampLayout, L"wday 0, mon 0, mday 0, 0:0:0, year 0, yday 0, isdst 0"},
      {L" \t\r\n", L"", L"wday 0, mon 0, mday 0, 0:0:0, year 0, yday 0, isdst 0"},
      {L"Dec 7", L"%b %d %Y", L"wday 0, mon 11, mday 7, 0:0:0, year 0, yday 0, isdst 0"},
      {L"Dec x7 2022", L"", L"wday 0, mon 11, mday 0, 0:0:0, year 122, yday 0, isdst 0"},
      {L"Dec 7abc 0", L"", L"wday 0, mon 11, mday 7, 0:0:0, year -1900, yday 0, isdst 0"},
      {L"Dec 65537 2022", L"", L"wday 0, mon 11, mday 1, 0:0:0, year 122, yday 0, isdst 0"},
      {L"Dec +7 2022", L"", L"wday 0, mon 11, mday 7, 0:0:0, year 122, yday 0, isdst 0"},
      {L"Dec -1 2022", L"", L"wday 0, mon 11, mday 65535, 0:0:0, year 122, yday 0, isdst 0"},
      {L"Dec 99999999999 2022", L"", L"wday 0, mon 11, mday 65535, 0:0:0, year 122, yday 0, isdst 0"},
      {L"Dec 7 -99999999999", L"", L"wday 0, mon 11, mday 7, 0:0:0, year 63635, yday 0, isdst 0"},
      {L"\u00a0Dec 7 2022", L"", L"wday 0, mon 0, mday 7, 0:0:0, year 122, yday 0, isdst 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stamp) + " / " + testing::PrintToString(c.layout));
    EXPECT_EQ(Fields(Parse_time(c.stamp.c_str(), c.layout.c_str())), c.fields);
  }
}

// Null pointers for both stamp and layout give all-zero fields, as empty text would.
TEST(ParseTime, NullPointersReadAsEmpty) {
  EXPECT_EQ(Fields(Parse_time(nullptr, nullptr)),
            L"wday 0, mon 0, mday 0, 0:0:0, year 0, yday 0, isdst 0");
}

// An empty format yields empty text. A date-only stamp formats its time as 00:00:00, because
// Parse_time leaves those fields at 0.
TEST(TsToTimeString, Cases) {
  struct Case {
    const wchar_t* stamp;
    const wchar_t* format;
    const wchar_t* layout;
    std::wstring text;
  };
  const Case cases[] = {
      {L"Wed Jul  7 16:51:38 2021", L"%Y/%m/%d %H:%M:%S", kStampLayout, L"2021/07/07 16:51:38"},
      {L"Dec  7 2022", L"%Y/%m/%d", kStampLayout, L"2022/12/07"},
      {L"Jan  1 2000", L"%Y/%m/%d %H:%M:%S", kStampLayout, L"2000/01/01 00:00:00"},
      {L"14:32:36", L"%H:%M:%S", kStampLayout, L"14:32:36"},
      {L"Dec  7 2022", L"", kStampLayout, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.stamp)));
    EXPECT_EQ(TS_to_Time_string(c.stamp, c.format, c.layout), c.text);
  }
}

// ---- the generator comment ------------------------------------------------------------

TEST(HtmOutComment, WrapsAnyTextAsComment) {
  struct Case {
    std::wstring cmmnt;
    std::wstring text;
  };
  // Each "--" becomes "-\t", so "-->" inside the text turns into "-\t>" and cannot end the comment
  // early. Line breaks pass through unchanged, and empty text gives "<!--\t\t-->".
  const Case cases[] = {
      {L"note", L"<!--\tnote\t-->"},
      {L"a--b", L"<!--\ta-\tb\t-->"},
      {L"", L"<!--\t\t-->"},
      {L"-->", L"<!--\t-\t>\t-->"},
      {L"x\r\ny", L"<!--\tx\r\ny\t-->"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.cmmnt));
    const Xml_E e = HtmOut::comment(c.cmmnt);
    EXPECT_TRUE(e.IsComment());
    EXPECT_EQ(e.ToText(), c.text);
  }
}

// The fields are, in order: source time, source file path, build date and build time, each in the
// layout module_stamps produces.
const HtmOut::BuildStamps kExampleStamps = {L"Wed Jul  7 16:51:38 2021", L"D:\\src\\lib\\htmout.cpp",
                                            L"Dec  7 2022", L"14:32:36"};

// The first line shows the source time formatted with seconds and only the file name of the source
// path. The next line joins the build date and time with the program path, then comes the given
// time, then a fixed last line. The text starts with CRLF, and every line ends in CRLF. comment()
// only adds "<!--\t" before and "\t-->" after.
TEST(HtmOutComment, GeneratorTextOfTheExampleBuild) {
  const std::wstring text =
      HtmOut::generator_text(kExampleStamps, L"D:\\apps\\server.exe", L"2024/05/06 07:08:09");
  EXPECT_EQ(text,
            L"\r\n"
            L"Leafpress Kit\t1.02\t2021/07/07 16:51:38\thtmout.cpp\r\n"
            L"EXE          \t    \t2022/12/07 14:32:36\tD:\\apps\\server.exe\r\n"
            L"Time         \t    \t2024/05/06 07:08:09\r\n"
            L"leafpress.invalid \t    \tinfo@leafpress.invalid\r\n");
  EXPECT_EQ(HtmOut::comment(text).ToText(),
            L"<!--\t\r\n"
            L"Leafpress Kit\t1.02\t2021/07/07 16:51:38\thtmout.cpp\r\n"
            L"EXE          \t    \t2022/12/07 14:32:36\tD:\\apps\\server.exe\r\n"
            L"Time         \t    \t2024/05/06 07:08:09\r\n"
            L"leafpress.invalid \t    \tinfo@leafpress.invalid\r\n"
            L"\t-->");
}

// The "--" inside the program path is broken to "-\t" by comment(), the same as in any other text.
TEST(HtmOutComment, DoubleDashInProgramPathIsBroken) {
  const std::wstring text =
      HtmOut::generator_text(kExampleStamps, L"D:\\a--b\\x.exe", L"2024/05/06 07:08:09");
  EXPECT_NE(HtmOut::comment(text).ToText().find(L"\tD:\\a-\tb\\x.exe\r\n"), std::wstring::npos);
}

TEST(HtmOutComment, ModuleStampsHaveTheCompilerLayouts) {
  const HtmOut::BuildStamps stamps = HtmOut::module_stamps();
  // The lengths are fixed widths: 24 for the full stamp, 11 for the date and 8 for the time.
  // Formatted, they give 19 characters for "YYYY/MM/DD HH:MM:SS" and 10 for "YYYY/MM/DD".
  EXPECT_EQ(stamps.source_time.size(), 24u);  // "Wed Jul  7 16:51:38 2021"
  EXPECT_EQ(stamps.build_date.size(), 11u);   // "Dec  7 2022"
  EXPECT_EQ(stamps.build_time.size(), 8u);    // "14:32:36"
  // source_file may hold a full path, so only its last name is compared.
  EXPECT_EQ(Path_GetName(stamps.source_file), L"htmout.cpp");
  // Both stamps parse completely, so they format.
  EXPECT_EQ(TS_to_Time_string(stamps.source_time.c_str(), L"%Y/%m/%d %H:%M:%S", kStampLayout).size(), 19u);
  EXPECT_EQ(TS_to_Time_string(stamps.build_date.c_str(), L"%Y/%m/%d", kStampLayout).size(), 10u);
}

}  // namespace
}  // namespace leafpress
