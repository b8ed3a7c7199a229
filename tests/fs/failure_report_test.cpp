#include "fs/failure_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fs/file_write.hpp"
#include "fs/folder_create.hpp"
#include "platform/scratch_folder.hpp"
#include "support/counted_pauses.hpp"

namespace leafpress {
namespace {

std::vector<std::wstring> reported;

bool Record(const std::wstring& message) {
  reported.push_back(message);
  return true;
}

// Puts a recording reporter in place for one test and the earlier one back.
class FailureReportTest : public ::testing::Test {
 protected:
  FailureReportTest() : earlier_(SetFailureReporter(&Record)) { reported.clear(); }
  ~FailureReportTest() override { SetFailureReporter(earlier_); }

  scratch::ScratchFolder scratch_;

 private:
  FailureReporter earlier_;
};

TEST_F(FailureReportTest, ReportsGoToTheInstalledReporter) {
  EXPECT_TRUE(ReportFailure(L"one"));
  EXPECT_EQ(SetFailureReporter(nullptr), &Record);
  // no reporter installed => false, the message is dropped
  EXPECT_FALSE(ReportFailure(L"dropped"));
  SetFailureReporter(&Record);
  EXPECT_TRUE(ReportFailure(L"two"));
  EXPECT_EQ(reported, (std::vector<std::wstring>{L"one", L"two"}));
}

// The failures fs reports, each once, in its own words.
TEST_F(FailureReportTest, FsFailuresAreReported) {
  scratch_.Write("file", "x");
  std::wstring level = scratch_.Text("file");
  EXPECT_FALSE(Folder_Create(level + L"\\sub"));
  EXPECT_TRUE(Log_Message(L"a message"));
  const fixtures::CountedPauses pauses;
  const std::wstring page = scratch_.Text("missing/page.htm");
  EXPECT_FALSE(SaveUTF8(page.c_str(), L"text", false));
  std::replace(level.begin(), level.end(), L'/', L'\\');  // Folder_Create tidies the path
  EXPECT_EQ(reported, (std::vector<std::wstring>{L"Can't create " + level, L"a message",
                                                 L"Can't open wb  " + page}));
}

}  // namespace
}  // namespace leafpress
