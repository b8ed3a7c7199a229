#pragma once
// A reply's body: a queue of pieces sent in order, each either bytes in
// memory or a part of the body's one open file. Memory pieces share their
// bytes (a kept file, a page the index store still writes, a live page):
// the body reads them and never changes or moves them, so no piece needs to
// say whether it may. A piece of text the body owns is shared bytes with
// one owner.
//
//   Text("ab"), FilePart(0, 3) over a file "xyz"        => "abxyz"
//   the same, Slice(1, 3)                               => "bxy"
//   the same, Consume(2): Left() is the file from 0, 3 bytes long
//   the same, Insert(3, "-")                            => "abx-yz"

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file_send.hpp"

namespace leafpress {

class Body {
 public:
  struct Piece {
    std::shared_ptr<const std::string> bytes;  // null: a part of the file
    uint64_t offset = 0;  // into the bytes or the file
    uint64_t length = 0;
    bool InFile() const { return bytes == nullptr; }
    // The piece's bytes, for a memory piece.
    const char* Data() const { return bytes->data() + offset; }
  };

  // Appends owned text.
  void Text(std::string text);
  // Appends `length` of shared bytes from `offset`; all of them by default.
  void Shared(std::shared_ptr<const std::string> bytes);
  void Shared(std::shared_ptr<const std::string> bytes, uint64_t offset, uint64_t length);
  // The open file that file pieces are read from (one a body).
  void SetFile(platform::FileHandle file) { file_ = std::move(file); }
  // Appends `length` bytes of the file from `offset`.
  void FilePart(uint64_t offset, uint64_t length);

  // All that is left to send.
  uint64_t Size() const;
  bool Empty() const { return front_ == pieces_.size(); }
  // Puts `bytes` (shared) at `at` bytes into what is left; at the end past it.
  void Insert(uint64_t at, std::shared_ptr<const std::string> bytes);
  // Keeps only `length` bytes from `offset` of what is left (a byte range).
  void Slice(uint64_t offset, uint64_t length);
  // Drops everything: a head alone is sent (HEAD, 304).
  void Clear();

  // The pieces still to send, the next one first.
  std::span<const Piece> Left() const { return {pieces_.data() + front_, pieces_.size() - front_}; }
  // Moves past `count` sent bytes.
  void Consume(uint64_t count);
  const platform::FileHandle& File() const { return file_; }

 private:
  void Add(Piece piece);

  platform::FileHandle file_;
  boost::container::small_vector<Piece, 3> pieces_;
  std::size_t front_ = 0;
};

// All the body's bytes in one text (its file pieces read); for what must see
// the whole page, and for tests. Empty with `complete` false when a file
// piece cannot be read whole.
std::string Body_Read(const Body& body, bool* complete = nullptr);

}  // namespace leafpress
