// The folder index page, built from real folders in a scratch folder.

#include <gtest/gtest.h>


#include <ctime>
#include <filesystem>
#include <string>

#include "env/time_text.hpp"
#include "fs/enumerate.hpp"
#include "html/htmout.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"
#include "support/local_time.hpp"
#include "support/system_facts.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

// Same layout that module_stamps' texts follow; used to format the expected stamp lines.
constexpr wchar_t kStampLayout[] = L"%a %b %d %H:%M:%S %Y";

// The head up to the comment, without and with a title.
const std::wstring kHeadStart =
    L"<html\tlang=\"ja\"\t>\t\t<head\t>\t\t<meta\tcharset=\"UTF-8\"\t/>\t"
    L"<meta\tname=\"viewport\"\tcontent=\"width=device-width,initial-scale=1.0\"\t/>\t";

// With a title, the title element sits between the viewport meta and the comment.
std::wstring HeadWithTitle(const std::wstring& title) {
  return kHeadStart + L"<title\t>" + title + L"</title>\t";
}

// The page text before the comment ("<!--").
std::wstring BeforeComment(const std::wstring& page) { return page.substr(0, page.find(L"<!--")); }

// The page text from the comment's end ("\t-->") on.
std::wstring AfterComment(const std::wstring& page) {
  // Without a comment end this returns empty text, because substr(npos) would throw. The page then
  // simply compares unequal to any tail.
  const std::size_t end = page.find(L"\t-->");
  return end == std::wstring::npos ? std::wstring() : page.substr(end);
}

// The body part of a page listing the given links, as the text after the comment.
std::wstring Tail(const std::wstring& folder_links, const std::wstring& file_links) {
  // Each folder link ends in a tab, so the folder links go straight after the first rule. For the
  // file links, the last tab is dropped and one tab is put in front. With no files, the second
  // rule is followed directly by "\t</body>", as in the empty folder test. A non-empty file_links
  // must end in a tab.
  return L"\t-->\t</head>\t<body\t>\t\t<a\thref=\"..\"\t>../</a>\t<hr\t/>\t" + folder_links +
         L"<hr\t/>" + (file_links.empty() ? L"" : L"\t" + file_links.substr(0, file_links.size() - 1)) +
         L"\t</body>\t</html>";
}

// One link and its br, as they stand in the body (each ends in a tab).
std::wstring Link(const std::wstring& href, const std::wstring& text) {
  // href and text are pasted in as given, so callers pass them already percent-encoded or
  // entity-escaped.
  return L"<a\thref=\"" + href + L"\"\t>" + text + L"</a>\t<br\t/>\t";
}

// The current local time in the same layout as the comment's time line. Tests compare two readings
// of it to tell whether the second turned over while a page was built.
std::wstring LocalNow() {
  const std::time_t now = std::time(nullptr);
  return utf8::Decode(fixtures::LocalText(now, "%Y/%m/%d %H:%M:%S"));
}

// Each test gets a fresh scratch folder. In it, site/ holds index.htm, photo.jpg and docs/a.htm,
// and tests add their own folders on top.
class IndexPage : public testing::Test {
 protected:
  void SetUp() override {
    // If there is no scratch path, the test stops here, before any folder is made.
    ASSERT_FALSE(scratch_.Path().empty());
    scratch_.MakeFolder("site/docs");
    scratch_.Write("site/index.htm", "<p>index</p>");
    scratch_.Write("site/photo.jpg", "jpeg");
    scratch_.Write("site/docs/a.htm", "a");
  }

  // The page of a mapped path below the scratch folder ("site/" => ".../site/").
  std::wstring Page(const std::string& below) const { return Make_index(scratch_.Text(below)); }

  scratch::ScratchFolder scratch_;
};

// The listing shows docs/ and index.htm but not photo.jpg, since only .htm-like files are listed.
// The numbered parts mark the head, the four comment lines with the stamps, program path and time,
// and then the body.
TEST_F(IndexPage, CompleteExampleComesOutByteForByte) {
  const HtmOut::BuildStamps stamps = HtmOut::module_stamps();
  const std::wstring program =
      fixtures::SystemProgramPath();
  std::wstring page;
  std::wstring time;
  // The page shows the second it is made in: build it again if the clock
  // turned over meanwhile.
  for (int attempt = 0; attempt < 5; ++attempt) {
    time = LocalNow();
    page = Page("site/");
    // After five turnovers, the last page and time are compared anyway, so a failure then may come
    // from the clock rather than the page.
    if (LocalNow() == time) break;
  }

  const std::wstring expected =
      // 1
      L"<html\tlang=\"ja\"\t>\t\t<head\t>\t\t<meta\tcharset=\"UTF-8\"\t/>\t<meta\tname=\"viewport\"\t"
      L"content=\"width=device-width,initial-scale=1.0\"\t/>\t<!--\t\r\n"
      // 2
      L"Leafpress Kit\t1.02\t" +
      TS_to_Time_string(stamps.source_time.c_str(), L"%Y/%m/%d %H:%M:%S", kStampLayout) +
      L"\thtmout.cpp\r\n"
      // 3
      L"EXE          \t    \t" +
      TS_to_Time_string(stamps.build_date.c_str(), L"%Y/%m/%d", kStampLayout) + L" " +
      stamps.build_time + L"\t" + program +
      L"\r\n"
      // 4
      L"Time         \t    \t" +
      time +
      L"\r\n"
      // 5
      L"leafpress.invalid \t    \tinfo@leafpress.invalid\r\n"
      // 6
      L"\t-->\t</head>\t<body\t>\t\t<a\thref=\"..\"\t>../</a>\t<hr\t/>\t<a\thref=\"docs/\"\t>docs/</a>\t"
      L"<br\t/>\t<hr\t/>\t<a\thref=\"index.htm\"\t>index.htm</a>\t<br\t/>\t</body>\t</html>";
  EXPECT_EQ(page, expected);
}

TEST_F(IndexPage, GeneratorCommentStandsInTheHead) {
  const std::wstring page = Page("site/");
  const std::wstring comment = HtmOut::comment().ToText();
  // Same second or not, all lines but the time one agree.
  const std::wstring before_time = comment.substr(0, comment.find(L"Time "));
  // A position of 0 means the page starts with the head followed directly by those comment lines.
  EXPECT_EQ(page.find(kHeadStart + before_time), 0u);
}

TEST_F(IndexPage, GeneratorCommentIsTheSameWithinOneSecond) {
  // comment() without arguments stamps the current second. The check is kept only when both calls
  // fall within the same second, and the test fails if all five attempts cross a second.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::wstring time = LocalNow();
    const std::wstring first = HtmOut::comment().ToText();
    const std::wstring second = HtmOut::comment().ToText();
    if (LocalNow() != time) continue;
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find(L"Time         \t    \t" + time + L"\r\n"), std::wstring::npos);
    return;
  }
  ADD_FAILURE() << "the clock turned over on every attempt";
}

TEST_F(IndexPage, Requests) {
  struct Case {
    std::string path;
    std::wstring head;  // up to the comment
    std::wstring tail;  // from the comment's end
  };
  const std::wstring site_tail = Tail(Link(L"docs/", L"docs/"), Link(L"index.htm", L"index.htm"));
  const std::wstring docs_tail = Tail(L"", Link(L"a.htm", L"a.htm"));
  // A trailing slash gives no title. Without one, the last name becomes the title, with only its
  // last extension dropped: "a.b.htm" gives "a.b". A query or a missing file or folder still lists
  // site/, and so does "site/gone.htm".
  const Case cases[] = {
      {"site/", kHeadStart, site_tail},
      {"site", HeadWithTitle(L"site"), site_tail},
      {"site/docs", HeadWithTitle(L"docs"), docs_tail},
      {"site/docs/", kHeadStart, docs_tail},
      {"site/gone.htm", HeadWithTitle(L"gone"), site_tail},
      {"site/index.htm?x=1", kHeadStart, site_tail},
      {"site/nothere/", kHeadStart, site_tail},
      {"site/a.b.htm", HeadWithTitle(L"a.b"), site_tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::wstring page = Page(c.path);
    EXPECT_EQ(BeforeComment(page), c.head);
    EXPECT_EQ(AfterComment(page), c.tail);
  }
}

// Backslashes in the path act as folder separators, for both the listing and the title.
TEST_F(IndexPage, BackslashPathsWorkAsWell) {
  const std::wstring path = scratch_.Text("site") + L"\\docs\\";
  const std::wstring page = Make_index(path);
  EXPECT_EQ(AfterComment(page), Tail(L"", Link(L"a.htm", L"a.htm")));
  EXPECT_EQ(BeforeComment(Make_index(scratch_.Text("site") + L"\\docs")), HeadWithTitle(L"docs"));
}

TEST_F(IndexPage, EmptyFolderHasTheParentLinkAndTwoRules) {
  scratch_.MakeFolder("empty");
  EXPECT_EQ(AfterComment(Page("empty/")),
            L"\t-->\t</head>\t<body\t>\t\t<a\thref=\"..\"\t>../</a>\t<hr\t/>\t<hr\t/>\t</body>\t</html>");
}

// ".git" without a trailing slash produces no title element at all, as an empty title would.
TEST_F(IndexPage, DotFolderWithoutSlashHasNoTitle) {
  scratch_.MakeFolder(".git");
  EXPECT_EQ(BeforeComment(Page(".git")), kHeadStart);
}

// Every folder is listed, including dotted ones and "folder.txt". Only files like "Page.HTML",
// "b.htm" and "old.htm.bak" are listed, while "A.xhtml", "htm" and "x.ht" are left out. The
// expected order ignores case, so "Zeta" comes after "folder.txt".
TEST_F(IndexPage, ListsFoldersAlwaysAndOnlyHtmlFilesInListingOrder) {
  scratch_.MakeFolder("mix/Zeta");
  scratch_.MakeFolder("mix/alpha");
  scratch_.MakeFolder("mix/.hidden");
  scratch_.MakeFolder("mix/folder.txt");
  for (const char* name : {"readme.txt", "photo.jpg", "Page.HTML", "old.htm.bak", ".hidden.htm",
                           "b.htm", "A.xhtml", "htm", "x.ht"}) {
    scratch_.Write(std::string("mix/") + name, "x");
  }
  EXPECT_EQ(AfterComment(Page("mix/")),
            Tail(Link(L".hidden/", L".hidden/") + Link(L"alpha/", L"alpha/") +
                     Link(L"folder.txt/", L"folder.txt/") + Link(L"Zeta/", L"Zeta/"),
                 Link(L".hidden.htm", L".hidden.htm") + Link(L"b.htm", L"b.htm") +
                     Link(L"old.htm.bak", L"old.htm.bak") + Link(L"Page.HTML", L"Page.HTML")));
}

TEST_F(IndexPage, OrdinaryNamesAreWrittenUnchanged) {
  scratch_.MakeFolder("names/my docs");
  // These are UTF-8 bytes on disk. They are listed as the decoded characters, unchanged in both
  // href and text, just like space, plus and apostrophe.
  scratch_.MakeFolder("names/r\xC3\xA9sum\xC3\xA9");
  scratch_.Write("names/a+b 'c'.htm", "x");
  scratch_.Write("names/\xE6\x97\xA5\xE6\x9C\xAC.htm", "x");
  EXPECT_EQ(AfterComment(Page("names/")),
            Tail(Link(L"my docs/", L"my docs/") + Link(L"r\u00e9sum\u00e9/", L"r\u00e9sum\u00e9/"),
                 Link(L"a+b 'c'.htm", L"a+b 'c'.htm") + Link(L"\u65e5\u672c.htm", L"\u65e5\u672c.htm")));
}

TEST_F(IndexPage, NamesThatWouldBreakTheLinkArePercentEncodedInHref) {
  // "%", "#" and "?" are percent-encoded in the href only. "50%25.htm" becomes "50%2525.htm", so
  // existing escapes are encoded again. The non-UTF-8 byte E9 shows in the text as the escaped
  // character DCE9 and in the href as "%E9".
  scratch_.MakeFolder("odd/100%");
  scratch_.MakeFolder("odd/#tag");
  scratch_.Write("odd/what?.htm", "x");
  scratch_.Write("odd/50%25.htm", "x");
  scratch_.Write("odd/caf\xE9.htm", "x");  // not UTF-8: one escaped byte
  EXPECT_EQ(AfterComment(Page("odd/")),
            Tail(Link(L"%23tag/", L"#tag/") + Link(L"100%25/", L"100%/"),
                 Link(L"50%2525.htm", L"50%25.htm") + Link(L"caf%E9.htm", L"caf\xDCE9.htm") +
                     Link(L"what%3F.htm", L"what?.htm")));
}

TEST_F(IndexPage, NamesThatWouldInjectMarkupAreEscaped) {
  scratch_.MakeFolder("inject/a\"b<c>&d");
  scratch_.Write("inject/\"><img src=x onerror=alert(1)>.htm", "x");
  scratch_.Write("inject/x\" onmouseover=\"y.htm", "x");
  const std::wstring page = Page("inject/");
  // Quotes, angle brackets and ampersands become entities in both href and text. Neither a tag nor
  // a closing quote can then appear in the page, which is what the two finds check.
  EXPECT_EQ(AfterComment(page),
            Tail(Link(L"a&quot;b&lt;c&gt;&amp;d/", L"a&quot;b&lt;c&gt;&amp;d/"),
                 Link(L"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;.htm",
                      L"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;.htm") +
                     Link(L"x&quot; onmouseover=&quot;y.htm", L"x&quot; onmouseover=&quot;y.htm")));
  EXPECT_EQ(page.find(L"<img"), std::wstring::npos);
  EXPECT_EQ(page.find(L"\" onmouseover"), std::wstring::npos);
}

TEST_F(IndexPage, MissingServedFolderListsNothing) {
  // A folder that does not exist gives an empty listing between the two rules, not an error page.
  EXPECT_EQ(AfterComment(Page("gone/away/")),
            L"\t-->\t</head>\t<body\t>\t\t<a\thref=\"..\"\t>../</a>\t<hr\t/>\t<hr\t/>\t</body>\t</html>");
}

TEST_F(IndexPage, MakeIndexGivesTheContentUnchanged) {
  const std::wstring path = scratch_.Text("site/docs/");
  // The two calls may stamp different seconds, so each side of the comment is compared separately.
  EXPECT_EQ(AfterComment(Make_index(path)), AfterComment(HT_Make_index_content(path)));
  EXPECT_EQ(BeforeComment(Make_index(path)), BeforeComment(HT_Make_index_content(path)));
}

// The page written as UTF-8 bytes is the page's text encoded, for names of
// every kind and for a page many times the size of the pieces it is encoded in.
TEST_F(IndexPage, Utf8PageIsTheEncodedPage) {
  scratch_.MakeFolder("odd/100%");
  scratch_.Write("odd/caf\xE9.htm", "x");  // not UTF-8: one escaped byte
  scratch_.Write("odd/\xE6\x97\xA5\xF0\x9F\x98\x80.htm", "x");
  scratch_.Write("odd/back\\slash.htm", "x");
  scratch_.Write("odd/a\"b<c>&d.htm", "x");
  // 2000 files with a two-byte character each give a page large enough to span many pieces.
  for (int i = 0; i < 2000; ++i) scratch_.Write("many/page_\xC3\xA9_" + std::to_string(i) + ".htm", "x");
  for (const char* below : {"site/", "site/docs", "odd/", "many/", "gone/"}) {
    SCOPED_TRACE(below);
    std::string bytes;
    std::wstring page;
    for (int attempt = 0; attempt < 5; ++attempt) {  // both within one second
      const std::wstring time = LocalNow();
      bytes = Make_index_UTF8(scratch_.Text(below));
      page = Page(below);
      // If the clock turns over five times, the last pair is compared anyway.
      if (LocalNow() == time) break;
    }
    EXPECT_EQ(bytes, utf8::Encode(page));
  }
}

// The page in the two parts the server keeps apart, joined: the head made
// for the second the page is made in, the body from the folder's listing.
TEST_F(IndexPage, HeadAndBodyJoinedAreTheUtf8Page) {
  scratch_.Write("odd/caf\xE9.htm", "x");
  scratch_.Write("odd/back\\slash.htm", "x");
  scratch_.Write("odd/a\"b<c>&d.htm", "x");
  for (const char* below : {"site/", "site/docs", "site/index.htm", "site/gone.htm", "odd/", "gone/"}) {
    SCOPED_TRACE(below);
    const std::wstring fold = scratch_.Text(below);
    std::string page;
    std::string joined;
    for (int attempt = 0; attempt < 5; ++attempt) {  // both within one second
      // The same second is given to the head that Make_index_UTF8 reads from the clock. The body
      // is built from EnumNames of the same path, so the joined bytes equal the whole page.
      const int64_t second = platform::CurrentTime();
      page = Make_index_UTF8(fold);
      joined = Make_index_head_UTF8(fold, second);
      Append_index_body_UTF8(joined, EnumNames(fold.c_str()));
      if (platform::CurrentTime() == second) break;
    }
    EXPECT_EQ(joined, page);
  }
}

// ---- names in links ----------------------------------------------------------------------

TEST(HtmOutLinkNames, HrefAndText) {
  struct Case {
    std::wstring name;
    std::wstring href;
    std::wstring text;
  };
  // text_of turns only & " < > into entities, and does so again on an existing "&amp;". href_of
  // does the same and also percent-encodes "%", "#", "?", ":", control characters, and spaces at
  // either end, while spaces inside stay. It writes the escaped characters DC80 to DCFF as "%80"
  // to "%FF" and leaves other non-ASCII characters unchanged.
  const Case cases[] = {
      {L"index.htm", L"index.htm", L"index.htm"},
      {L"my docs", L"my docs", L"my docs"},
      {L"a+b", L"a+b", L"a+b"},
      {L"", L"", L""},
      {L"a%b#c?d.htm", L"a%25b%23c%3Fd.htm", L"a%b#c?d.htm"},
      {L"a&b\"<c>", L"a&amp;b&quot;&lt;c&gt;", L"a&amp;b&quot;&lt;c&gt;"},
      {L"&amp;", L"&amp;amp;", L"&amp;amp;"},
      {L"\xDCE9.htm", L"%E9.htm", L"\xDCE9.htm"},
      {L"\xDC80\xDCFF", L"%80%FF", L"\xDC80\xDCFF"},
      {L"'single'", L"'single'", L"'single'"},
      {L"javascript:alert(1).htm", L"javascript%3Aalert(1).htm", L"javascript:alert(1).htm"},
      {L"\u00e9\U0001F600", L"\u00e9\U0001F600", L"\u00e9\U0001F600"},
      {L" a b.htm ", L"%20a b.htm%20", L" a b.htm "},
      {L" ", L"%20", L" "},
      {L"tab\t\r\n\x7F\x01.htm", L"tab%09%0D%0A%7F%01.htm", L"tab\t\r\n\x7F\x01.htm"},
      {L"tab\t.htm", L"tab%09.htm", L"tab\t.htm"},
      {L"a<b>&\"c\"", L"a&lt;b&gt;&amp;&quot;c&quot;", L"a&lt;b&gt;&amp;&quot;c&quot;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(HtmOut::href_of(c.name), c.href);
    EXPECT_EQ(HtmOut::text_of(c.name), c.text);
  }
}

}  // namespace
}  // namespace leafpress
