// Which names are pages, and which resolved paths lie inside the folder.

#include "search/page_walk.hpp"

#include <gtest/gtest.h>

namespace leafpress::search {
namespace {

TEST(PageWalk, PageNames) {
  //   "a.HTM" => true   "a.htm.txt" => false   "htm" => false
  EXPECT_TRUE(IsPageName(L"a.HTM"));
  EXPECT_FALSE(IsPageName(L"a.htm.txt"));
  EXPECT_FALSE(IsPageName(L"htm"));
  for (const wchar_t* name : {L"a.html", L"a.xhtml", L"b.Html"}) EXPECT_TRUE(IsPageName(name)) << name;
  for (const wchar_t* name : {L"a.md", L"a.txt", L".htm~", L"a.xml"}) EXPECT_FALSE(IsPageName(name)) << name;
}

TEST(PageWalk, InsideTheFolder) {
  //   "/srv/docs/a", "/srv/docs" => true   "/srv/docs2", "/srv/docs" => false
  EXPECT_TRUE(IsInside(L"/srv/docs/a", L"/srv/docs"));
  EXPECT_FALSE(IsInside(L"/srv/docs2", L"/srv/docs"));
  EXPECT_TRUE(IsInside(L"/srv/docs", L"/srv/docs"));
  EXPECT_FALSE(IsInside(L"/srv", L"/srv/docs"));
}

}  // namespace
}  // namespace leafpress::search
