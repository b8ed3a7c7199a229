#include "server/answers/request_handler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "env/work_folder.hpp"
#include "platform/platform.hpp"
#include "server/handler_fixture.hpp"
#include "server/answers/index_response.hpp"
#include "server/program/startup.hpp"
#include "support/as_other_user.hpp"
#include "support/sent_body.hpp"

namespace leafpress {
namespace {

// The port Site_Make is given. Host, Origin and absolute-form targets must carry exactly this
// number to be accepted, and stored index pages are found by file names made from it.
constexpr uint16_t kPort = 50123;

// Counts matches of part in text, overlapping ones included, because each search resumes one byte
// past the last match: Count("aaa", "aa") gives 2. Used for "<a\t" anchors, "<hr\t" rules and
// console messages.
[[maybe_unused]] size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Members are destroyed in reverse order of declaration, so site_ goes first, before console_ and
// the scratch folder it was made from. Every test in the fixture shares this one site, so its
// counter, remembered targets and store carry across requests within a test.
class RequestHandler : public ::testing::Test {
 protected:
  // The site's files must exist before Site_Make is given their folder, so they are made first.
  RequestHandler() {
    testing::MakeSite(scratch_);
    site_ = Site_Make(scratch_.Text("site"), kPort, console_);
  }

  // Defaults to GET over HTTP/1.1 (version 11). The Host written here is one that
  // HostMustNameThisListener shows the handler accepts.
  static Request Make(const std::string& target, http::verb method = http::verb::get,
                      unsigned version = 11) {
    Request request{method, target, version};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(kPort));
    return request;
  }

  // Each call goes through the same site_, so a target or page from an earlier call in the same
  // test can affect later answers.
  Reply Handle(const Request& request) { return Request_Handle(request, site_); }
  Reply Get(const std::string& target) { return Handle(Make(target)); }

  // Gives the bytes the reply would send, whether held in memory or read from an open file.
  // ALargeIndexPageIsSentFromItsStoredCopy relies on this to compare a file-backed body with the
  // stored page.
  static std::string Body(const Reply& reply) { return testing::SentBody(reply); }

  static std::string Field(const Reply& reply, http::field name) {
    return reply.head.count(name) == 0 ? "<none>" : reply.head[name];
  }

  // The index pages stored in the work folder, once the store is done.
  size_t StoredPages() {
    // Waits for the store first. Pages still being written would otherwise be missed, and counts
    // compared before and after a request could disagree for no reason.
    site_.index_store->WaitUntilIdle();
    size_t pages = 0;
    std::error_code error;
    // Uses the error_code forms, so a missing or unreadable tmp folder ends the walk without
    // throwing. Only files with the .htm extension count.
    for (auto it = std::filesystem::recursive_directory_iterator(scratch::FsPath(scratch_.Path("tmp")), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().extension() == ".htm") ++pages;
    }
    return pages;
  }

  // A refused request: 403 with the short text, nothing built or stored.
  void ExpectRefusedWithNothingStored(const Request& request) {
    // Both counts are taken before the request, so the checks below see only what this one request
    // added.
    const int32_t counter = site_.index_counter;
    const size_t stored = StoredPages();
    const Reply reply = Handle(request);
    EXPECT_EQ(reply.head.result(), http::status::forbidden);
    // A HEAD reply sends no body, so the short text is expected only for other methods.
    EXPECT_EQ(Body(reply), request.method() == http::verb::head ? "" : "403 Forbidden\n");
    // No open file handle means the refused request did not open its target.
    EXPECT_FALSE(reply.body.File().IsOpen());
    EXPECT_EQ(site_.index_counter, counter) << "no index page built";
    EXPECT_EQ(StoredPages(), stored) << "no index page stored";
  }

  scratch::ScratchFolder scratch_;
  std::ostringstream console_;
  Site site_;
};

// Each row must give 200 with the file's bytes, a type chosen by extension, a Content-Length equal
// to the body's size, no-cache, and byte ranges offered. The rows cover several cases: percent
// escapes including a byte that is not UTF-8, a literal "+" kept as a plus, an upper-case
// extension, and names with no extension or a trailing dot, which get octet-stream. They also
// cover a name ending in blanks, which gets no type at all, a link inside the site, and ".."
// (plain or escaped with "%2F") that stays inside the folder.
TEST_F(RequestHandler, SendsFilesWithTheirBytesAndType) {
  struct Row { const char* target; const char* body; const char* type; };
  const Row rows[] = {
      {"/a.htm", "<p>a</p>", "text/html"},
      {"/a.htm?x=1", "<p>a</p>", "text/html"},
      {"/docs/page.htm", "<p>page</p>", "text/html"},
      {"/a%20b.htm", "space", "text/html"},
      {"/a+b.htm", "plus", "text/html"},
      {"/a%2Bb.htm", "plus", "text/html"},
      {"/a%23b.htm", "hash", "text/html"},
      {"/caf%C3%A9.htm", "accent", "text/html"},
      {"/%FF.htm", "not utf-8", "text/html"},
      {"/README", "readme", "application/octet-stream"},
      {"/name.", "dot", "application/octet-stream"},
      {"/style.CSS", "p{}", "text/css"},
      {"/x.%20%20%20", "blanks", "<none>"},
      {"/link_in/page.htm", "<p>page</p>", "text/html"},
      {"/docs/../a.htm", "<p>a</p>", "text/html"},
      {"/docs%2F..%2Fa.htm", "<p>a</p>", "text/html"},
      {"/empty.txt", "", "text/plain"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const Reply reply = Get(row.target);
    EXPECT_EQ(reply.head.result(), http::status::ok);
    EXPECT_EQ(Body(reply), row.body);
    EXPECT_EQ(Field(reply, http::field::content_type), row.type);
    // The row's body is a C string, so its length is taken through std::string. For the empty file
    // the expected length is "0".
    EXPECT_EQ(Field(reply, http::field::content_length), std::to_string(std::string(row.body).size()));
    EXPECT_EQ(Field(reply, http::field::cache_control), "no-cache");
    EXPECT_EQ(Field(reply, http::field::accept_ranges), "bytes");
  }
  // Sending files builds no index page, so the counter is still 0 after every row.
  EXPECT_EQ(site_.index_counter, 0) << "file responses do not count";
}

// Folders with a final slash, missing names, a path through a file and a deep missing path each
// get a fresh no-store HTML page. The counter must rise by exactly one per target, so no target is
// answered from an earlier page.
TEST_F(RequestHandler, EverythingElseGetsAnIndexPage) {
  const char* targets[] = {"/", "/docs/", "/gone.htm", "/nothere/", "/favicon.ico",
                           "/link_in/", "/a.htm/x", "/docs/gone/deeper/x"};
  int32_t expected_counter = 0;
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    const Reply reply = Get(target);
    EXPECT_EQ(reply.head.result(), http::status::ok);
    EXPECT_EQ(Field(reply, http::field::content_type), "text/html");
    EXPECT_EQ(Field(reply, http::field::cache_control), "no-store");
    EXPECT_EQ(Field(reply, http::field::content_length), std::to_string(Body(reply).size()));
    EXPECT_FALSE(Body(reply).empty());
    EXPECT_EQ(site_.index_counter, ++expected_counter);
  }
}

// Every link of an index page leads to its file or folder, whatever the
// name holds: blanks, "+", "#", non-ASCII, bytes that are no UTF-8.
TEST_F(RequestHandler, IndexLinksLeadToTheirEntries) {
  // Follows every link on the root's index page from "/", so each listed name must come back to
  // the handler as the entry it names.
  const std::string page = Body(Get("/"));
  const std::regex href("href=\"([^\"]*)\"");
  int links = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator();
       ++it) {
    // In attributes "&" is written as "&amp;"; undoing it gives the path a browser would request.
    const std::string link = std::regex_replace((*it)[1].str(), std::regex("&amp;"), "&");
    // The parent link is not followed from the root.
    if (link == "..") continue;
    SCOPED_TRACE(link);
    ++links;
    // The made site's link_out and link_sibling entries are listed, but they lead outside the
    // served folder, so following them must give 404. Every other link must give 200.
    const bool leads_out = link.starts_with("link_out") || link.starts_with("link_sibling");
    const Reply reply = Get("/" + link);
    EXPECT_EQ(reply.head.result(), leads_out ? http::status::not_found : http::status::ok);
  }
  // At least 8 links must be found, so an empty or unparsed page cannot pass. The accented name
  // must appear as its raw UTF-8 bytes, not escaped.
  EXPECT_GE(links, 8);
  EXPECT_NE(page.find("caf\xC3\xA9.htm"), std::string::npos);
}

// A folder named without its final slash gets a 301 to the same path with the slash added, and the
// query is kept after it, "&" included. A name that is no folder gets an index page instead.
TEST_F(RequestHandler, FolderWithoutFinalSlashIsRedirected) {
  struct Row { const char* target; const char* location; };
  const Row rows[] = {
      {"/docs", "/docs/"},
      {"/docs?x=1&y", "/docs/?x=1&y"},
      {"/link_in", "/link_in/"},
      {"/a%20dir", nullptr},  // no such folder: an index page
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const Reply reply = Get(row.target);
    if (row.location == nullptr) {
      EXPECT_EQ(reply.head.result(), http::status::ok);
      continue;
    }
    EXPECT_EQ(reply.head.result(), http::status::moved_permanently);
    EXPECT_EQ(Field(reply, http::field::location), row.location);
  }
  // Only the missing-folder row builds a page; the three redirects add nothing to the counter.
  EXPECT_EQ(site_.index_counter, 1) << "redirects build no page";
}

// A redirect never leads off the site: its location begins with exactly one
// "/", holds no backslash and names the folder found, however the target
// spelled its way there.
TEST_F(RequestHandler, RedirectsStayOnTheSite) {
  // Makes a folder to redirect to and one whose name holds a blank and "&". The location must
  // write the blank as "%20" and keep "&" as it is.
  scratch_.MakeFolder("site/sub");
  scratch_.MakeFolder("site/a b&c");
  struct Row { const char* target; const char* location; };
  // Every target reaches sub through something that looks like a second host: doubled or escaped
  // slashes and backslashes, or "%2e%2e" for "..". The location is built from the folder actually
  // found, so every row comes back to "/sub/". A backslash in the query is escaped as "%5C".
  const Row rows[] = {
      {"//evil.example/%2e%2e/sub", "/sub/"},
      {"/\\evil.example/%2e%2e%2fsub", "/sub/"},
      {"/%2fevil.example/%2e%2e/sub", "/sub/"},
      {"/%2Fevil.example/..%2Fsub", "/sub/"},
      {"/%5cevil.example/%2e%2e/sub", "/sub/"},
      {"/%5Cevil.example/%2e%2e%5csub", "/sub/"},
      {"/\\\\evil.example/%2e%2e/sub", "/sub/"},
      {"///evil.example/../sub", "/sub/"},
      {"//evil.example/%2e%2e/sub?next=//evil.example\\x", "/sub/?next=//evil.example%5Cx"},
      {"/docs/./../sub#x", "/sub/"},
      {"/a%20b&c", "/a%20b&c/"},
      {"/docs?x=1&y", "/docs/?x=1&y"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const Reply reply = Get(row.target);
    EXPECT_EQ(reply.head.result(), http::status::moved_permanently);
    const std::string location = Field(reply, http::field::location);
    EXPECT_EQ(location, row.location);
    // A location starting with "//" would be taken by a browser as a path to another host, and
    // browsers may treat a backslash as a slash. So exactly one leading slash and no backslash are
    // required.
    EXPECT_TRUE(location.starts_with("/") && !location.starts_with("//"));
    EXPECT_EQ(location.find('\\'), std::string::npos);
    // Following the location must give 200, so it names the folder itself rather than another
    // redirect or a missing name.
    EXPECT_EQ(Get(location).head.result(), http::status::ok) << "the location names the folder";
  }
  // A target that does not begin with "/" is no origin form at all.
  const Reply refused = Get("\\\\evil.example/%2e%2e/sub");
  EXPECT_EQ(refused.head.result(), http::status::bad_request);
  EXPECT_EQ(Field(refused, http::field::location), "<none>");
}

// A file chosen at the root of the file system gives the served folder ""
// (the root): its files and its index pages are served like any other's.
#ifndef _WIN32  // there the root is a drive's, "C:" and a backslash
TEST_F(RequestHandler, TheRootIsServedLikeAnyFolder) {
  // A file chosen at "/" gives the served folder "", and a site made on "" serves the whole file
  // system. Its root page lists tmp/, and the scratch folder's absolute path works as a target.
  EXPECT_EQ(Startup_ServedFolder(L"/x.htm"), L"");
  std::ostringstream console;
  Site root = Site_Make(L"", kPort, console);
  const Reply page = Request_Handle(Make("/"), root);
  EXPECT_EQ(page.head.result(), http::status::ok);
  EXPECT_NE(Body(page).find("href=\"tmp/\""), std::string::npos);
  // The scratch path is absolute, so under the root it names the site's a.htm directly.
  const Reply file = Request_Handle(Make(scratch_.Path("site/a.htm")), root);
  EXPECT_EQ(file.head.result(), http::status::ok);
  EXPECT_EQ(Body(file), "<p>a</p>");
  EXPECT_EQ(Request_Handle(Make(scratch_.Path("site/docs")), root).head.result(),
            http::status::moved_permanently);
  EXPECT_EQ(Request_Handle(Make(scratch_.Path("site/gone.htm")), root).head.result(), http::status::ok);
  // Even from the file system's root, ".." reaches nothing and gets 404.
  EXPECT_EQ(Request_Handle(Make("/.."), root).head.result(), http::status::not_found);
  // Two pages are built, for "/" and the missing gone.htm. The file, the redirect and the 404
  // build none.
  EXPECT_EQ(root.index_counter, 2);
  // The console shows the target, then the mapped path, and for "/" under the root "" the mapped
  // path is a lone backslash.
  EXPECT_EQ(console.str().substr(0, 4), "/\n\\\n");
}

// A missing file or folder right below the root lists the root (the text
// before the name's separator is empty: the root, never the current folder).
TEST_F(RequestHandler, AMissingNameBelowTheRootListsTheRoot) {
  // The working folder is moved into the site, which holds a.htm and docs/ while the root does
  // not. If an empty folder name were resolved against the working folder, those entries would
  // appear in the page.
  std::ostringstream console;
  Site root = Site_Make(L"", kPort, console);
  const std::filesystem::path was = std::filesystem::current_path();
  // The working folder is process-wide. Any of the EXPECTs below can fail without leaving the
  // test, so the line at the end still puts it back.
  std::filesystem::current_path(scratch_.Path("site"));  // holds a.htm and docs/, the root does not
  for (const char* target : {"/nonexist.htm", "/nothere/"}) {
    SCOPED_TRACE(target);
    const Reply page = Request_Handle(Make(target), root);
    EXPECT_EQ(page.head.result(), http::status::ok);
    EXPECT_NE(Body(page).find("href=\"tmp/\""), std::string::npos);
    EXPECT_EQ(Body(page).find("href=\"docs/\""), std::string::npos);
    EXPECT_EQ(Body(page).find("href=\"a.htm\""), std::string::npos);
  }
  std::filesystem::current_path(was);
}
#endif

#ifndef _WIN32  // a folder in use cannot be removed there
// The served folder removed while it is served: a path below it names no
// file and gets the index page, of nothing; nothing around it is listed.
TEST_F(RequestHandler, ARemovedServedFolderListsNothing) {
  // After the site is made, its folder gone/ is removed. Every target, even a.htm that had
  // existed, must then get an HTML page, and beside.htm, next to the removed folder, must never be
  // listed.
  scratch_.Write("gone/a.htm", "a");
  scratch_.Write("beside.htm", "beside");
  std::ostringstream console;
  Site site = Site_Make(scratch_.Text("gone"), kPort, console);
  std::filesystem::remove_all(scratch_.Path("gone"));
  for (const char* target : {"/x.htm", "/a.htm", "/docs/x.htm", "/nothere/", "/"}) {
    SCOPED_TRACE(target);
    const Reply page = Request_Handle(Make(target), site);
    EXPECT_EQ(page.head.result(), http::status::ok);
    const std::string body = Body(page);
    EXPECT_TRUE(body.starts_with("<html")) << body.substr(0, 80);
    // Anchors are written with a tab after "<a", so this counts links. One link means only the
    // parent link is on the page.
    EXPECT_EQ(Count(body, "<a\t"), 1u) << "the parent link alone";
  }
}

// Folders this process may not read, and paths below folders it may not
// enter, name no file it can send: they get the index page (a folder that
// cannot be listed lists nothing), counted and stored like every other. A
// file that exists but may not be read is refused.
TEST_F(RequestHandler, UnreadableFoldersGetIndexPagesUnreadableFilesAreRefused) {
  // Mode 0311 lets others enter nolist but not read it, 0644 lets them read noenter but not enter
  // it, and 0 forbids locked.htm entirely. These bits bind only a user they apply to, so the
  // requests run through RunAsOtherUser, and the test is skipped when that cannot be done.
  scratch_.Write("site/nolist/in.htm", "in");
  scratch_.MakeFolder("site/nolist/sub");
  scratch_.Write("site/noenter/in.htm", "in");
  scratch_.Write("site/locked.htm", "locked");
  ASSERT_EQ(chmod(scratch_.Path("site/nolist").c_str(), 0311), 0);
  ASSERT_EQ(chmod(scratch_.Path("site/noenter").c_str(), 0644), 0);
  ASSERT_EQ(chmod(scratch_.Path("site/locked.htm").c_str(), 0), 0);
  const char* targets[] = {"/nolist/",         "/nolist",          "/nolist/gone.htm", "/nolist/in.htm",
                           "/noenter/gone.htm", "/noenter/in.htm", "/noenter/sub/",    "/locked.htm"};
  // The folder name is taken before the switch. The run's result is returned as text and compared
  // after the run ends.
  const std::wstring folder = scratch_.Text("site");
  const auto run = fixtures::RunAsOtherUser(scratch_.Path(), [&] {
    std::ostringstream console;
    Site site = Site_Make(folder, kPort, console);
    std::string answers;
    for (const char* target : targets) {
      // Each line records the target and status, followed by one of three things. For a redirect
      // it is the location. For a newly built index page it is the page's number, its link and
      // rule counts, and whether the stored copy equals what was sent. For a 200 that built no
      // page it is the body.
      const int32_t counted = site.index_counter;
      const Reply reply = Request_Handle(Make(target), site);
      answers += std::string(target) + " " + std::to_string(static_cast<unsigned>(reply.head.result()));
      if (reply.head.result() == http::status::moved_permanently) {
        answers += " " + Field(reply, http::field::location);
      } else if (site.index_counter != counted) {
        site.index_store->WaitUntilIdle();
        std::string stored;
        // The stored copy is found by the file name made from kPort and this page's number, after
        // the store has gone idle.
        platform::ReadFile(Get_Movik_tmp_date() + Index_FileName(kPort, site.index_counter), stored);
        answers += " page " + std::to_string(site.index_counter) + " links " +
                   std::to_string(Count(Body(reply), "<a\t")) + " rules " +
                   std::to_string(Count(Body(reply), "<hr\t")) +
                   (stored == Body(reply) ? " stored" : " not stored");
      } else if (reply.head.result() == http::status::ok) {
        answers += " " + Body(reply);
      }
      answers += "\n";
    }
    return answers;
  });
  if (!run.text) GTEST_SKIP() << "cannot run as a user that permissions apply to: " << run.why_not;
  // The unlistable folder lists only its parent link, yet a known file inside it is still served.
  // Inside the unenterable folder even the existing in.htm gets an index page. Every page is
  // counted and stored, and only the unreadable file gets 403.
  EXPECT_EQ(*run.text,
            "/nolist/ 200 page 1 links 1 rules 2 stored\n"
            "/nolist 301 /nolist/\n"
            "/nolist/gone.htm 200 page 2 links 1 rules 2 stored\n"
            "/nolist/in.htm 200 in\n"
            "/noenter/gone.htm 200 page 3 links 2 rules 2 stored\n"
            "/noenter/in.htm 200 page 4 links 2 rules 2 stored\n"
            "/noenter/sub/ 200 page 5 links 2 rules 2 stored\n"
            "/locked.htm 403\n");
}
#endif  // _WIN32

// Nothing outside the served folder is ever read or listed, whichever way
// the target is spelled.
TEST_F(RequestHandler, NothingOutsideIsReached) {
  // Each target tries to reach the secret folder beside the site or a system file. The spellings
  // are plain, escaped or mixed ".." and backslashes, more ".." than there are levels, links out,
  // and a NUL byte. Ways out get 404 and NUL gets 400. A doubled leading slash and a drive-letter
  // path stay inside and get an index page of the site.
  struct Row { const char* target; http::status status; };
  const Row rows[] = {
      {"/..", http::status::not_found},
      {"/../secret/secret.txt", http::status::not_found},
      {"/%2e%2e/secret/secret.txt", http::status::not_found},
      {"/%2E%2E%2Fsecret%2Fsecret.txt", http::status::not_found},
      {"/..%5csecret%5csecret.txt", http::status::not_found},
      {"/docs/../../secret/secret.txt", http::status::not_found},
      {"/docs/%2e%2e/%2e%2e/secret/", http::status::not_found},
      {"/a/b/c/../../../../secret/secret.txt", http::status::not_found},
      {"/../../../../../../../../../../../../etc/passwd", http::status::not_found},
      {"/link_out/secret.txt", http::status::not_found},
      {"/link_out/", http::status::not_found},
      {"/link_out", http::status::not_found},
      {"/link_out/missing.htm", http::status::not_found},
      {"/link_out/gone/deeper", http::status::not_found},
      {"/link_file_out", http::status::not_found},
      {"/link_sibling/secret.htm", http::status::not_found},
      {"/link_sibling/", http::status::not_found},
      {"/a.htm%00.txt", http::status::bad_request},
      {"/%00", http::status::bad_request},
      {"//etc/passwd", http::status::ok},  // stays inside: an index page of the site
      {"/C:/Windows/win.ini", http::status::ok},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const Reply reply = Get(row.target);
    EXPECT_EQ(reply.head.result(), row.status);
    const std::string body = Body(reply);
    // Whatever the status, the body must hold neither the secret text, the secret file's name, nor
    // "root:".
    EXPECT_EQ(body.find(testing::kSecret), std::string::npos);
    EXPECT_EQ(body.find("secret.txt"), std::string::npos);
    EXPECT_EQ(body.find("root:"), std::string::npos);
  }
}

#ifndef _WIN32  // links there need a privilege the tests do not have
// Links whose path leaves the served folder on the way but ends inside it,
// and links to an absolute path inside it, are followed like any other.
TEST_F(RequestHandler, LinksThatEndInsideAreFollowedHoweverWritten) {
  // Makes an absolute link to docs, a relative link that climbs out of site and back in, and an
  // absolute link to a.htm. Each ends inside the served folder, so each is followed like the entry
  // it reaches. A folder reached through a link and named without a slash still gets a 301.
  const std::string site = scratch_.Path("site");
  ASSERT_EQ(symlink((site + "/docs").c_str(), scratch_.Path("site/abs_in").c_str()), 0);
  ASSERT_EQ(symlink("../site/docs", scratch_.Path("site/out_and_in").c_str()), 0);
  ASSERT_EQ(symlink((site + "/a.htm").c_str(), scratch_.Path("site/abs_file").c_str()), 0);
  struct Row { const char* target; http::status status; const char* body; };
  const Row rows[] = {
      {"/abs_in/page.htm", http::status::ok, "<p>page</p>"},
      {"/out_and_in/page.htm", http::status::ok, "<p>page</p>"},
      {"/abs_file", http::status::ok, "<p>a</p>"},
      {"/abs_in", http::status::moved_permanently, nullptr},
      {"/out_and_in/", http::status::ok, nullptr},
      {"/a.htm/", http::status::ok, nullptr},  // a file named as a folder: an index page
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    const Reply reply = Get(row.target);
    EXPECT_EQ(reply.head.result(), row.status);
    if (row.body != nullptr) {
      EXPECT_EQ(Body(reply), row.body);
    }
  }
}
#endif  // _WIN32

TEST_F(RequestHandler, HostMustNameThisListener) {
  struct Row { std::optional<std::string> host; unsigned version; bool allowed; };
  const std::string port = std::to_string(kPort);
  const Row rows[] = {
      {"127.0.0.1:" + port, 11, true},
      {"localhost:" + port, 11, true},
      {"LocalHost:" + port, 11, true},
      {"127.0.0.1", 11, false},
      {"localhost", 11, false},
      {"127.0.0.1:80", 11, false},
      {"127.0.0.1:" + port + "0", 11, false},
      {"evil.example:" + port, 11, false},
      {"evil.example", 11, false},
      {"127.0.0.2:" + port, 11, false},
      {"[::1]:" + port, 11, true},
      {"[::1]:80", 11, false},
      {"", 11, false},
      {std::nullopt, 11, false},
      {std::nullopt, 10, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host.value_or("<no Host>") + " HTTP/" + std::to_string(row.version));
    Request request{http::verb::get, "/a.htm", row.version};
    if (row.host) request.set(http::field::host, *row.host);
    const Reply reply = Handle(request);
    EXPECT_EQ(reply.head.result(), row.allowed ? http::status::ok : http::status::bad_request);
    if (!row.allowed) {
      // A refused request must not carry the file's bytes.
      EXPECT_EQ(Body(reply).find("<p>a</p>"), std::string::npos);
    }
  }
  // A second Host field, even after a good one, makes the request 400.
  Request twice = Make("/a.htm");
  twice.insert(http::field::host, "evil.example");
  EXPECT_EQ(Handle(twice).head.result(), http::status::bad_request);
}

// The resource isolation policy, by the Fetch Metadata a browser sends:
// another site may navigate to a page, and nothing else. A refused request
// opens, builds and stores nothing, yet is written to the console.
TEST_F(RequestHandler, OtherSitesMayOnlyNavigate) {
  struct Row {
    std::vector<std::string> sites;  // Sec-Fetch-Site fields, in order
    const char* mode;                 // Sec-Fetch-Mode, nullptr for none
    const char* dest;                 // Sec-Fetch-Dest, nullptr for none
    http::verb method;
    bool allowed;
  };
  using V = http::verb;
  // Requests with no Sec-Fetch-Site pass whatever their mode, and same-origin and none pass too.
  // same-site and cross-site pass only as a GET or HEAD navigation whose destination is document.
  // Any other value, a change of letter case, an empty value or two Sec-Fetch-Site fields gets
  // 403.
  const Row rows[] = {
      {{}, nullptr, nullptr, V::get, true},                     // curl, scripts, old browsers
      {{}, "no-cors", "script", V::get, true},
      {{"same-origin"}, "no-cors", "image", V::get, true},
      {{"same-origin"}, "cors", "empty", V::post, true},
      {{"same-site"}, "no-cors", "script", V::get, false},      // another port of 127.0.0.1
      {{"same-site"}, "navigate", "document", V::get, true},
      {{"none"}, "navigate", "document", V::get, true},          // typed, bookmark, the program
      {{"cross-site"}, "navigate", "document", V::get, true},    // a link from elsewhere
      {{"cross-site"}, "navigate", "document", V::head, true},
      {{"cross-site"}, "navigate", "document", V::post, false},  // a form from elsewhere
      {{"cross-site"}, "navigate", "iframe", V::get, false},
      {{"cross-site"}, "navigate", "frame", V::get, false},
      {{"cross-site"}, "navigate", "object", V::get, false},
      {{"cross-site"}, "navigate", "embed", V::get, false},
      {{"cross-site"}, "no-cors", "script", V::get, false},
      {{"cross-site"}, "no-cors", "image", V::get, false},
      {{"cross-site"}, "no-cors", "style", V::get, false},
      {{"cross-site"}, "no-cors", "empty", V::get, false},       // fetch(url, {mode: "no-cors"})
      {{"cross-site"}, "cors", "empty", V::get, false},
      {{"cross-site"}, "no-cors", "video", V::get, false},
      {{"cross-site"}, nullptr, nullptr, V::get, false},
      {{"cross-site"}, "navigate", nullptr, V::get, false},
      {{"Cross-Site"}, "navigate", "document", V::get, false},  // no value we know
      {{"cross-origin"}, "navigate", "document", V::get, false},
      {{""}, "navigate", "document", V::get, false},
      {{"same-origin", "cross-site"}, "no-cors", "image", V::get, false},
  };
  // Each row is tried on a file, a missing path and a folder, so the decision does not depend on
  // whether the answer would be a file or an index page.
  const char* targets[] = {"/a.htm", "/made/up/path", "/docs/"};
  for (const Row& row : rows) {
    for (const char* target : targets) {
      std::string name = std::string(target) + " " + std::string(http::to_string(row.method));
      for (const std::string& site : row.sites) name += " site=" + site;
      name += std::string(" mode=") + (row.mode ? row.mode : "-") + " dest=" + (row.dest ? row.dest : "-");
      SCOPED_TRACE(name);
      Request request = Make(target, row.method);
      for (const std::string& site : row.sites) request.insert("Sec-Fetch-Site", site);
      if (row.mode) request.set("Sec-Fetch-Mode", row.mode);
      if (row.dest) request.set("Sec-Fetch-Dest", row.dest);
      const int32_t counter = site_.index_counter;
      // The console is cleared before each request, since even a refused request must print its
      // target first.
      console_.str("");
      const Reply reply = Handle(request);
      EXPECT_EQ(console_.str().substr(0, std::string_view(target).size() + 1),
                std::string(target) + "\n");
      std::string head;
      reply.head.Write(head);
      // Every answer, refused or not, carries this header. The written head is searched with its
      // CRLFs around it, so the whole line must match.
      EXPECT_NE(head.find("\r\nCross-Origin-Resource-Policy: same-site\r\n"), std::string::npos);
      if (row.allowed) {
        EXPECT_NE(reply.head.result(), http::status::forbidden);
        continue;
      }
      EXPECT_EQ(reply.head.result(), http::status::forbidden);
      EXPECT_EQ(site_.index_counter, counter) << "no index page built";
      // A refusal opens no file and is plain text; its body text is checked only when the method
      // is not HEAD.
      EXPECT_FALSE(reply.body.File().IsOpen());
      EXPECT_EQ(Field(reply, http::field::content_type), "text/plain");
      if (row.method != V::head) {
        EXPECT_EQ(Body(reply), "403 Forbidden\n");
      }
    }
  }
}

// An image loop of another site builds and stores no page.
TEST_F(RequestHandler, CrossSiteImagesStoreNoPages) {
  // A thousand distinct made-up paths, each a cross-site no-cors image request. Each one is
  // refused before any page is built, so the counter stays 0.
  for (int i = 0; i < 1000; ++i) {
    Request request = Make("/made/up/" + std::to_string(i));
    request.set("Sec-Fetch-Site", "cross-site");
    request.set("Sec-Fetch-Mode", "no-cors");
    request.set("Sec-Fetch-Dest", "image");
    ASSERT_EQ(Handle(request).head.result(), http::status::forbidden);
  }
  EXPECT_EQ(site_.index_counter, 0);
}

// A browser sends Origin with every request but a GET or HEAD navigation or
// no-cors load: with fetches, forms and WebSocket handshakes, which carry
// no Fetch Metadata. Present, it must name one of our own pages, whatever
// else the request says.
TEST_F(RequestHandler, OriginMustBeOurs) {
  const std::string port = std::to_string(kPort);
  struct Row {
    std::vector<std::string> origins;  // Origin fields, in order
    const char* site;                   // Sec-Fetch-Site, nullptr for none
    http::verb method;
    bool allowed;
  };
  using V = http::verb;
  const Row rows[] = {
      {{}, nullptr, V::get, true},                                         // absent
      {{}, nullptr, V::post, true},
      {{"http://127.0.0.1:" + port}, nullptr, V::get, true},              // ours
      {{"http://localhost:" + port}, "same-origin", V::post, true},
      {{"http://LOCALHOST:" + port}, "same-origin", V::get, true},
      {{"http://[::1]:" + port}, nullptr, V::get, true},
      {{"http://localhost:41024"}, nullptr, V::get, false},               // foreign, no metadata
      {{"http://127.0.0.1:41024"}, "same-site", V::get, false},           // another local server
      {{"http://evil.example"}, "cross-site", V::post, false},
      {{"http://evil.example"}, "same-origin", V::get, false},            // a claim we do not believe
      {{"http://127.0.0.1:41024"}, "cross-site", V::get, false},
      {{"https://127.0.0.1:" + port}, nullptr, V::get, false},
      {{"null"}, nullptr, V::get, false},                                 // sandboxed frames, data: pages
      {{"null"}, "cross-site", V::post, false},
      {{""}, nullptr, V::get, false},
      {{"http://127.0.0.1:" + port, "http://evil.example"}, nullptr, V::get, false},
  };
  for (const Row& row : rows) {
    for (const char* target : {"/a.htm", "/made/up/path", "/docs/"}) {
      std::string name = std::string(target) + " " + std::string(http::to_string(row.method));
      for (const std::string& origin : row.origins) name += " origin=" + origin;
      SCOPED_TRACE(name + " site=" + (row.site ? row.site : "-"));
      Request request = Make(target, row.method);
      for (const std::string& origin : row.origins) request.insert(http::field::origin, origin);
      if (row.site) request.set("Sec-Fetch-Site", row.site);
      if (row.allowed) {
        EXPECT_EQ(Handle(request).head.result(), http::status::ok);
      } else {
        // Refusals must also have opened, built and stored nothing, not merely return 403.
        ExpectRefusedWithNothingStored(request);
      }
    }
  }
}

// We speak no WebSocket: a handshake, from anywhere, is refused before the
// target is looked at (browsers send no Fetch Metadata with it).
TEST_F(RequestHandler, WebSocketHandshakesAreRefused) {
  // Every handshake here is refused, whether its Origin is ours, foreign or absent. That includes
  // "WebSocket" in another case and websocket listed after another protocol.
  const std::string ours = "http://127.0.0.1:" + std::to_string(kPort);
  struct Row { const char* upgrade; std::optional<std::string> origin; };
  const Row rows[] = {
      {"websocket", "http://localhost:41024"},
      {"websocket", "http://127.0.0.1:41024"},
      {"websocket", ours},
      {"websocket", std::nullopt},
      {"WebSocket", std::nullopt},
      {"h2c, websocket", std::nullopt},
  };
  for (const Row& row : rows) {
    for (const char* target : {"/made/ws/1", "/a.htm", "/docs/"}) {
      SCOPED_TRACE(std::string(target) + " Upgrade: " + row.upgrade + " Origin: " + row.origin.value_or("-"));
      Request request = Make(target);
      request.set(http::field::connection, "Upgrade");
      request.set(http::field::upgrade, row.upgrade);
      request.set(http::field::sec_websocket_version, "13");
      request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
      if (row.origin) request.set(http::field::origin, *row.origin);
      ExpectRefusedWithNothingStored(request);
    }
  }
}

// A browser's site ignores the port: any other server on 127.0.0.1 is
// "same-site", and is another site all the same. Its requests are decided
// as those of any other site, for every destination.
TEST_F(RequestHandler, SameSiteIsAnotherSite) {
  // The same table runs for same-site and cross-site, so both are held to the same rule. Only a
  // GET or HEAD navigation to a document passes. Frames, embeds, subresources, workers, reports
  // and websocket destinations all get 403 with nothing stored.
  struct Row { const char* mode; const char* dest; http::verb method; bool allowed; };
  using V = http::verb;
  const Row rows[] = {
      {"navigate", "document", V::get, true},  // a link followed
      {"navigate", "document", V::head, true},
      {"navigate", "document", V::post, false},
      {"navigate", "iframe", V::get, false},
      {"navigate", "frame", V::get, false},
      {"navigate", "object", V::get, false},
      {"navigate", "embed", V::get, false},
      {"no-cors", "object", V::get, false},
      {"no-cors", "embed", V::get, false},
      {"no-cors", "script", V::get, false},
      {"cors", "script", V::get, false},  // a module script
      {"no-cors", "image", V::get, false},
      {"no-cors", "style", V::get, false},
      {"cors", "font", V::get, false},
      {"no-cors", "audio", V::get, false},
      {"no-cors", "video", V::get, false},
      {"no-cors", "track", V::get, false},
      {"same-origin", "worker", V::get, false},
      {"same-origin", "sharedworker", V::get, false},
      {"same-origin", "serviceworker", V::get, false},
      {"cors", "manifest", V::get, false},
      {"no-cors", "empty", V::get, false},
      {"cors", "empty", V::get, false},
      {"no-cors", "report", V::post, false},
      {"websocket", "websocket", V::get, false},
  };
  for (const char* site : {"same-site", "cross-site"}) {
    for (const Row& row : rows) {
      for (const char* target : {"/a.htm", "/made/up/path"}) {
        SCOPED_TRACE(std::string(site) + " " + std::string(http::to_string(row.method)) + " " + row.mode +
                     " " + row.dest + " " + target);
        Request request = Make(target, row.method);
        request.set("Sec-Fetch-Site", site);
        request.set("Sec-Fetch-Mode", row.mode);
        request.set("Sec-Fetch-Dest", row.dest);
        if (row.allowed) {
          EXPECT_EQ(Handle(request).head.result(), http::status::ok);
        } else {
          ExpectRefusedWithNothingStored(request);
        }
      }
    }
  }
}

// Another site may keep navigating a window of its own to made-up paths,
// or to a folder under ever new queries, and after each page the browser
// asks for its icon. Each is answered with its index page; at most
// StoreBudget::kPages of them a minute are stored, and the console says so
// once. Our own navigations are stored as always.
TEST_F(RequestHandler, ForeignNavigationsStoreAtMostTheBound) {
  // Makes a navigation to a document carrying the given Sec-Fetch-Site. The same helper serves
  // foreign, typed and same-origin navigations.
  const auto navigation = [&](const std::string& target, const char* site) {
    Request request = Make(target);
    request.set("Sec-Fetch-Site", site);
    request.set("Sec-Fetch-Mode", "navigate");
    request.set("Sec-Fetch-Dest", "document");
    return request;
  };
  // One page of our own is stored first, so the count starts at 1.
  Get("/made/up/own");
  ASSERT_EQ(StoredPages(), 1u);
  std::string last_sent;
  std::string last_target;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    // Every fourth target is docs/ with a new query and the others are made-up paths, alternating
    // cross-site and same-site. Each is followed by a same-origin icon request, which must also be
    // answered.
    const std::string target = i % 4 == 3 ? "/docs/?" + std::to_string(i) : "/made/up/" + std::to_string(i);
    const Reply reply = Handle(navigation(target, i % 2 == 0 ? "cross-site" : "same-site"));
    ASSERT_EQ(reply.head.result(), http::status::ok);
    EXPECT_EQ(Field(reply, http::field::cache_control), "no-store");
    last_sent = Body(reply);
    last_target = target;
    Request icon = Make("/favicon.ico");
    icon.set("Sec-Fetch-Site", "same-origin");
    icon.set("Sec-Fetch-Mode", "no-cors");
    icon.set("Sec-Fetch-Dest", "image");
    ASSERT_EQ(Handle(icon).head.result(), http::status::ok);
  }
  // The last foreign page was answered in full: its body equals what a plain request for the same
  // target now gets.
  EXPECT_EQ(last_sent, Body(Get(last_target))) << "the page as it would be stored";
  // Eighty requests were answered with index pages, yet the counter and the stored pages stop at 2
  // + StoreBudget::kPages, and the warning appears on the console exactly once.
  ASSERT_EQ(site_.index_counter, static_cast<int32_t>(2 + StoreBudget::kPages));
  EXPECT_EQ(StoredPages(), 2 + StoreBudget::kPages);
  EXPECT_EQ(Count(console_.str(), "More than 10 index pages a minute"), 1u);

  // What is not another site's navigation is stored past the bound: our
  // own pages, a typed address, a client that sends no Fetch Metadata.
  Request own = navigation("/made/up/typed", "none");
  Request same_origin = navigation("/made/up/own2", "same-origin");
  // Past the bound, requests that are not another site's navigation are still stored: these three
  // bring the count to 5 + kPages.
  for (const Request& request : {own, same_origin, Make("/made/up/curl")}) {
    EXPECT_EQ(Handle(request).head.result(), http::status::ok);
  }
  EXPECT_EQ(StoredPages(), 5 + StoreBudget::kPages);
  // Files are sent as always.
  EXPECT_EQ(Body(Handle(navigation("/a.htm", "cross-site"))), "<p>a</p>");
}

// An absolute-form target's own host and port must pass the same check as Host, and the scheme
// matches in any case. "*" and a bare relative name are neither form and get 400, and ".." after a
// good host still gets 404.
TEST_F(RequestHandler, AbsoluteFormCarriesItsHost) {
  struct Row { std::string target; http::status status; };
  const std::string port = std::to_string(kPort);
  const Row rows[] = {
      {"http://127.0.0.1:" + port + "/a.htm", http::status::ok},
      {"HTTP://localhost:" + port + "/a.htm?x", http::status::ok},
      {"http://evil.example:" + port + "/a.htm", http::status::bad_request},
      {"http://127.0.0.1:" + port + "/../secret/secret.txt", http::status::not_found},
      {"*", http::status::bad_request},
      {"a.htm", http::status::bad_request},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    EXPECT_EQ(Get(row.target).head.result(), row.status);
  }
}

// An absolute target whose path is empty names "/": the served folder's
// index page.
TEST_F(RequestHandler, AbsoluteFormWithAnEmptyPathIsTheRoot) {
  const std::string address = "http://127.0.0.1:" + std::to_string(kPort);
  // The page names the second it was made in; the rest is the same.
  const auto without_time = [](std::string page) {
    // Cuts from the newline before "Time " up to the next newline, keeping that newline. Pages
    // made in different seconds then compare equal.
    const std::size_t time = page.find("\nTime ");
    if (time != std::string::npos) page.erase(time, page.find('\n', time + 1) - time);
    return page;
  };
  // The plain "/" page is the reference; the absolute targets with no path, with or without a
  // query, must give the same page.
  const std::string root_page = without_time(Body(Get("/")));
  for (const std::string& target : {address, address + "?x=1", "HTTP://localhost:" + std::to_string(kPort)}) {
    SCOPED_TRACE(target);
    const Reply reply = Get(target);
    EXPECT_EQ(reply.head.result(), http::status::ok);
    EXPECT_EQ(Field(reply, http::field::content_type), "text/html");
    EXPECT_EQ(without_time(Body(reply)), root_page);
  }
  // Four pages are built, one for "/" and one for each absolute target, so none is answered from
  // another. A foreign host in absolute form still gets 400.
  EXPECT_EQ(site_.index_counter, 4);
  EXPECT_EQ(Get("http://evil.example:" + std::to_string(kPort)).head.result(), http::status::bad_request);
}

// A page past kIndexSentFromMemory is sent from its stored copy: the reply
// holds no bytes of its own, and sends exactly what was stored.
TEST_F(RequestHandler, ALargeIndexPageIsSentFromItsStoredCopy) {
  // 3000 empty files with 200-character names make the listing long. The stored copy is then
  // checked to be larger than kIndexSentFromMemory, so the case under test really occurs.
  const std::string long_name(200, 'n');
  for (int i = 0; i < 3000; ++i) scratch_.Write("site/big/" + long_name + std::to_string(i) + ".htm", "");
  const Reply reply = Get("/big/");
  site_.index_store->WaitUntilIdle();
  std::string stored;
  ASSERT_EQ(platform::ReadFile(Get_Movik_tmp_date() + Index_FileName(kPort, site_.index_counter), stored), 0);
  ASSERT_GT(stored.size(), kIndexSentFromMemory);
  // An open file and nothing but file pieces show the reply streams the stored copy instead of
  // holding its own bytes. Its length and body must match the stored file exactly.
  EXPECT_TRUE(reply.body.File().IsOpen()) << "sent from memory: the store took longer than it may wait";
  for (const Body::Piece& piece : reply.body.Left()) EXPECT_TRUE(piece.InFile()) << "bytes of its own";
  EXPECT_EQ(Field(reply, http::field::content_length), std::to_string(stored.size()));
  EXPECT_EQ(Field(reply, http::field::cache_control), "no-store");
  EXPECT_TRUE(Body(reply) == stored);
}

TEST_F(RequestHandler, ConsoleShowsTargetThenMappedPath) {
  // The console shows each target as given, then the path it maps to. Escapes are decoded, the
  // query is dropped and separators become backslashes, and ".." stays in the mapped text even
  // though it reaches nothing.
  Get("/docs/a%20b.htm?x=1");
  Get("/../x");
  const std::string folder = scratch_.Path("site");
  EXPECT_EQ(console_.str(), "/docs/a%20b.htm?x=1\n" + folder + "\\docs\\a b.htm\n" +
                                "/../x\n" + folder + "\\..\\x\n");
}

// An absolute target with an empty path is the path "/", on the console as
// in the answer; a served folder whose name holds control characters shows
// them as escapes, as a target's are.
TEST_F(RequestHandler, ConsoleShowsAnEmptyPathAsTheRootAndEscapesTheFolder) {
  Get("http://127.0.0.1:" + std::to_string(kPort));
  // An absolute target with no path maps to the folder followed by one backslash, the same as "/".
  EXPECT_EQ(console_.str(), "http://127.0.0.1:" + std::to_string(kPort) + "\n" + scratch_.Path("site") + "\\\n");
#ifndef _WIN32
  // A served folder whose name holds a newline and an escape byte. On the console these control
  // bytes appear as "%0A" and "%1B", so the name cannot split lines or send control codes to the
  // terminal.
  scratch_.Write("line\nbreak\x1B[2J/a.htm", "a");
  std::ostringstream console;
  Site site = Site_Make(scratch_.Text("line\nbreak\x1B[2J"), kPort, console);
  Request_Handle(Make("/a.htm"), site);
  EXPECT_EQ(console.str(), "/a.htm\n" + scratch_.Path("line%0Abreak%1B[2J") + "\\a.htm\n");
#endif
}

// Targets are resolved once and remembered: asked again, short or long,
// among more targets than are remembered, each answers and shows on the
// console as it did the first time.
TEST_F(RequestHandler, RememberedTargetsAnswerAsTheFirstTime) {
  // Targets of several kinds: a file, a query after "..", missing names, a climb out, a folder to
  // redirect, a NUL escape and a long name. kRememberedTargets + 10 more follow, so some must be
  // dropped and resolved again.
  std::vector<std::string> targets = {"/a.htm", "/docs/../a.htm?x=1", "/gone", "/../x",
                                      "/docs", "/a%00b", "/" + std::string(300, 'x')};
  for (size_t i = 0; i < kRememberedTargets + 10; ++i) targets.push_back("/n" + std::to_string(i));
  const auto answer = [&](const std::string& target) {
    console_.str({});
    const Reply reply = Get(target);
    // An index page tells the time it was made: only its kind is compared.
    const std::string cache = reply.head[http::field::cache_control];
    // Index pages differ by the time they name, so no-store answers are compared by that
    // Cache-Control value instead of their body.
    const std::string body = cache == "no-store" ? cache : Body(reply);
    return std::to_string(static_cast<unsigned>(reply.head.result())) + " " + body + " | " +
           console_.str();
  };
  std::vector<std::string> first;
  for (const std::string& target : targets) first.push_back(answer(target));
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < targets.size(); ++i) {
      // Two more rounds must repeat the first answers exactly in status, body and console text.
      // Afterwards the remembered set is checked not to have grown past kRememberedTargets.
      ASSERT_EQ(answer(targets[i]), first[i]) << targets[i] << ", round " << round;
    }
  }
  EXPECT_LE(site_.targets.size(), kRememberedTargets);
}

TEST_F(RequestHandler, HeadSendsTheHeadAlone) {
  // For a file, an index page and a missing name, HEAD gets the same status, length and type as
  // GET, but an empty body and no open file.
  for (const char* target : {"/a.htm", "/", "/gone"}) {
    SCOPED_TRACE(target);
    const Reply get = Get(target);
    const Reply head = Handle(Make(target, http::verb::head));
    EXPECT_TRUE(head.body.Empty());
    EXPECT_FALSE(head.body.File().IsOpen());
    EXPECT_EQ(head.head.result(), get.head.result());
    EXPECT_EQ(Field(head, http::field::content_length), Field(get, http::field::content_length));
    EXPECT_EQ(Field(head, http::field::content_type), Field(get, http::field::content_type));
  }
}

// Every method is answered as GET is, and the file is left unchanged afterwards, so PUT, DELETE
// and PATCH write nothing.
TEST_F(RequestHandler, EveryMethodGetsTheSameAnswer) {
  for (const http::verb method : {http::verb::post, http::verb::put, http::verb::delete_,
                                  http::verb::options, http::verb::patch}) {
    SCOPED_TRACE(std::string(http::to_string(method)));
    const Reply reply = Handle(Make("/a.htm", method));
    EXPECT_EQ(reply.head.result(), http::status::ok);
    EXPECT_EQ(Body(reply), "<p>a</p>");
  }
  EXPECT_EQ(scratch::Contents(scratch_.Path("site/a.htm")), "<p>a</p>");
}

TEST_F(RequestHandler, KeepAliveFollowsTheRequest) {
  // HTTP/1.1 keeps the connection unless asked to close, and HTTP/1.0 closes unless asked to keep
  // it. Version 9 gets 505 and a close.
  EXPECT_TRUE(Get("/a.htm").head.keep_alive());
  Request close = Make("/a.htm");
  close.set(http::field::connection, "close");
  EXPECT_FALSE(Handle(close).head.keep_alive());
  EXPECT_FALSE(Handle(Make("/a.htm", http::verb::get, 10)).head.keep_alive());
  Request keep10 = Make("/a.htm", http::verb::get, 10);
  keep10.set(http::field::connection, "keep-alive");
  EXPECT_TRUE(Handle(keep10).head.keep_alive());
  const Reply old = Handle(Make("/a.htm", http::verb::get, 9));
  EXPECT_EQ(old.head.result(), http::status::http_version_not_supported);
  EXPECT_FALSE(old.head.keep_alive());
}

TEST_F(RequestHandler, RangesOfAFile) {
  const std::string bytes = testing::OffsetBytes(1000);
  struct Row { const char* range; http::status status; const char* content_range; size_t first; size_t length; };
  const Row rows[] = {
      {"bytes=0-99", http::status::partial_content, "bytes 0-99/1000", 0, 100},
      {"bytes=990-", http::status::partial_content, "bytes 990-999/1000", 990, 10},
      {"bytes=-15", http::status::partial_content, "bytes 985-999/1000", 985, 15},
      {"bytes=0-99999999999999999999999", http::status::partial_content, "bytes 0-999/1000", 0, 1000},
      {"bytes=1000-", http::status::range_not_satisfiable, "bytes */1000", 0, 0},
      {"bytes=99999999999999999999999-", http::status::range_not_satisfiable, "bytes */1000", 0, 0},
      {"bytes=0-1,5-6", http::status::ok, "<none>", 0, 1000},
      {"bytes=5-1", http::status::ok, "<none>", 0, 1000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.range);
    Request request = Make("/offsets.bin");
    request.set(http::field::range, row.range);
    const Reply reply = Handle(request);
    EXPECT_EQ(reply.head.result(), row.status);
    EXPECT_EQ(Field(reply, http::field::content_range), row.content_range);
    EXPECT_EQ(Field(reply, http::field::content_length), std::to_string(row.length));
    EXPECT_EQ(Body(reply), bytes.substr(row.first, row.length));
  }
}

TEST_F(RequestHandler, ConditionalRequests) {
  // Validators are taken from a first GET. A matching ETag or the current Last-Modified gives 304
  // with no body and the same ETag, while another tag or an older date gives 200.
  const Reply first = Get("/a.htm");
  const std::string etag = Field(first, http::field::etag);
  const std::string modified = Field(first, http::field::last_modified);
  ASSERT_NE(etag, "<none>");
  ASSERT_NE(modified, "<none>");

  struct Row { const char* why; http::field name; std::string value; http::status status; };
  const Row rows[] = {
      {"current tag", http::field::if_none_match, etag, http::status::not_modified},
      {"other tag", http::field::if_none_match, "\"x\"", http::status::ok},
      {"current date", http::field::if_modified_since, modified, http::status::not_modified},
      {"old date", http::field::if_modified_since, "Sun, 06 Nov 1994 08:49:37 GMT", http::status::ok},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Request request = Make("/a.htm");
    request.set(row.name, row.value);
    const Reply reply = Handle(request);
    EXPECT_EQ(reply.head.result(), row.status);
    EXPECT_EQ(Field(reply, http::field::etag), etag);
    if (row.status == http::status::not_modified) {
      EXPECT_EQ(Body(reply), "");
    }
  }

  Request both = Make("/a.htm");
  both.set(http::field::if_none_match, "\"x\"");
  both.set(http::field::if_modified_since, modified);
  // With both fields sent, a non-matching If-None-Match decides 200 even though the date matches.
  EXPECT_EQ(Handle(both).head.result(), http::status::ok) << "If-None-Match wins";

  // A POST with the current ETag still gets the full 200.
  Request post = Make("/a.htm", http::verb::post);
  post.set(http::field::if_none_match, etag);
  EXPECT_EQ(Handle(post).head.result(), http::status::ok) << "only GET and HEAD are conditional";
}

TEST_F(RequestHandler, IfRangeOldAndCurrent) {
  // If-Range with the current ETag or date lets bytes 10-19 through as 206. An old tag or date
  // gives the whole 1000 bytes with 200.
  const Reply first = Get("/offsets.bin");
  struct Row { const char* why; std::string if_range; http::status status; };
  const Row rows[] = {
      {"current tag", Field(first, http::field::etag), http::status::partial_content},
      {"current date", Field(first, http::field::last_modified), http::status::partial_content},
      {"old tag", "\"0-0-0-0\"", http::status::ok},
      {"old date", "Sun, 06 Nov 1994 08:49:37 GMT", http::status::ok},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Request request = Make("/offsets.bin");
    request.set(http::field::range, "bytes=10-19");
    request.set(http::field::if_range, row.if_range);
    const Reply reply = Handle(request);
    EXPECT_EQ(reply.head.result(), row.status);
    EXPECT_EQ(Body(reply), row.status == http::status::ok ? testing::OffsetBytes(1000) : "0000000010");
  }
}

TEST_F(RequestHandler, EditedFileGetsNewValidatorAndBody) {
  // After an edit the old ETag no longer matches, so the answer is 200 with a new ETag and the new
  // bytes.
  const Reply before = Get("/a.htm");
  scratch_.Write("site/a.htm", "<p>edited</p>");
  Request request = Make("/a.htm");
  request.set(http::field::if_none_match, Field(before, http::field::etag));
  const Reply after = Handle(request);
  EXPECT_EQ(after.head.result(), http::status::ok);
  EXPECT_NE(Field(after, http::field::etag), Field(before, http::field::etag));
  EXPECT_EQ(Body(after), "<p>edited</p>");
}

TEST(RequestRefuse, ClosesTheConnection) {
  // For each status, Request_Refuse answers with that status, does not keep the connection alive,
  // and gives a Content-Length equal to the bytes it sends.
  for (const http::status status : {http::status::bad_request, http::status::payload_too_large,
                                    http::status::request_header_fields_too_large}) {
    const Reply reply = Request_Refuse(status);
    EXPECT_EQ(reply.head.result(), status);
    EXPECT_FALSE(reply.head.keep_alive());
    EXPECT_EQ(reply.head[http::field::content_length], std::to_string(testing::SentBody(reply).size()));
  }
}

}  // namespace
}  // namespace leafpress
