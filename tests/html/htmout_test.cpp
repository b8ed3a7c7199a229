#include "html/htmout.hpp"

#include <gtest/gtest.h>

#include <string>

namespace leafpress {
namespace {

// ---- element helpers --------------------------------------------------------------

TEST(HtmOut, TextForms) {
  Xml_E page = HtmOut::html();
  page.AddChild(HtmOut::br());
  struct Case {
    const char* what;
    Xml_E element;
    std::wstring text;
  };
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
  ASSERT_EQ(viewport.GetAttributeCount(), 2);
  EXPECT_EQ(viewport.GetAttribute(0).GetName(), L"name");
  EXPECT_EQ(viewport.GetAttribute(1).GetName(), L"content");

  const Xml_E html = HtmOut::html();
  EXPECT_EQ(html.GetName(), L"html");
  EXPECT_EQ(html.GetAttribute(L"lang"), L"ja");
  EXPECT_EQ(html.GetText(), L"");
}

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

TEST(HtmOut, EmptyLinkTextBecomesOneBlank) {
  const Xml_E link = HtmOut::a(L"x.htm", L"");
  EXPECT_EQ(link.GetAttribute(L"href"), L"x.htm");
  EXPECT_EQ(link.GetText(), L" ");
}

}  // namespace
}  // namespace leafpress
