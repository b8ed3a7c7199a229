/*
 * Table-driven GoogleTest cases check how the search routes put the search form into served pages,
 * and which request paths those routes claim. Each table row pairs an input with the expected
 * result, and the loop prints the input when a row fails. Path strings go through utf8::Decode and
 * Target_Resolve, so the checks see resolved paths: "/x/../.leafpress/search" behaves like
 * "/.leafpress/search". Route ownership is checked against two Site values, one holding a search
 * index and one left default.
 */
#include "server/answers/search_routes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "search/search_render.hpp"
#include "server/answers/server_path.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

// Decodes the UTF-8 text and resolves it into a TargetPath, so the path tables can be written as
// plain narrow strings.
TargetPath PathOf(const std::string& text) { return Target_Resolve(utf8::Decode(text)); }

TEST(SearchRoutes, TheFormGoesJustAfterTheBodyTag) {
  const std::string form = search::Search_Form();
  struct Row { std::string page, sent; };
  // Whitespace before '>' still counts as a body tag, "<bodyguard>" does not, and an unclosed
  // "<body" or a missing tag puts the form at the very front.
  const Row rows[] = {
      // "<html><body><table>" => "<html><body><form ...>...</form><table>"
      {"<html><body><table>", "<html><body>" + form + "<table>"},
      {"<html><head></head><body><table></table></body></html>",
       "<html><head></head><body>" + form + "<table></table></body></html>"},
      {"<body>", "<body>" + form},
      {"<html\t>\t<body\t>\t<table", "<html\t>\t<body\t>" + form + "\t<table"},
      {"<bodyguard><body class=\"x\">", "<bodyguard><body class=\"x\">" + form},
      {"<body", form + "<body"},
      {"no body tag", form + "no body tag"},
      {"", form},
  };
  for (const Row& row : rows) EXPECT_EQ(Search_InsertForm(row.page), row.sent) << row.page;
}

TEST(SearchRoutes, TheFormPointIsJustAfterTheBodyStartTag) {
  struct Row { std::string page; size_t point; };
  // The point is the offset just past the body tag's '>': "<html><body>" is 12 characters long, so
  // the point is 12. Zero means the form goes at the front.
  const Row rows[] = {
      // "<html><body><table>" => 12    "<body\t>x" => 7    "<bodyx>" => 0
      {"<html><body><table>", 12},
      {"<body\t>x", 7},
      {"<bodyx>", 0},
      {"<body", 0},
      {"", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(Search_FormPoint(row.page), row.point) << row.page;
}

TEST(SearchRoutes, AnIndexPageInPiecesGetsTheFormInThePieceWithTheBodyTag) {
  const std::string form = search::Search_Form();
  const auto piece = [](const char* text) { return std::make_shared<const std::string>(text); };
  // The shared flags check pointer identity, so only the piece that gains the form is rebuilt and
  // the other piece is reused as is.
  struct Row { IndexPageBytes page; std::string sent; bool head_shared; bool body_shared; };
  const IndexPageBytes head_has_it{piece("<html><body>"), piece("<table>")};
  const IndexPageBytes listing_has_it{piece("<html>"), piece("<body><table>")};
  const IndexPageBytes one_piece{nullptr, piece("<body><table>")};
  const IndexPageBytes no_tag{piece("<p>"), piece("<table>")};
  // With no body tag, the form is prepended to the head piece. A null head still compares equal to
  // the input, so it counts as shared.
  const Row rows[] = {
      {head_has_it, "<html><body>" + form + "<table>", false, true},
      {listing_has_it, "<html><body>" + form + "<table>", true, false},
      {one_piece, "<body>" + form + "<table>", true, false},
      {no_tag, form + "<p><table>", false, true},
  };
  for (const Row& row : rows) {
    const IndexPageBytes sent = Search_InsertForm(row.page);
    EXPECT_EQ(sent.Text(), row.sent);
    EXPECT_EQ(sent.head == row.page.head, row.head_shared) << row.sent;
    EXPECT_EQ(sent.body == row.page.body, row.body_shared) << row.sent;
  }
}

TEST(SearchRoutes, OnlyTheTwoAddressesAreOwnedAndOnlyWithSearch) {
  struct Row { const char* path; bool server_path; bool owned; };
  // Only the exact names "search" and "search.json" are owned. The server prefix matches in any
  // case, but the file name must match exactly.
  const Row rows[] = {
      // "/.leafpress/search" => true   "/.leafpress/search.json" => true
      {"/.leafpress/search", true, true},
      {"/.leafpress/search.json", true, true},
      // "/.leafpress/search/" => false  "/.LEAFPRESS/search" => true
      {"/.leafpress/search/", true, false},
      {"/.LEAFPRESS/search", true, true},
      {"/x/../.leafpress/search", true, true},
      {"/.leafpress/Search", true, false},
      {"/.leafpress/live.js", true, false},
      {"/.leafpress/", true, false},
      {"/docs/.leafpress/search", false, false},
      {"/search", false, false},
  };
  Site without;
  Site with;
  // Any index makes these routes owned, and the index's directory need not exist for this. The
  // default Site owns none of the paths.
  with.search = std::make_shared<search::SearchIndex>(L"/nonexistent", L"", nullptr);
  for (const Row& row : rows) {
    const TargetPath path = PathOf(row.path);
    EXPECT_EQ(Target_IsServerPath(path), row.server_path) << row.path;
    EXPECT_EQ(SearchRoute_Owns(with, path), row.owned) << row.path;
    EXPECT_FALSE(SearchRoute_Owns(without, path)) << row.path;
  }
}

TEST(ServerPath, TheServersOwnPathsAndFiles) {
  struct Row { const char* path; bool server_path; };
  // The prefix counts only at the root, in any case, including the bare "/.leafpress" but not
  // "/.leafpressx".
  const Row rows[] = {
      // "/.leafpress/x" => true    "/.LeafPress/" => true    "/a/.leafpress/x" => false
      {"/.leafpress/x", true},
      {"/.LeafPress/", true},
      {"/a/.leafpress/x", false},
      {"/.leafpress", true},
      {"/.leafpressx/y", false},
  };
  for (const Row& row : rows) EXPECT_EQ(Target_IsServerPath(PathOf(row.path)), row.server_path) << row.path;
  // "/.leafpress/search", L"search" => true    "/.leafpress/search/" => false
  EXPECT_TRUE(Target_IsServerFile(PathOf("/.leafpress/search"), L"search"));
  EXPECT_FALSE(Target_IsServerFile(PathOf("/.leafpress/search/"), L"search"));
  EXPECT_FALSE(Target_IsServerFile(PathOf("/.leafpress/search"), L"live.js"));
}

}  // namespace
}  // namespace leafpress
