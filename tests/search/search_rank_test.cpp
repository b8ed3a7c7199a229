// The rank function against FTS5's own bm25() with the same weights, on a
// small table: the same value for every page while each phrase is counted
// in full.

#include <gtest/gtest.h>

#include <string>

#include "search/search_rank.hpp"
#include "search/sqlite_db.hpp"

namespace leafpress::search {
namespace {

class SearchRankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_.Open(":memory:", true), SQLITE_OK);
    ASSERT_EQ(AddRankFunction(db_.get()), SQLITE_OK);
    ASSERT_EQ(db_.Execute("CREATE VIRTUAL TABLE pages USING fts5(body, title)"), SQLITE_OK);
    const char* const rows[][2] = {
        {"the red fox jumps over the lazy dog", "Foxes"},
        {"a red car and a red bus", "Red things"},
        {"dogs and foxes and more dogs", "Animals"},
        {"nothing to see here at all, truly nothing", "Empty"},
        {"red red red fox", "fox"},
    };
    Statement insert;
    ASSERT_EQ(insert.Prepare(db_.get(), "INSERT INTO pages(body, title) VALUES(?1, ?2)"), SQLITE_OK);
    for (const auto& row : rows) {
      insert.Bind(1, row[0]);
      insert.Bind(2, row[1]);
      ASSERT_EQ(insert.Run(), SQLITE_DONE);
    }
  }

  Database db_;
};

TEST_F(SearchRankTest, GivesBm25WithTheTitleWeighedTenfold) {
  Statement both;
  ASSERT_EQ(both.Prepare(db_.get(),
                         "SELECT rowid, leafpress_rank(pages, 1, 5), bm25(pages, 1.0, 10.0) FROM pages"
                         " WHERE pages MATCH ?1"),
            SQLITE_OK);
  for (const char* query :
       {"\"red\"", "\"fox\"", "\"red\" \"fox\"", "\"red fox\"", "\"do\"*", "\"nothing\" \"here\""}) {
    SCOPED_TRACE(query);
    both.Bind(1, query);
    int rows = 0;
    while (both.Step() == SQLITE_ROW) {
      ++rows;
      const double ours = both.Real(1);
      const double theirs = both.Real(2);
      // One phrase: no weight per phrase, so the values differ by a factor
      // common to every page (the order is the same).
      if (std::string(query).find("\" \"") == std::string::npos) EXPECT_GT(ours * theirs, 0);
      else EXPECT_NEAR(ours, theirs, 1e-9) << "page " << both.Integer(0);
    }
    both.Reset();
    EXPECT_GT(rows, 0);
  }
}

TEST_F(SearchRankTest, OnePhraseOrdersAsBm25) {
  Statement ours, theirs;
  const std::string red = "SELECT rowid FROM pages WHERE pages MATCH '\"red\"' ORDER BY ";
  ASSERT_EQ(ours.Prepare(db_.get(), red + "leafpress_rank(pages, 1, 5)"), SQLITE_OK);
  ASSERT_EQ(theirs.Prepare(db_.get(), red + "bm25(pages, 1.0, 10.0)"), SQLITE_OK);
  while (ours.Step() == SQLITE_ROW) {
    ASSERT_EQ(theirs.Step(), SQLITE_ROW);
    EXPECT_EQ(ours.Integer(0), theirs.Integer(0));
  }
  EXPECT_EQ(theirs.Step(), SQLITE_DONE);
}

TEST(EstimatePagesHolding, ExactUnderTheLimitScaledOver) {
  //   EstimatePagesHolding(10, 4000, 7, 1, 100) => 10
  EXPECT_EQ(EstimatePagesHolding(10, 4000, 7, 1, 100), 10);
  //   EstimatePagesHolding(4000, 4000, 2000, 1, 100000) => 200000
  EXPECT_EQ(EstimatePagesHolding(4000, 4000, 2000, 1, 100000), 200000);
}

}  // namespace
}  // namespace leafpress::search
