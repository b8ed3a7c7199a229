/*
 * Tests where the live script tag goes into a page, the entity tag and script of live pages, and
 * their paths. The tag goes before the last body end tag, whatever its letter case, and otherwise
 * at the very end. A backwards read of the same file, in blocks of any size, must find the same
 * point as the in-memory search.
 */
#include "server/live/live_page.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/scratch_folder.hpp"

namespace leafpress {
namespace {

TEST(LivePage, ScriptGoesBeforeTheLastBodyEndElseAtTheEnd) {
  const std::string tag = Live_ScriptTag(8080);
  scratch::ScratchFolder scratch;
  struct Row { std::string page; std::string expected; };
  const Row rows[] = {
      {"<p>a</p></body></html>", "<p>a</p>" + tag + "</body></html>"},
      {"<p>a</p>", "<p>a</p>" + tag},                                    // none
      {"", tag},
      {"<P>a</BODY></HTML>", "<P>a" + tag + "</BODY></HTML>"},           // upper case
      {"a</body>b</Body>c", "a</body>b" + tag + "</Body>c"},             // several: the last
      {"a</body>\n<!-- </body> -->\n", "a</body>\n<!-- " + tag + "</body> -->\n"},  // in a comment
      {"a</body >", "a" + tag + "</body >"},
      {"a</body\n>", "a" + tag + "</body\n>"},
      {"a</body", "a" + tag + "</body"},                                 // cut short
      {"a</bodyguard>", "a</bodyguard>" + tag},                          // another name
      {"a</bod", "a</bod" + tag},
      {"</body>x<", tag + "</body>x<"},                                  // at the very start
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    EXPECT_EQ(Live_Insert(row.page, 8080), row.expected);
    // The insertion point is the offset where the tag starts in the expected text. For
    // "a</body>b</Body>c" that is 9, just before "</Body>".
    EXPECT_EQ(Live_InsertionPoint(row.page), row.expected.find(tag));
    // The same found in a file read backwards, whatever its blocks cut.
    scratch.Write("page.htm", row.page);
    platform::FileHandle file;
    ASSERT_EQ(platform::OpenForSending(scratch.Text("page.htm"), file), 0);
    // Block sizes below, at and above the seven characters of "</body>" split an end tag across
    // reads at every offset; 64 holds every row whole.
    for (const std::size_t block : {1, 2, 3, 6, 7, 8, 64}) {
      SCOPED_TRACE(block);
      // The page's length is passed as the file's size, so the search starts from the end of the
      // written bytes.
      EXPECT_EQ(Live_FileInsertionPoint(file, row.page.size(), block), row.expected.find(tag));
    }
  }
  // "<p>a</body></html>" => 4     "<p>a" => 4     "</BODY>x</body>" => 8
  EXPECT_EQ(Live_InsertionPoint("<p>a</body></html>"), 4u);
  EXPECT_EQ(Live_InsertionPoint("<p>a"), 4u);
  // Only the last end tag counts, whatever its case, so the upper-case one at offset 0 is passed
  // over for the one at 8.
  EXPECT_EQ(Live_InsertionPoint("</BODY>x</body>"), 8u);
}

TEST(LivePage, EntityTagDiffersFromTheFiles) {
  // "\"5-abc\"" => "\"5-abc-live\""
  EXPECT_EQ(Live_ETag("\"5-abc\""), "\"5-abc-live\"");
  EXPECT_NE(Live_ETag("\"5-abc\""), "\"5-abc\"");
}

TEST(LivePage, TheTagNamesTheScriptByItsAddress) {
  //   8080 => "<script src=\"http://127.0.0.1:8080/.leafpress/live.js\"></script>"
  EXPECT_EQ(Live_ScriptTag(8080), "<script src=\"http://127.0.0.1:8080/.leafpress/live.js\"></script>");
  EXPECT_EQ(Live_Insert("<p>a</body></html>", 8080), "<p>a" + Live_ScriptTag(8080) + "</body></html>");
  EXPECT_EQ(Live_InsertionPoint("<p>a</body></html>"), 4u);
}

TEST(LivePage, ScriptListensWithServerSentEventsOnOurPath) {
  const std::string_view script = Live_Script();
  EXPECT_NE(script.find("new EventSource(`${EVENTS}?"), std::string_view::npos);
  EXPECT_NE(script.find("const EVENTS = \"/.leafpress/events\""), std::string_view::npos);
  EXPECT_NE(script.find("new SharedWorker("), std::string_view::npos);
  // Events come only through EventSource; the script never names WebSocket.
  EXPECT_EQ(script.find("WebSocket"), std::string_view::npos);
  // Both paths sit under the reserved prefix.
  EXPECT_TRUE(kLiveScriptPath.starts_with(kLivePrefix));
  EXPECT_TRUE(kLiveEventsPath.starts_with(kLivePrefix));
  EXPECT_NE(Live_ScriptTag(8080).find(kLiveScriptPath), std::string_view::npos);
}

}  // namespace
}  // namespace leafpress
