// The watching of folders on a real file system: folders removed, renamed
// and made again, watches let go, and polling where watching fails.

#include "server/live/live_watching.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/file_send.hpp"
#include "platform/platform.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress {
namespace {

using namespace std::chrono_literals;

class LiveWatchingTest : public ::testing::Test {
 protected:
  void Start(LiveWatching::Delivers delivers = platform::FolderWatch::Delivers) {
    scratch_.Write("site/out/page.htm", "one");
    platform::ResolvePath(scratch_.Text("site"), root_);
    watching_ = std::make_shared<LiveWatching>(io_.get_executor(), root_, console_,
                                               platform::FolderWatch::Make, std::move(delivers), 20ms);
    watching_->Start([this](const std::wstring& path, bool) { changed_.insert(path); });
  }
  ~LiveWatchingTest() override { watching_->Stop(); }

  std::wstring Out() const { return root_ + L"/out"; }
  std::wstring Page() const { return Out() + L"/page.htm"; }
  std::filesystem::path Fs(const std::string& path) { return scratch::FsPath(scratch_.Path(path)); }

  // Runs the loop for a while (it stops whenever it runs out of work).
  void Run(std::chrono::milliseconds time) {
    io_.restart();
    io_.run_for(time);
  }
  // Runs the loop until `path` is reported (then forgets what was), or 10 s.
  bool Told(const std::wstring& path) {
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      Run(10ms);
      if (changed_.contains(path)) {
        changed_.clear();
        return true;
      }
    }
    return false;
  }
  // Runs the loop a while: what is reported meanwhile.
  std::set<std::wstring> Meanwhile() {
    changed_.clear();
    Run(200ms);
    return std::exchange(changed_, {});
  }

  scratch::ScratchFolder scratch_;
  boost::asio::io_context io_;
  std::ostringstream console_;
  std::wstring root_;
  std::shared_ptr<LiveWatching> watching_;
  std::set<std::wstring> changed_;
};

TEST_F(LiveWatchingTest, AFolderRemovedAndMadeAgainIsWatchedAgain) {
  Start();
  watching_->Need(Page(), false);
  std::filesystem::remove_all(Fs("site/out"));
  EXPECT_TRUE(Told(Page()));
  EXPECT_EQ(watching_->Polled(), std::set<std::wstring>{Out()});  // until it is back
  scratch_.Write("site/out/page.htm", "two");
  EXPECT_TRUE(Told(Page()));
  EXPECT_TRUE(watching_->Polled().empty());
  // Watched again by the system: an edit is told.
  scratch_.Write("site/out/page.htm", "three");
  EXPECT_TRUE(Told(Page()));
}

TEST_F(LiveWatchingTest, AFolderRenamedAwayIsNoLongerFollowed) {
  Start();
  watching_->Need(Page(), false);
  std::filesystem::rename(Fs("site/out"), Fs("site/away"));
  EXPECT_TRUE(Told(Page()));
  // An edit in the renamed folder is no change of the page's path.
  scratch_.Write("site/away/page.htm", "edited away");
  EXPECT_FALSE(Meanwhile().contains(Page()));
  // A folder made at the old name is watched again.
  scratch_.Write("site/out/page.htm", "new");
  EXPECT_TRUE(Told(Page()));
  scratch_.Write("site/out/page.htm", "newer");
  EXPECT_TRUE(Told(Page()));
}

TEST_F(LiveWatchingTest, AFolderNoPathNeedsIsLetGo) {
  Start();
  scratch_.Write("site/out/other.htm", "x");
  watching_->Need(Page(), false);
  watching_->Need(Out() + L"/other.htm", false);
  watching_->Need(Out(), true);  // an index page of it
  EXPECT_EQ(watching_->Folders(), std::set<std::wstring>{Out()});
  watching_->Release(Page(), false);
  watching_->Release(Out() + L"/other.htm", false);
  EXPECT_EQ(watching_->Folders(), std::set<std::wstring>{Out()});
  watching_->Release(Out(), true);
  EXPECT_EQ(watching_->Folders(), std::set<std::wstring>{});
  scratch_.Write("site/out/page.htm", "edited");
  EXPECT_TRUE(Meanwhile().empty());
}

TEST_F(LiveWatchingTest, FileSystemsThatDoNotReportArePolled) {
  Start([](const std::wstring&) { return false; });
  watching_->Need(Page(), false);
  EXPECT_EQ(watching_->Polled(), std::set<std::wstring>{Out()});
  scratch_.Write("site/out/page.htm", "a longer text");
  EXPECT_TRUE(Told(Page()));
  EXPECT_NE(console_.str().find("does not report changes"), std::string::npos) << console_.str();
}

TEST_F(LiveWatchingTest, NothingOutsideTheServedFolder) {
  Start();
  watching_->Need(scratch_.Text("elsewhere/file.htm"), false);
  EXPECT_TRUE(watching_->Folders().empty());
}

}  // namespace
}  // namespace leafpress
