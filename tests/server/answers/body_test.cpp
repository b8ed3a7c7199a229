#include "server/answers/body.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/file_send.hpp"
#include "platform/scratch_folder.hpp"

namespace leafpress {
namespace {

// A body of text, shared bytes and a file part, sliced and consumed as a
// byte range and a send would.
TEST(Body, SlicesAndConsumesAcrossPieces) {
  scratch::ScratchFolder scratch;
  scratch.Write("f", "xyz");
  platform::FileHandle file;
  ASSERT_EQ(platform::OpenForSending(scratch.Text("f"), file), 0);
  const auto shared = std::make_shared<const std::string>("0123456789");

  struct Row { uint64_t offset, length; const char* bytes; };
  const Row rows[] = {
      {0, 15, "ab34567xyz"},  // past the end: what there is
      {1, 3, "b34"},
      {2, 5, "34567"},
      {7, 3, "xyz"},
      {9, 1, "z"},
      {10, 5, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.offset) + "+" + std::to_string(row.length));
    Body body;
    body.Text("ab");
    body.Shared(shared, 3, 5);
    body.SetFile(file.Share());
    body.FilePart(0, 3);
    EXPECT_EQ(body.Size(), 10u);
    EXPECT_EQ(Body_Read(body), "ab34567xyz");
    body.Slice(row.offset, row.length);
    EXPECT_EQ(Body_Read(body), row.bytes);
    EXPECT_EQ(body.Size(), std::string(row.bytes).size());
  }

  // the same, Insert(3, "-")                            => "abx-yz"
  for (const auto& [at, bytes] : std::initializer_list<std::pair<uint64_t, const char*>>{
           {0, "-abxyz"}, {1, "a-bxyz"}, {2, "ab-xyz"}, {3, "abx-yz"}, {5, "abxyz-"}, {9, "abxyz-"}}) {
    SCOPED_TRACE(at);
    Body body;
    body.Text("ab");
    body.SetFile(file.Share());
    body.FilePart(0, 3);
    body.Insert(at, std::make_shared<const std::string>("-"));
    EXPECT_EQ(Body_Read(body), bytes);
    EXPECT_EQ(body.Size(), 6u);
  }

  Body sliced;
  sliced.Text("ab");
  sliced.SetFile(file.Share());
  sliced.FilePart(0, 3);
  // the same, Slice(1, 3)                               => "bxy"
  sliced.Slice(1, 3);
  EXPECT_EQ(Body_Read(sliced), "bxy");

  Body body;
  body.Text("ab");
  body.SetFile(file.Share());
  body.FilePart(0, 3);
  // Text("ab"), FilePart(0, 3) over a file "xyz"        => "abxyz"
  EXPECT_EQ(Body_Read(body), "abxyz");
  body.Consume(3);
  ASSERT_EQ(body.Left().size(), 1u);
  EXPECT_TRUE(body.Left()[0].InFile());
  EXPECT_EQ(body.Left()[0].offset, 1u);
  EXPECT_EQ(Body_Read(body), "yz");
  body.Consume(2);
  EXPECT_TRUE(body.Empty());
}

// Empty pieces are not kept: an empty file's body is empty.
TEST(Body, EmptyPiecesAreLeftOut) {
  Body body;
  body.Text("");
  body.FilePart(0, 0);
  body.Shared(nullptr);
  EXPECT_TRUE(body.Empty());
  EXPECT_EQ(body.Size(), 0u);
}

}  // namespace
}  // namespace leafpress
