/*
 * A Body queues pieces in pieces_ and marks the next unsent one with front_. Size, Left, Slice and
 * Insert all start reading at front_. Slice and Insert rebuild the vector and reset front_ to 0,
 * while Consume only moves front_ forward. Body_Read joins what is left into one string, reading
 * file pieces through the body's file handle.
 */
#include "server/answers/body.hpp"

#include <algorithm>

namespace leafpress {

void Body::Add(Piece piece) {
  // Zero-length pieces are dropped, so Left never yields an empty piece.
  if (piece.length > 0) pieces_.push_back(std::move(piece));
}

void Body::Text(std::string text) {
  const uint64_t length = text.size();
  Add({std::make_shared<const std::string>(std::move(text)), 0, length});
}

void Body::Shared(std::shared_ptr<const std::string> bytes) {
  const uint64_t length = bytes ? bytes->size() : 0;
  Shared(std::move(bytes), 0, length);
}

void Body::Shared(std::shared_ptr<const std::string> bytes, uint64_t offset, uint64_t length) {
  if (bytes) Add({std::move(bytes), offset, length});
}

void Body::FilePart(uint64_t offset, uint64_t length) { Add({nullptr, offset, length}); }

uint64_t Body::Size() const {
  uint64_t size = 0;
  for (std::size_t i = front_; i < pieces_.size(); ++i) size += pieces_[i].length;
  return size;
}

void Body::Slice(uint64_t offset, uint64_t length) {
  decltype(pieces_) kept;
  // Whole pieces that end before `offset` are skipped, and the loop stops once `length` is used
  // up. With "ab" then file(0,3), Slice(1,3) keeps "ab" from 1 for 1 byte and the file from 0 for
  // 2 bytes, giving "bxy".
  for (std::size_t i = front_; i < pieces_.size() && length > 0; ++i) {
    Piece piece = pieces_[i];
    if (offset >= piece.length) {
      offset -= piece.length;
      continue;
    }
    piece.offset += offset;
    piece.length = std::min(piece.length - offset, length);
    offset = 0;
    length -= piece.length;
    kept.push_back(std::move(piece));
  }
  pieces_ = std::move(kept);
  front_ = 0;
}

void Body::Insert(uint64_t at, std::shared_ptr<const std::string> bytes) {
  const uint64_t length = bytes ? bytes->size() : 0;
  Piece inserted{std::move(bytes), 0, length};
  decltype(pieces_) joined;
  // Null or empty bytes count as already placed, so nothing is inserted.
  bool placed = length == 0;
  for (std::size_t i = front_; i < pieces_.size(); ++i) {
    Piece piece = pieces_[i];
    // The split happens only strictly inside a piece. At a boundary, `at` falls to 0 and the bytes
    // go before the next piece. Past the end, they are appended after the loop.
    if (!placed && at < piece.length) {
      if (at > 0) joined.push_back({piece.bytes, piece.offset, at});
      piece.offset += at;
      piece.length -= at;
      joined.push_back(std::move(inserted));
      placed = true;
    } else if (!placed) {
      at -= piece.length;
    }
    joined.push_back(std::move(piece));
  }
  if (!placed) joined.push_back(std::move(inserted));
  pieces_ = std::move(joined);
  front_ = 0;
}

void Body::Clear() {
  pieces_.clear();
  front_ = 0;
  file_.Close();
}

void Body::Consume(uint64_t count) {
  while (count > 0 && !Empty()) {
    Piece& front = pieces_[front_];
    const uint64_t taken = std::min(count, front.length);
    front.offset += taken;
    front.length -= taken;
    count -= taken;
    if (front.length == 0) {
      // Releasing the shared bytes lets their other holders free them, even though the piece stays
      // in the vector behind front_.
      front.bytes.reset();
      ++front_;
    }
  }
}

std::string Body_Read(const Body& body, bool* complete) {
  if (complete != nullptr) *complete = true;
  std::string all;
  all.reserve(static_cast<std::size_t>(body.Size()));
  for (const Body::Piece& piece : body.Left()) {
    if (!piece.InFile()) {
      all.append(piece.Data(), static_cast<std::size_t>(piece.length));
      continue;
    }
    const std::size_t start = all.size();
    all.resize(start + static_cast<std::size_t>(piece.length));
    std::size_t done = 0;
    // A short read goes on from where it stopped. A failed or empty read discards the whole
    // result.
    while (done < piece.length) {
      std::size_t got = 0;
      if (platform::ReadFilePart(body.File(), piece.offset + done, all.data() + start + done,
                                 static_cast<std::size_t>(piece.length) - done, got) != 0 ||
          got == 0) {
        if (complete != nullptr) *complete = false;
        return {};
      }
      done += got;
    }
  }
  return all;
}

}  // namespace leafpress
