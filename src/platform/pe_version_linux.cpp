// Reads the version block straight from the file, and its values, with the
// PE reader of pe_version.cpp.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/pe_version.hpp"
#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::optional<uint64_t> FileSize(std::FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return std::nullopt;
  const off_t size = ftello(f);
  if (size < 0) return std::nullopt;
  return static_cast<uint64_t>(size);
}

bool ReadFileAt(std::FILE* f, uint64_t offset, size_t n, char* out) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, f) == n;
}

// Opens a file and finds its block; the handle stays open for the read.
FileHandle OpenAndFind(const std::wstring& path, VersionBlockPlace& place) {
  // Only regular files: opening a pipe or a device could block or never end.
  FileStatus status;
  if (QueryStatus(path, status) != 0 || !status.is_file) return nullptr;
  std::FILE* opened = nullptr;
  if (OpenFile(path, L"rb", opened) != 0) return nullptr;
  FileHandle f(opened);
  const auto size = FileSize(f.get());
  if (!size) return nullptr;
  const ReadAt read = [&f](uint64_t offset, size_t n, char* out) {
    return ReadFileAt(f.get(), offset, n, out);
  };
  if (!FindVersionBlock(read, *size, place)) return nullptr;
  return f;
}

}  // namespace

uint32_t VersionBlockSize(const std::wstring& path) {
  VersionBlockPlace place;
  return OpenAndFind(path, place) ? place.size : 0;
}

bool QueryVersionValue(std::string_view block, std::wstring_view path, VersionValue& value) {
  return ReadVersionValue(block, path, value);
}

bool ReadVersionBlock(const std::wstring& path, uint32_t size, std::vector<char>& block) {
  VersionBlockPlace place;
  const FileHandle f = OpenAndFind(path, place);
  if (!f || block.size() < size) return false;
  // The file may have changed since its size was asked: read what both allow.
  const uint32_t n = std::min(size, place.size);
  std::fill(block.begin(), block.begin() + size, char{0});
  return ReadFileAt(f.get(), place.offset, n, block.data());
}

}  // namespace leafpress::platform
