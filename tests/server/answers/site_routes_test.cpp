#include "server/answers/site_routes.hpp"

#include <utility>  // before the first Asio header: Boost 1.74 misses it

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"
#include "server/answers/request_handler.hpp"
#include "server/live/live_mode.hpp"
#include "server/live/live_page.hpp"
#include "support/sent_body.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

constexpr uint16_t kPort = 50125;
using Status = http::status;

// ---- the routes alone ------------------------------------------------------------

// "docs/index.html" => {docs, index.html}; a final "/" ends in a separator.
TargetPath PathOf(const std::string& text) { return Target_Resolve(utf8::Decode("/" + text)); }

std::string TextOf(const TargetPath& path) { return utf8::Encode(Target_RelativePath(path)); }

// The route a path takes among `names` (a final "/" marks a folder), with
// the names probed, in order: "file docs/index.html (probed docs/index.html)".
std::string Route(const std::string& asked, const std::map<std::string, PathKind>& names) {
  const TargetPath path = PathOf(asked);
  const auto kind_of = [&](const std::string& name) {
    const auto found = names.find(name);
    return found == names.end() ? PathKind::kMissing : found->second;
  };
  std::string probed;
  const SiteRoute route = SiteRoute_Choose(path, kind_of(asked), [&](const TargetPath& probe) {
    probed += (probed.empty() ? "" : ", ") + TextOf(probe);
    return kind_of(TextOf(probe));
  });
  std::string text = route.kind == SiteRoute::kFile       ? "file"
                     : route.kind == SiteRoute::kNotFound ? "404"
                                                          : "as always";
  if (route.page) text += " " + TextOf(*route.page);
  return text + " (probed " + probed + ")";
}

TEST(SiteRoute, ChoosesAndProbesInOrder) {
  const std::map<std::string, PathKind> names = {
      {"docs/", PathKind::kFolder},        {"docs/index.html", PathKind::kFile},
      {"docs/index.htm", PathKind::kFile}, {"old/", PathKind::kFolder},
      {"old/index.html", PathKind::kFolder},  // a folder of that name is no page
      {"old/index.htm", PathKind::kFile},  {"plain/", PathKind::kFolder},
      {"docs", PathKind::kFolder},         {"about.html", PathKind::kFile},
      {"notes.htm", PathKind::kFile},      {"both", PathKind::kFolder},
      {"both.html", PathKind::kFile},      {"404.html", PathKind::kFile},
      {"a.htm", PathKind::kFile},          {"out", PathKind::kOther},
      {"out.html", PathKind::kFile},
  };
  struct Row { const char* asked; const char* route; };
  // "/docs/", folder holding index.html   => kFile "docs/index.html"
  // "/docs/", folder holding neither      => kAsAlways
  // "/docs", folder                       => kAsAlways (the redirect)
  // "/about", missing, about.html a file  => kFile "about.html"
  // "/nope", missing, 404.html a file     => kNotFound "404.html"
  const Row rows[] = {
      {"docs/", "file docs/index.html (probed docs/index.html)"},
      {"old/", "file old/index.htm (probed old/index.html, old/index.htm)"},
      {"plain/", "as always (probed plain/index.html, plain/index.htm)"},
      {"docs", "as always (probed )"},  // the redirect to docs/
      {"both", "as always (probed )"},  // a folder wins over both.html
      {"a.htm", "as always (probed )"},
      {"out", "as always (probed )"},   // refused or leading out: as always
      {"about", "file about.html (probed about.html)"},
      {"notes", "file notes.htm (probed notes.html, notes.htm)"},
      {"docs/gone", "404 404.html (probed docs/gone.html, docs/gone.htm, 404.html)"},
      {"gone/", "404 404.html (probed 404.html)"},  // a final "/" names a folder, not a page
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.asked);
    EXPECT_EQ(Route(row.asked, names), row.route);
  }
  // "/nope/", missing, no 404.html        => kNotFound, no page
  EXPECT_EQ(Route("gone/", {}), "404 (probed 404.html)");
  EXPECT_EQ(Route("gone", {}), "404 (probed gone.html, gone.htm, 404.html)");
}

// ---- the handler with --site and without -------------------------------------------

// A built site, and what lies beside it that no request may reach:
//   <scratch>/site/     index.html, about.html, notes.htm, 404.html,
//                       docs/index.html and docs/index.htm, old/index.htm,
//                       plain/page.htm, both.html and both/page.htm,
//                       escape.html -> ../secret/index.html, link_out -> ../secret
//   <scratch>/bare/     page.htm: a site without 404.html
//   <scratch>/secret/   index.html, holding kSecret
constexpr const char* kSecret = "TOP SECRET";

class SiteRoutes : public ::testing::Test {
 protected:
  SiteRoutes() {
    scratch_.Write("site/index.html", "<p>home</p>");
    scratch_.Write("site/about.html", "<p>about</p>");
    scratch_.Write("site/notes.htm", "<p>notes</p>");
    scratch_.Write("site/404.html", "<h1>lost</h1>");
    scratch_.Write("site/docs/index.html", "<p>docs html</p>");
    scratch_.Write("site/docs/index.htm", "<p>docs htm</p>");
    scratch_.Write("site/old/index.htm", "<p>old</p>");
    scratch_.Write("site/plain/page.htm", "<p>page</p>");
    scratch_.Write("site/both.html", "<p>both file</p>");
    scratch_.Write("site/both/page.htm", "<p>both folder</p>");
    scratch_.Write("bare/page.htm", "<p>bare</p>");
    scratch_.Write("secret/index.html", kSecret);
    scratch_.Write("secret.html", kSecret);
#ifndef _WIN32  // links there need a privilege the tests do not have
    [[maybe_unused]] int ignored = symlink("../secret/index.html", scratch_.Path("site/escape.html").c_str());
    ignored = symlink("../secret", scratch_.Path("site/link_out").c_str());
#endif
  }

  Site& Served(const std::string& folder, bool site_routes) {
    sites_.push_back(std::make_unique<Site>(Site_Make(scratch_.Text(folder), kPort, console_)));
    sites_.back()->site_routes = site_routes;
    return *sites_.back();
  }

  static Request Make(const std::string& target, http::verb method = http::verb::get) {
    Request request{method, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(kPort));
    return request;
  }

  static std::string Body(const Reply& reply) { return testing::SentBody(reply); }

  static std::string Field(const Reply& reply, http::field name) {
    return reply.head.count(name) == 0 ? "<none>" : reply.head[name];
  }
  // Whether the head as sent holds this line ("Name: value").
  static bool HasLine(const Reply& reply, const std::string& line) {
    std::string head;
    reply.head.Write(head);
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
  }

  // One line for an answer: "200 text/html <p>home</p>"; an index page as
  // "200 text/html <index page>", a redirect with its location. The body
  // is checked against Content-Length, and an index page against the
  // count of pages made.
  static std::string Answer(const Request& request, Site& site) {
    const int32_t made = site.index_counter;
    const Reply reply = Request_Handle(request, site);
    const std::string body = Body(reply);
    std::string line = std::to_string(static_cast<unsigned>(reply.head.result())) + " " +
                       Field(reply, http::field::content_type) + " ";
    if (site.index_counter != made) {
      line += "<index page>";
    } else {
      line += body;
    }
    if (reply.head.result() == Status::moved_permanently) line = "301 " + Field(reply, http::field::location);
    if (!reply.body.Empty() && Field(reply, http::field::content_length) != std::to_string(body.size())) {
      line += " (length " + Field(reply, http::field::content_length) + ")";
    }
    return line;
  }

  scratch::ScratchFolder scratch_;
  std::ostringstream console_;
  std::vector<std::unique_ptr<Site>> sites_;
};

const std::string kBuiltIn404 =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"UTF-8\"><title>404 Not Found</title></head>\n"
    "<body><h1>404 Not Found</h1>\n"
    "<p>Nothing in this site has that name. <a href=\"/\">The site's first page</a></p>\n"
    "</body></html>\n";

TEST_F(SiteRoutes, AnswersWithAndWithoutSite) {
  struct Row { const char* target; std::string with_site; std::string without; };
  const Row rows[] = {
      {"/", "200 text/html <p>home</p>", "200 text/html <index page>"},
      {"/index.html", "200 text/html <p>home</p>", "200 text/html <p>home</p>"},
      {"/docs/", "200 text/html <p>docs html</p>", "200 text/html <index page>"},
      {"/docs/?x=1", "200 text/html <p>docs html</p>", "200 text/html <index page>"},
      {"/docs", "301 /docs/", "301 /docs/"},
      {"/old/", "200 text/html <p>old</p>", "200 text/html <index page>"},
      {"/plain/", "200 text/html <index page>", "200 text/html <index page>"},
      {"/about", "200 text/html <p>about</p>", "200 text/html <index page>"},
      {"/about?x=1", "200 text/html <p>about</p>", "200 text/html <index page>"},
      {"/notes", "200 text/html <p>notes</p>", "200 text/html <index page>"},
      {"/both", "301 /both/", "301 /both/"},
      {"/both/", "200 text/html <index page>", "200 text/html <index page>"},
      {"/missing", "404 text/html <h1>lost</h1>", "200 text/html <index page>"},
      {"/missing.htm", "404 text/html <h1>lost</h1>", "200 text/html <index page>"},
      {"/docs/gone/", "404 text/html <h1>lost</h1>", "200 text/html <index page>"},
      {"/about/", "404 text/html <h1>lost</h1>", "200 text/html <index page>"},
      // Confined as any lookup: links that lead out are not found, and a
      // clean URL or an index file is never looked for outside.
      {"/escape", "404 text/html <h1>lost</h1>", "200 text/html <index page>"},
      {"/escape.html", "404 text/plain 404 Not Found\n", "404 text/plain 404 Not Found\n"},
      {"/link_out/", "404 text/plain 404 Not Found\n", "404 text/plain 404 Not Found\n"},
      {"/link_out/index.html", "404 text/plain 404 Not Found\n", "404 text/plain 404 Not Found\n"},
      {"/../secret/", "404 text/plain 404 Not Found\n", "404 text/plain 404 Not Found\n"},
      {"/%2e%2e/secret", "404 text/plain 404 Not Found\n", "404 text/plain 404 Not Found\n"},
      {"/docs/..%2f..%2fsecret", "404 text/plain 404 Not Found\n", "404 text/plain 404 Not Found\n"},
      {"/..\\secret", "404 text/plain 404 Not Found\n", "404 text/plain 404 Not Found\n"},
  };
  Site& with_site = Served("site", true);
  Site& without = Served("site", false);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(Answer(Make(row.target), with_site), row.with_site);
    EXPECT_EQ(Answer(Make(row.target), without), row.without);
  }
}

TEST_F(SiteRoutes, WithoutItsOwn404PageTheBuiltInOne) {
  Site& bare = Served("bare", true);
  for (const char* target : {"/missing", "/missing/", "/page/", "/missing.htm"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Answer(Make(target), bare), "404 text/html " + kBuiltIn404);
  }
  EXPECT_EQ(Answer(Make("/page"), bare), "200 text/html <p>bare</p>");
  EXPECT_EQ(Answer(Make("/"), bare), "200 text/html <index page>");
}

// A 404 builds, stores and counts no index page, whatever is asked.
TEST_F(SiteRoutes, NothingIsStoredForA404) {
  Site& site = Served("site", true);
  Site& bare = Served("bare", true);
  for (int i = 0; i < 20; ++i) {
    const std::string target = "/made/up/" + std::to_string(i) + (i % 2 == 0 ? ".png" : "/");
    EXPECT_EQ(Request_Handle(Make(target), site).head.result(), Status::not_found);
    EXPECT_EQ(Request_Handle(Make(target), bare).head.result(), Status::not_found);
  }
  EXPECT_EQ(site.index_counter, 0);
  EXPECT_EQ(bare.index_counter, 0);
  EXPECT_FALSE(std::filesystem::exists(scratch::FsPath(scratch_.Path("tmp"))) &&
               !std::filesystem::is_empty(scratch::FsPath(scratch_.Path("tmp"))))
      << "nothing stored below the temporary folder";
}

// An index file answers as the file itself: the same validators, HEAD,
// conditional requests and ranges.
TEST_F(SiteRoutes, AnIndexFileAnswersAsTheFile) {
  Site& site = Served("site", true);
  const Reply file = Request_Handle(Make("/docs/index.html"), site);
  const Reply folder = Request_Handle(Make("/docs/"), site);
  const std::string etag = Field(file, http::field::etag);
  ASSERT_NE(etag, "<none>");
  EXPECT_EQ(Field(folder, http::field::etag), etag);
  EXPECT_EQ(Field(folder, http::field::last_modified), Field(file, http::field::last_modified));
  EXPECT_EQ(Field(folder, http::field::accept_ranges), "bytes");

  const Reply head = Request_Handle(Make("/docs/", http::verb::head), site);
  EXPECT_EQ(head.head.result(), Status::ok);
  EXPECT_EQ(Field(head, http::field::content_length), "16");
  EXPECT_EQ(Body(head), "");

  struct Row { const char* why; http::field name; std::string value; std::string answer; };
  const Row rows[] = {
      {"current tag", http::field::if_none_match, etag, "304 <none> "},
      {"other tag", http::field::if_none_match, "\"x\"", "200 text/html <p>docs html</p>"},
      {"current date", http::field::if_modified_since, Field(file, http::field::last_modified), "304 <none> "},
      {"a range", http::field::range, "bytes=3-6", "206 text/html docs"},
      {"a range past the end", http::field::range, "bytes=100-", "416 <none> "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Request request = Make("/docs/");
    request.set(row.name, row.value);
    EXPECT_EQ(Answer(request, site), row.answer);
  }
  Request ranged = Make("/docs/");
  ranged.set(http::field::range, "bytes=3-6");
  EXPECT_EQ(Field(Request_Handle(ranged, site), http::field::content_range), "bytes 3-6/16");
  Request clean = Make("/about");
  clean.set(http::field::range, "bytes=3-7");
  EXPECT_EQ(Answer(clean, site), "206 text/html about");
}

// A 404 page is sent whole: no range, no 304, no validators; HEAD gets its
// head alone.
TEST_F(SiteRoutes, A404IsWholeAndHasNoValidators) {
  Site& site = Served("site", true);
  Request ranged = Make("/missing");
  ranged.set(http::field::range, "bytes=0-1");
  ranged.set(http::field::if_none_match, "*");
  const Reply reply = Request_Handle(ranged, site);
  EXPECT_EQ(Answer(ranged, site), "404 text/html <h1>lost</h1>");
  EXPECT_EQ(Field(reply, http::field::etag), "<none>");
  EXPECT_EQ(Field(reply, http::field::content_range), "<none>");
  EXPECT_EQ(Field(reply, http::field::cache_control), "no-cache");

  const Reply head = Request_Handle(Make("/missing", http::verb::head), site);
  EXPECT_EQ(head.head.result(), Status::not_found);
  EXPECT_EQ(Field(head, http::field::content_length), "13");
  EXPECT_EQ(Body(head), "");
}

// The site changes while served: what is there now answers.
TEST_F(SiteRoutes, FollowsTheFolderAsItIsNow) {
  Site& site = Served("site", true);
  EXPECT_EQ(Answer(Make("/docs/"), site), "200 text/html <p>docs html</p>");
  ASSERT_EQ(unlink(scratch_.Path("site/docs/index.html").c_str()), 0);
  EXPECT_EQ(Answer(Make("/docs/"), site), "200 text/html <p>docs htm</p>");
  ASSERT_EQ(unlink(scratch_.Path("site/404.html").c_str()), 0);
  EXPECT_EQ(Answer(Make("/missing"), site), "404 text/html " + kBuiltIn404);
  scratch_.Write("site/missing.html", "<p>now here</p>");
  EXPECT_EQ(Answer(Make("/missing"), site), "200 text/html <p>now here</p>");
}

// --cross-origin-isolated: every answer carries the two fields, files,
// index pages, redirects and refusals alike; without it, none does.
TEST_F(SiteRoutes, CrossOriginIsolation) {
  Site& isolated = Served("site", false);
  isolated.cross_origin_isolated = true;
  Site& plain = Served("site", false);
  for (const char* target : {"/about.html", "/", "/docs", "/missing", "/../x", "/%00"}) {
    SCOPED_TRACE(target);
    const Reply on = Request_Handle(Make(target), isolated);
    EXPECT_TRUE(HasLine(on, "Cross-Origin-Opener-Policy: same-origin"));
    EXPECT_TRUE(HasLine(on, "Cross-Origin-Embedder-Policy: require-corp"));
    EXPECT_TRUE(HasLine(on, "Cross-Origin-Resource-Policy: same-site"));
    const Reply off = Request_Handle(Make(target), plain);
    EXPECT_FALSE(HasLine(off, "Cross-Origin-Opener-Policy: same-origin"));
    EXPECT_FALSE(HasLine(off, "Cross-Origin-Embedder-Policy: require-corp"));
    EXPECT_TRUE(HasLine(off, "Cross-Origin-Resource-Policy: same-site"));
  }
}

// With --live too: an index file or a clean URL's page is an HTML answer
// like any other, with the script, known by the address the browser shows.
TEST_F(SiteRoutes, WithLiveModeTheirPagesGetTheScript) {
  boost::asio::io_context io;
  Site& site = Served("site", true);
  LiveMode live(io, site.resolved_root, kPort, console_);
  for (const char* target : {"/docs/", "/about"}) {
    SCOPED_TRACE(target);
    const Reply reply = live.Handle(Make(target), site).reply;
    const std::string body = Body(reply);
    EXPECT_EQ(reply.head.result(), Status::ok);
    EXPECT_NE(body.find(Live_ScriptTag(kPort)), std::string::npos) << body;
    EXPECT_EQ(Field(reply, http::field::content_length), std::to_string(body.size()));
  }
  EXPECT_EQ(live.Handle(Make("/missing"), site).reply.head.result(), Status::not_found);
}

}  // namespace
}  // namespace leafpress
