// Hostile and awkward file names, end to end: every link of an index page,
// resolved against the page's address as a browser resolves it, leads to
// its own file (the bytes compared) or folder, and no name can add mark-up
// to the page.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "server/handler_fixture.hpp"
#include "server/server_fixture.hpp"

namespace leafpress {
namespace {

using testing::RequestText;
using testing::TestClient;

// Names of files (each listed: they hold ".htm") and of folders.
const std::vector<std::string> kFileNames = {
    "a b.htm", "a+b.htm", "a#b.htm", "#top.htm", "100%.htm", "%41.htm", "%2e%2e.htm",
    "what?.htm", "?x=1.htm", "a&b.htm", "a&amp;b.htm", "<script>alert(1)<.htm", "a>b.htm",
    "say \"hi\".htm", "it's.htm", "\" onmouseover=\"alert(1).htm", "' onclick='x.htm",
    "javascript:alert(1).htm", "C:x.htm", "mailto:me.htm", "a:b:c.htm",
    "caf\xC3\xA9.htm",                      // UTF-8
    "\xE6\x97\xA5\xE6\x9C\xAC.htm",         // two CJK characters
    "smile \xF0\x9F\x98\x80.htm",           // outside the BMP
    "\xFF.htm", "caf\xE9.htm",              // bytes that are no UTF-8
    "\xC0\xAE\xC0\xAE.htm",                 // an overlong "..": bytes, no dots
    "\xED\xA0\x80.htm",                     // an encoded surrogate
    "`{x}`.htm", "a;b=c.htm", "~user.htm", "[1].htm", "a|b^c.htm", ".hidden.htm",
    " lead.htm", "trail.htm ", "tab\tin.htm", "line\nbreak.htm", "cr\rin.htm",
};
const std::vector<std::string> kFolderNames = {
    "dir #1", "50% off", "q?a", "%2e%2e", "%2e", "a&b", "<x>", "caf\xE9", "x:y", " sp ",
};

// The bytes a file holds: its own name, so a link that leads to the wrong
// file cannot pass.
std::string ContentOf(const std::string& name) { return "file [" + name + "]"; }

// ---- what a browser does with an href ---------------------------------------------------

// The attribute value as the browser reads it: character references decoded.
std::string DecodeAttribute(const std::string& value) {
  static const std::map<std::string, std::string> kNamed = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}};
  std::string out;
  for (size_t i = 0; i < value.size();) {
    bool replaced = false;
    if (value[i] == '&') {
      for (const auto& [reference, character] : kNamed) {
        if (value.compare(i, reference.size(), reference) == 0) {
          out += character;
          i += reference.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += value[i++];
  }
  return out;
}

// "." or its escape "%2e" (either case): a browser reads both as a dot.
bool IsDot(std::string_view part) {
  return part == "." || (part.size() == 3 && part[0] == '%' && part[1] == '2' &&
                         (part[2] == 'e' || part[2] == 'E'));
}

bool IsDotSegment(std::string_view segment, bool two) {
  if (!two) return IsDot(segment);
  for (size_t cut = 1; cut < segment.size(); ++cut) {
    if (IsDot(segment.substr(0, cut)) && IsDot(segment.substr(cut))) return true;
  }
  return false;
}

// The request target a browser sends for an href on the page at `page_path`
// (a path ending in "/"), after the URL standard's steps: surrounding blanks
// and controls trimmed, tabs and line ends removed, "\" read as "/", the
// fragment dropped, the reference resolved, dot segments removed and the
// path's unsafe bytes percent-encoded. Nothing when the href is no relative
// path reference (it names a scheme or a host).
std::optional<std::string> BrowserTarget(const std::string& page_path, std::string href) {
  const auto is_edge = [](unsigned char c) { return c <= 0x20; };
  while (!href.empty() && is_edge(static_cast<unsigned char>(href.front()))) href.erase(0, 1);
  while (!href.empty() && is_edge(static_cast<unsigned char>(href.back()))) href.pop_back();
  std::erase_if(href, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  std::replace(href.begin(), href.end(), '\\', '/');
  href = href.substr(0, href.find('#'));
  const size_t colon = href.find(':');
  if (colon != std::string::npos && colon < href.find_first_of("/?")) return std::nullopt;
  if (href.starts_with("//")) return std::nullopt;

  std::string query;
  if (const size_t mark = href.find('?'); mark != std::string::npos) {
    query = href.substr(mark);
    href.resize(mark);
  }
  const std::string joined = href.starts_with("/") ? href : page_path + href;
  std::vector<std::string> segments;
  size_t start = 1;
  bool ends_folder = false;
  while (start <= joined.size()) {
    const size_t end = std::min(joined.find('/', start), joined.size());
    const std::string segment = joined.substr(start, end - start);
    const bool last = end == joined.size();
    if (IsDotSegment(segment, true)) {
      if (!segments.empty()) segments.pop_back();
      ends_folder = last;
    } else if (IsDotSegment(segment, false)) {
      ends_folder = last;
    } else if (!last || !segment.empty()) {
      segments.push_back(segment);
      ends_folder = false;
    } else {
      ends_folder = true;
    }
    start = end + 1;
  }
  std::string path;
  for (const std::string& segment : segments) path += "/" + segment;
  if (path.empty() || ends_folder) path += "/";

  std::string target;
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : path + query) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' ||
        c == '}') {
      target += '%';
      target += kHex[byte >> 4];
      target += kHex[byte & 0xF];
    } else {
      target += c;
    }
  }
  return target;
}

TEST(BrowserTarget, ResolvesAsABrowserDoes) {
  struct Row { const char* page; const char* href; const char* target; };
  const Row rows[] = {
      {"/", "a b.htm", "/a%20b.htm"},        {"/", "a%23b.htm", "/a%23b.htm"},
      {"/d/", "..", "/"},                    {"/d/e/", "../x", "/d/x"},
      {"/", "%2e%2e/", "/"},                 {"/", " a\t.htm ", "/a.htm"},
      {"/", "a#frag", "/a"},                 {"/", "a?q=1", "/a?q=1"},
      {"/", "caf\xC3\xA9", "/caf%C3%A9"},   {"/", "a\\b", "/a/b"},
      {"/d/", "x/", "/d/x/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.href);
    EXPECT_EQ(BrowserTarget(row.page, row.href), std::optional<std::string>(row.target));
  }
  EXPECT_EQ(BrowserTarget("/", "javascript:alert(1)"), std::nullopt);
  EXPECT_EQ(BrowserTarget("/", "//evil.example/"), std::nullopt);
}

// ---- the fixture and the page -------------------------------------------------------------

class LinkNames : public ::testing::Test {
 protected:
  LinkNames() : server_((Prepare(scratch_), scratch_.Text("site"))) {}

  static void Prepare(const scratch::ScratchFolder& scratch) {
    for (const std::string& name : kFileNames) scratch.Write("site/" + name, ContentOf(name));
    for (const std::string& name : kFolderNames) {
      scratch.Write("site/" + name + "/inside.htm", ContentOf(name + "/inside.htm"));
    }
  }

  void SetUp() override { ASSERT_TRUE(server_.Bound()); }

  std::optional<testing::Response> Fetch(const std::string& target) {
    TestClient client(server_.Port(), std::chrono::seconds(5));
    if (!client.Send(RequestText(target, server_.Port()))) return std::nullopt;
    return client.Read();
  }

  // The href of every link of a page, in order.
  static std::vector<std::string> Hrefs(const std::string& page) {
    static const std::regex kLink("<a\thref=\"([^\"]*)\"\t>");
    std::vector<std::string> hrefs;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), kLink); it != std::sregex_iterator(); ++it) {
      hrefs.push_back(DecodeAttribute((*it)[1]));
    }
    return hrefs;
  }

  scratch::ScratchFolder scratch_;
  testing::RunningServer server_;
};

// What is left of a page once every link is taken out must be the page's own
// frame: no element, attribute or script that a name brought in.
TEST_F(LinkNames, NoNameAddsMarkUp) {
  const auto page = Fetch("/");
  ASSERT_TRUE(page);
  const std::string& text = page->body();
  static const std::regex kLink("<a\thref=\"[^\"<>]*\"\t>[^<>\"]*</a>");
  const std::string frame = std::regex_replace(text, kLink, "LINK");
  std::vector<std::string> tags;
  static const std::regex kTag("<[^>]*>");
  for (auto it = std::sregex_iterator(frame.begin(), frame.end(), kTag); it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str();
    if (tag.starts_with("<!--")) continue;  // the generator comment
    tags.push_back(tag.substr(0, tag.find_first_of("\t >")));
  }
  for (const std::string& tag : tags) {
    SCOPED_TRACE(tag);
    EXPECT_TRUE(tag == "<html" || tag == "</html" || tag == "<head" || tag == "</head" ||
                tag == "<meta" || tag == "<title" || tag == "</title" || tag == "<body" ||
                tag == "</body" || tag == "<hr" || tag == "<br");
  }
  EXPECT_EQ(Hrefs(text).size(), 1 + kFolderNames.size() + kFileNames.size());
  EXPECT_EQ(text.find("<script"), std::string::npos);
  EXPECT_EQ(text.find(" onmouseover=\""), std::string::npos);
}

// Each link, followed as a browser follows it, gives the file's own bytes;
// each folder link gives that folder's page, whose own link leads on.
TEST_F(LinkNames, EveryLinkLeadsToItsOwnFileOrFolder) {
  const auto page = Fetch("/");
  ASSERT_TRUE(page);
  std::map<std::string, int> files_reached;
  int folders_reached = 0;
  for (const std::string& href : Hrefs(page->body())) {
    SCOPED_TRACE(::testing::PrintToString(href));
    if (href == "..") continue;
    const std::optional<std::string> target = BrowserTarget("/", href);
    ASSERT_TRUE(target) << "the href reads as an address of its own";
    const auto response = Fetch(*target);
    ASSERT_TRUE(response) << *target;
    ASSERT_EQ(response->result(), testing::http::status::ok) << *target;
    if (!href.ends_with("/")) {
      const std::string body = response->body();
      EXPECT_TRUE(body.starts_with("file [")) << *target << " gave an index page";
      ++files_reached[body];
      continue;
    }
    // A folder: its page lists inside.htm, and that link, resolved against
    // the folder's address, gives the file inside it.
    const std::vector<std::string> inner = Hrefs(response->body());
    if (inner.size() != 2) {
      ADD_FAILURE() << *target << " gave another folder's page: " << response->body();
      continue;
    }
    const std::optional<std::string> inside = BrowserTarget(*target, inner[1]);
    ASSERT_TRUE(inside);
    const auto file = Fetch(*inside);
    ASSERT_TRUE(file) << *inside;
    ++files_reached[file->body()];
    ++folders_reached;
  }
  EXPECT_EQ(folders_reached, static_cast<int>(kFolderNames.size()));
  std::vector<std::string> expected = kFileNames;
  for (const std::string& folder : kFolderNames) expected.push_back(folder + "/inside.htm");
  for (const std::string& name : expected) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_EQ(files_reached[ContentOf(name)], 1) << "reached by exactly one link";
  }
}

}  // namespace
}  // namespace leafpress
