// The version-resource reader on any bytes: finding the block in a file,
// reading it from the disk and looking values up never reads out of bounds;
// every value lies inside its block, and the file reader finds the block the
// in-memory reader finds.
//
// Input: the bytes of a file. They are also looked at as a version block
// of their own, so the node reader is fuzzed without a PE file around it.

#include <cstring>
#include <fstream>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/pe_version.hpp"

namespace leafpress::fuzz {
namespace {

using platform::VersionValue;

platform::ReadAt MemoryReader(std::string_view bytes) {
  return [bytes](uint64_t offset, size_t n, char* out) {
    if (offset > bytes.size() || n > bytes.size() - offset) return false;
    std::memcpy(out, bytes.data() + offset, n);
    return true;
  };
}

bool Inside(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// The values the version reader asks for, under the block's first
// translation (as FVersion builds its prefix), and a few fixed paths.
void Query(std::string_view block) {
  VersionValue value;
  std::vector<std::wstring> paths = {L"", L"\\", L"\\VarFileInfo\\Translation",
                                     L"\\StringFileInfo\\040904b0\\OriginalFilename",
                                     L"\\StringFileInfo", L"\\\\\\"};
  if (platform::ReadVersionValue(block, L"\\VarFileInfo\\Translation", value) &&
      value.bytes.size() >= 4) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(value.bytes[i]); };
    wchar_t key[9];
    std::swprintf(key, 9, L"%04x%04x", static_cast<unsigned>(byte(0) | byte(1) << 8),
                  static_cast<unsigned>(byte(2) | byte(3) << 8));
    paths.push_back(std::wstring(L"\\StringFileInfo\\") + key + L"\\ProductName");
  }
  for (const std::wstring& path : paths) {
    VersionValue found;
    if (!platform::ReadVersionValue(block, path, found)) continue;
    Require(Inside(found.bytes, block), "a value lies inside its block");
    Require(found.length <= (found.is_text ? found.bytes.size() / 2 : found.bytes.size()),
            "a value's length is cut to its bytes");
  }
}

void Check(std::string_view file) {
  Query(file);

  platform::VersionBlockPlace place;
  const bool found = platform::FindVersionBlock(MemoryReader(file), file.size(), place);
  if (found) {
    Require(place.offset <= file.size() && place.size <= file.size() - place.offset,
            "the block lies inside the file");
    Query(file.substr(place.offset, place.size));
  }

  // A new file each time: rewriting one in place makes the file system
  // flush it, which would slow fuzzing a hundredfold.
  const std::string path = Scratch().Path("version.bin");
  std::remove(path.c_str());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), file.size());
  const std::wstring name = utf8::Decode(path);
  const uint32_t size = platform::VersionBlockSize(name);
  Require(size == (found ? place.size : 0), "file and memory readers agree");
  if (size == 0) return;
  std::vector<char> block(size);
  Require(platform::ReadVersionBlock(name, size, block), "a found block can be read");
  Require(std::memcmp(block.data(), file.data() + place.offset, size) == 0, "the block read is the block found");
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  leafpress::fuzz::Check(leafpress::fuzz::Bytes(data, size));
  return 0;
}
