// The lifetime of a file handle, the same on every platform; each backend
// gives only the call that closes a descriptor.

#include <memory>
#include <utility>

#include "platform/file_send.hpp"

namespace leafpress::platform {

struct FileHandle::Owner {
  explicit Owner(int descriptor_) : descriptor(descriptor_) {}
  ~Owner() { CloseDescriptor(descriptor); }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  int descriptor;
};

FileHandle::~FileHandle() { Close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), owner_(std::move(other.owner_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    owner_ = std::move(other.owner_);
  }
  return *this;
}

void FileHandle::Close() {
  owner_.reset();
  descriptor_ = -1;
}

FileHandle FileHandle::Share() const {
  FileHandle shared;
  shared.descriptor_ = descriptor_;
  shared.owner_ = owner_;
  return shared;
}

void FileHandle::Adopt(int descriptor) {
  Close();
  owner_ = std::make_shared<Owner>(descriptor);
  descriptor_ = descriptor;
}

}  // namespace leafpress::platform
