#include "platform/file_send.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/scratch_folder.hpp"

namespace leafpress::platform {
namespace {

TEST(FileSend, ReadsAPartFromAnyOffset) {
  scratch::ScratchFolder folder;
  folder.Write("digits.txt", "0123456789");
  FileHandle file;
  ASSERT_EQ(OpenForSending(folder.Text("digits.txt"), file), 0);
  struct Row { uint64_t offset; std::size_t count; const char* bytes; };
  const Row rows[] = {
      {0, 10, "0123456789"}, {3, 4, "3456"}, {8, 10, "89"}, {10, 5, ""}, {99, 5, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    std::string bytes(row.count, '\0');
    std::size_t got = 99;
    EXPECT_EQ(ReadFilePart(file, row.offset, bytes.data(), row.count, got), 0);
    bytes.resize(got);
    EXPECT_EQ(bytes, row.bytes);
  }
}

}  // namespace
}  // namespace leafpress::platform
