// Faults of the machine under the server: a work folder that cannot be
// written, a disk that fills while a page is stored, several processes
// tracing into one new log file, and files that are removed, cut or grow
// while they are being sent.

#include <fcntl.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>

#include "env/trace_log.hpp"
#include "env/work_folder.hpp"
#include "server/handler_fixture.hpp"
#include "server/answers/index_response.hpp"
#include "server/raw_connection.hpp"
#include "server/answers/request_handler.hpp"
#include "server/server_fixture.hpp"
#include "support/child_process.hpp"
#include "support/local_time.hpp"
#include "support/trace_files.hpp"
#include "support/sent_body.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::RequestText;

constexpr uint16_t kPort = 50123;

Request GetRequest(const std::string& target) {
  Request request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(kPort));
  return request;
}

// Every file below a folder whose name ends in ".htm": stored index pages.
std::vector<std::string> StoredPages(const std::string& folder) {
  std::vector<std::string> pages;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".htm") pages.push_back(it->path().string());
  }
  return pages;
}

// ---- the work folder ----------------------------------------------------------------

// Root may write anywhere, so the folders are blocked by files: the
// temporary folder names a file, and a file stands where the fallback work
// folder would be. The page is sent from memory, and the failed store is
// one line of the trace log.
TEST(Faults, UnwritableWorkFolderStillServesIndexPages) {
  scratch::ScratchFolder scratch;
  testing::MakeSite(scratch);
  setenv("TMPDIR", scratch.Write("not_a_folder", "x").c_str(), 1);
  scratch.Write("home/.local/share/Temp/Temp/Movik.tmp", "in the way");
  std::ostringstream console;
  Site site = Site_Make(scratch.Text("site"), kPort, console);

  const Reply reply = Request_Handle(GetRequest("/"), site);
  site.index_store->WaitUntilIdle();
  const std::string page = testing::SentBody(reply);
  EXPECT_EQ(reply.head.result(), http::status::ok);
  EXPECT_TRUE(page.starts_with("<html"));
  EXPECT_TRUE(page.ends_with("</html>"));
  EXPECT_NE(page.find("href=\"a.htm\""), std::string::npos);
  EXPECT_TRUE(StoredPages(scratch.Path("home")).empty()) << "nothing could be stored";

  int store_failures = 0;
  for (const auto& entry : fixtures::TraceEntries(scratch)) {
    if (entry.message.starts_with(L"Can't open wb  ")) {
      ++store_failures;
      EXPECT_TRUE(entry.message.ends_with(Index_FileName(kPort, 1))) << utf8::Encode(entry.message);
    }
  }
  EXPECT_EQ(store_failures, 1);
}

// ---- the one request thread ---------------------------------------------------------

// Root may write anywhere, so the work folder and its fallback are blocked
// by files standing where they would go.
void BlockWorkFolders(const scratch::ScratchFolder& scratch) {
  scratch.Write("tmp/Movik.tmp", "in the way");
  scratch.Write("home/.local/share/Temp/Temp/Movik.tmp", "in the way");
}

void UnblockWorkFolders(const scratch::ScratchFolder& scratch) {
  std::filesystem::remove(scratch.Path("tmp/Movik.tmp"));
  std::filesystem::remove(scratch.Path("home/.local/share/Temp/Temp/Movik.tmp"));
}

int StoreFailuresTraced(const scratch::ScratchFolder& scratch) {
  int failures = 0;
  for (const auto& entry : fixtures::TraceEntries(scratch)) {
    if (entry.message.starts_with(L"Can't open wb  ")) ++failures;
  }
  return failures;
}

// Asks for "/" on one connection and, once the server is at it, for a file
// on a second one: how long the file took. Both answers are checked.
std::chrono::milliseconds FileTimeBesideAnIndexPage(const testing::RunningServer& server) {
  const uint16_t port = server.Port();
  testing::TestClient index(port, 30s);
  testing::TestClient file(port, 30s);
  const std::size_t written = server.Console().size();
  EXPECT_TRUE(index.Send(RequestText("/", port)));
  // The server writes a request's console lines as it takes it up.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (server.Console().size() == written && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_NE(server.Console().size(), written) << "the server did not take up \"/\"";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(file.Send(RequestText("/a.htm", port)));
  const auto got = file.Read();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(got && got->result() == http::status::ok && got->body() == "<p>a</p>");
  const auto page = index.Read();
  EXPECT_TRUE(page && page->result() == http::status::ok && page->body().ends_with("</html>"));
  return std::chrono::duration_cast<std::chrono::milliseconds>(took);
}

// Polls `done` for up to five seconds.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// While no page can be stored, index pages are answered from memory at
// once and a file request on another connection is not held (0.5 s is a
// bound with a wide margin: before, it waited the store's ten seconds); each
// page not stored is one trace line, and storing resumes by itself once the
// folder can be written again.
TEST(Faults, UnwritableWorkFolderHoldsNoOtherConnection) {
  scratch::ScratchFolder scratch;
  testing::MakeSite(scratch);
  BlockWorkFolders(scratch);
  testing::RunningServer server(scratch.Text("site"));
  ASSERT_TRUE(server.Bound());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_LT(FileTimeBesideAnIndexPage(server), 500ms);
  }
  // The store tries the pages of the rounds on its own thread, and nothing
  // outside the server shows when it is done but their trace lines.
  EXPECT_TRUE(Eventually([&] { return StoreFailuresTraced(scratch) == 3; }));
  EXPECT_EQ(StoreFailuresTraced(scratch), 3) << "one line per page not stored";
  EXPECT_TRUE(StoredPages(scratch.Path("tmp")).empty());

  UnblockWorkFolders(scratch);
  testing::TestClient client(server.Port());
  ASSERT_TRUE(client.Send(RequestText("/docs/", server.Port())));
  const auto page = client.Read();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->result(), http::status::ok);
  // Still failing when it was asked for, the page was answered at once and
  // is written meanwhile: wait for the whole of it, not for the file alone.
  EXPECT_TRUE(Eventually([&] {
    const auto stored = StoredPages(scratch.Path("tmp"));
    return stored.size() == 1 && scratch::Contents(stored[0]) == page->body();
  }));
  const auto stored = StoredPages(scratch.Path("tmp"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(scratch::Contents(stored[0]), page->body());
  EXPECT_EQ(StoreFailuresTraced(scratch), 3);
}

// Another process holds the lock of the hour's trace file and never lets
// go while the server has a failure to trace: no connection waits for it.
TEST(Faults, HeldTraceLogHoldsNoOtherConnection) {
  const fixtures::PinnedLocalTime noon{12, 0, 0};  // far from the next hour
  scratch::ScratchFolder scratch;
  testing::MakeSite(scratch);
  BlockWorkFolders(scratch);  // the first index page has a failure to trace
  const std::string folder = fixtures::TraceFolder(scratch);
  std::filesystem::create_directories(folder);
  const std::string hour_file = folder + "/" + fixtures::LocalText(std::time(nullptr), "%m%d_%H") + ".txt";
  const int holder = open(hour_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  testing::RunningServer server(scratch.Text("site"));
  ASSERT_TRUE(server.Bound());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_LT(FileTimeBesideAnIndexPage(server), 500ms);
  }
  close(holder);
}

// ---- a full disk --------------------------------------------------------------------

constexpr const char* kSkipMark = "SKIP: ";

// Mounts a small file system of its own at `folder`, visible to this process
// only; false (with the reason on the standard error stream) where the
// machine does not allow it.
bool MountPrivateTmpfs(const std::string& folder, const char* size) {
  if (unshare(CLONE_NEWNS) != 0) {
    std::cerr << kSkipMark << "no private mount namespace here (unshare: " << strerror(errno) << ")\n";
    return false;
  }
  // Keep the new mount out of the parent's namespace.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
    std::cerr << kSkipMark << "cannot mount a tmpfs (" << strerror(errno) << ")\n";
    return false;
  }
  return true;
}

// Fills the file system that holds `folder` to the last byte, then frees
// `left` bytes again.
void FillLeaving(const std::string& folder, off_t left) {
  const std::string filler = folder + "/filler";
  const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string block(4096, 'f');
  off_t size = 0;
  for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) size += n;
  [[maybe_unused]] const int ignored = ftruncate(fd, std::max<off_t>(0, size - left));
  close(fd);
}

// Every file below a folder but the filler: what storing pages left.
std::vector<std::string> FilesLeft(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() != "filler") files.push_back(entry.path().string());
  }
  return files;
}

// The disk can hold only the first 4 KiB of a page: the page sent is still
// the whole page, never a cut copy, and a page that cannot be stored whole
// leaves nothing, neither cut nor empty, under any name. Once there is room
// again, pages are stored whole.
TEST(FaultsChild, DiskFullWhileAPageIsStored) {
  if (!fixtures::InTestChild()) GTEST_SKIP() << "runs in a child process";
  scratch::ScratchFolder scratch;
  for (int i = 0; i < 300; ++i) {
    scratch.Write("site/a page with a rather long name, number " + std::to_string(i) + ".htm", "x");
  }
  const std::string small = scratch.MakeFolder("small");
  if (!MountPrivateTmpfs(small, "256k")) return;
  struct Unmount {
    std::string folder;
    ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }  // before the scratch folder goes
  } unmount{small};
  setenv("TMPDIR", small.c_str(), 1);
  const std::wstring dated = Get_Movik_tmp_date();  // made while there is room
  FillLeaving(small, 4096);

  std::ostringstream console;
  Site site = Site_Make(scratch.Text("site"), kPort, console);
  const Reply reply = Request_Handle(GetRequest("/"), site);
  site.index_store->WaitUntilIdle();
  const std::string page = testing::SentBody(reply);
  EXPECT_EQ(reply.head.result(), http::status::ok);
  EXPECT_GT(page.size(), 4096u * 2);
  EXPECT_TRUE(page.ends_with("</html>")) << "the whole page";
  EXPECT_NE(page.find("number 299.htm"), std::string::npos);
  EXPECT_EQ(reply.head[http::field::content_length], std::to_string(page.size()));

  for (int i = 0; i < 5; ++i) Request_Handle(GetRequest("/"), site);
  site.index_store->WaitUntilIdle();
  EXPECT_TRUE(FilesLeft(small).empty()) << "nothing of the pages not stored";

  std::filesystem::remove(small + "/filler");
  const Reply stored_reply = Request_Handle(GetRequest("/"), site);
  site.index_store->WaitUntilIdle();
  const std::vector<std::string> stored = FilesLeft(small);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].ends_with(utf8::Encode(Index_FileName(kPort, 7))));
  // Still failing when asked for, the page was answered from the bytes the store shares.
  EXPECT_EQ(scratch::Contents(stored[0]), testing::SentBody(stored_reply)) << "whole";
}

TEST(Faults, DiskFullWhileAPageIsStored) {
  scratch::ScratchFolder scratch;  // the child makes its own below this one's TMPDIR
  const auto child = fixtures::RunTestInChild("FaultsChild.DiskFullWhileAPageIsStored");
  if (const size_t skip = child.error_text.find(kSkipMark); skip != std::string::npos) {
    GTEST_SKIP() << child.error_text.substr(skip);
  }
  EXPECT_EQ(child.exit_code, 0) << child.error_text;
}

// ---- several processes, one new log file ----------------------------------------------

TEST(FaultsChild, TracesFiftyEntries) {
  if (!fixtures::InTestChild()) GTEST_SKIP() << "runs in a child process";
  const std::wstring message = L"entry of process " + std::to_wstring(getpid()) + L" " +
                               std::wstring(500, L'x');
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(mv_Trace(message));
}

// Four processes start tracing at once into an hour's file that none of
// them has made yet: the file gets one header, and every entry arrives
// whole, on its own line.
TEST(Faults, FourProcessesStartOneLogFileTogether) {
  scratch::ScratchFolder scratch;
  const fixtures::PinnedLocalTime at(10, 30, 0);  // children inherit the zone: one hour file
  std::vector<fixtures::Child> children;
  for (int i = 0; i < 4; ++i) children.push_back(fixtures::StartTestInChild("FaultsChild.TracesFiftyEntries"));
  for (const auto& child : children) EXPECT_EQ(fixtures::WaitForChild(child).exit_code, 0);

  const std::string folder = fixtures::TraceFolder(scratch);
  const auto names = fixtures::TraceFileNames(folder);
  ASSERT_EQ(names.size(), 1u);
  const std::string bytes = scratch::Contents(folder + "/" + names[0]);
  ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
  const std::wstring text = fixtures::DecodeUtf16le(bytes.substr(2));
  EXPECT_EQ(text.find(L'\xFEFF'), std::wstring::npos) << "one byte-order mark, at the start";
  size_t lines = 0;
  for (size_t at = 0; (at = text.find(L"\r\n", at)) != std::wstring::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 1u + 4 * 50) << "one header line and every entry";
  const auto entries = fixtures::TraceEntries(folder);
  ASSERT_EQ(entries.size(), 4u * 50);
  for (const auto& entry : entries) {
    ASSERT_EQ(entry.program, L"leafpress_tests");
    ASSERT_TRUE(entry.message.starts_with(L"entry of process ") &&
                entry.message.ends_with(std::wstring(500, L'x')))
        << utf8::Encode(entry.message.substr(0, 80));
  }
}

// ---- files that change while they are sent --------------------------------------------

class ChangingFile : public ::testing::Test {
 protected:
  static constexpr uint64_t kSize = 64ull << 20;

  ChangingFile() : server_((MakeBigFile(scratch_), scratch_.Text("site"))) {}

  static void MakeBigFile(const scratch::ScratchFolder& scratch) {
    scratch.Write("site/a.htm", "<p>a</p>");
    const std::string big = scratch.Write("site/big.bin", "");
    [[maybe_unused]] const int ignored = truncate(big.c_str(), static_cast<off_t>(kSize));
  }

  void SetUp() override { ASSERT_TRUE(server_.Bound()); }

  std::string Get(const std::string& target) const { return RequestText(target, server_.Port()); }
  std::string BigPath() const { return scratch_.Path("site/big.bin"); }

  void ExpectStillServing() const {
    testing::TestClient client(server_.Port(), 2s);
    ASSERT_TRUE(client.Send(Get("/a.htm")));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body(), "<p>a</p>");
  }

  scratch::ScratchFolder scratch_;
  testing::RunningServer server_;
};

// The file is open before its head is sent: removing its name changes
// nothing for the download under way.
TEST_F(ChangingFile, RemovedWhileSentArrivesWhole) {
  RawConnection client(server_.Port());
  ASSERT_TRUE(client.Send(Get("/big.bin") + Get("/a.htm")));
  const auto head = client.ReadHead(10s);
  ASSERT_TRUE(head);
  ASSERT_EQ(testing::ContentLengthOf(*head), kSize);
  ASSERT_EQ(unlink(BigPath().c_str()), 0);
  EXPECT_EQ(client.ReadBody(kSize, 30s), kSize);
  ASSERT_TRUE(client.ReadHead(10s)) << "the next answer follows";
  EXPECT_EQ(client.ReadUntilClosed(500ms), "<p>a</p>");
  ExpectStillServing();
}

// Cut short after its length went out: the promised length cannot be kept,
// so the connection ends early instead of leaving the client waiting.
TEST_F(ChangingFile, TruncatedWhileSentEndsTheConnection) {
  RawConnection client(server_.Port());
  ASSERT_TRUE(client.Send(Get("/big.bin") + Get("/a.htm")));
  const auto head = client.ReadHead(10s);
  ASSERT_TRUE(head);
  ASSERT_EQ(testing::ContentLengthOf(*head), kSize);
  ASSERT_EQ(truncate(BigPath().c_str(), 1 << 20), 0);
  EXPECT_LT(client.ReadBody(kSize, 20s), kSize);
  EXPECT_TRUE(client.ClosedByServer()) << "the server ended it, not the clock";
  ExpectStillServing();
}

// Grown while sent: exactly the length announced goes out, so the next
// answer on the connection still parses.
TEST_F(ChangingFile, GrownWhileSentSendsTheAnnouncedLength) {
  RawConnection client(server_.Port());
  ASSERT_TRUE(client.Send(Get("/big.bin") + Get("/a.htm")));
  const auto head = client.ReadHead(10s);
  ASSERT_TRUE(head);
  ASSERT_EQ(testing::ContentLengthOf(*head), kSize);
  {
    std::ofstream grow(BigPath(), std::ios::binary | std::ios::app);
    grow << std::string(1 << 20, 'g');
  }
  EXPECT_EQ(client.ReadBody(kSize, 30s), kSize);
  const auto next = client.ReadHead(10s);
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->starts_with("HTTP/1.1 200 ")) << *next;
  EXPECT_EQ(client.ReadBody(8, 5s), 8u);
  ExpectStillServing();
}

}  // namespace
}  // namespace leafpress
