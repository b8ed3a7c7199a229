/*
 * Answers questions about one path by asking the platform once per object: F_Stat keeps one status
 * record and its error number, F_Attribute one attribute word and the tidied path it was read for.
 * The existence helpers build an F_Stat and read its mode and size, except that a path opening
 * with two backslashes goes to the plain existence test. Nothing is cached between calls; each
 * helper queries afresh.
 */
#include "fs/file_status.hpp"

#include "fs/path_text.hpp"

namespace leafpress {
namespace {

// The mode's type field: masked with 0xF000, a regular file reads 0x8000 and a folder 0x4000, so
// any other type matches neither test.
constexpr uint16_t kTypeBits = 0xF000;
constexpr uint16_t kRegularType = 0x8000;
constexpr uint16_t kFolderType = 0x4000;
constexpr uint32_t kWriteBlockingBits = 7;  // read-only, hidden, system

// Only "\\" opens a network path here; "//x" goes to the status query, which
// answers it as not found all the same.
bool IsNetworkPath(const std::wstring& path) {
  return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

bool Exists(const std::wstring& path) { return platform::PathExists(path); }

}  // namespace

F_Stat::F_Stat(const wchar_t* path) {
  // A null path is queried as the empty text rather than read through.
  error_ = platform::QueryStatus(path == nullptr ? std::wstring() : std::wstring(path), status_);
}

bool F_Stat::IsError() const { return error_ != 0; }
uint64_t F_Stat::GetSize() const { return status_.size; }
int64_t F_Stat::GetATime() const { return status_.access_seconds; }
int64_t F_Stat::GetMTime() const { return status_.modify_seconds; }
int64_t F_Stat::GetCTime() const { return status_.change_seconds; }
uint16_t F_Stat::GetMode() const { return status_.mode; }
bool F_Stat::IsRegular() const { return (GetMode() & kTypeBits) == kRegularType; }
bool F_Stat::IsDirectory() const { return (GetMode() & kTypeBits) == kFolderType; }

F_Attribute::F_Attribute(std::wstring path) {
  const std::wstring tidied = Path_DelLastSP(Path_Normalize(path, L'\\'));
  uint32_t word = 0;
  // On a failed read the members keep their defaults, the word kNoAttributes and an empty name, so
  // later flag changes act on the empty path.
  if (platform::GetAttributes(tidied, word) != 0) return;
  attribute_ = word;
  fileName_ = tidied;
}

bool F_Attribute::IsError() const { return attribute_ == kNoAttributes; }
uint32_t F_Attribute::GetAttribute() const { return attribute_; }
std::wstring F_Attribute::GetFileName() const { return fileName_; }
uint32_t F_Attribute::Is___Flag(uint32_t flag) { return attribute_ & flag; }

bool F_Attribute::ClearFlag(uint32_t flag) {
  // The new word is built from the stored word, not from a fresh read, so a bit changed since
  // construction is written back as it was then.
  return platform::SetAttributes(fileName_, attribute_ & ~flag) == 0;
}

bool F_Attribute::Set__Flag(uint32_t flag) {
  return platform::SetAttributes(fileName_, attribute_ | flag) == 0;
}

bool F_Attribute::ClearForWrite() { return Clear_Flag(kWriteBlockingBits); }

bool F_Attribute::Clear_Flag(uint32_t flag) {
  // Word 0x20 with flag 7: no bit in common, true without a call; word 0x21: ClearFlag(7) writes
  // 0x20.
  return Is___Flag(flag) != 0 ? ClearFlag(flag) : true;
}

bool File_IsDirectory(const wchar_t* fileName) {
  return F_Stat(fileName).IsDirectory();
}

bool Folder_IsExist(const wchar_t* folderName) {
  const std::wstring path = Path_DelLastSP(folderName);
  if (IsNetworkPath(path)) return Exists(path);
  const F_Stat status(path.c_str());
  return !status.IsError() && status.IsDirectory();
}

bool File_IsExist(const wchar_t* filePath, bool needSize) {
  const std::wstring path = filePath == nullptr ? std::wstring() : std::wstring(filePath);
  if (IsNetworkPath(path)) return Exists(path);
  const F_Stat status(path.c_str());
  if (status.IsError()) return false;
  // A folder counts whatever its size; a zero-size file counts only when needSize is false.
  if (status.GetSize() > 0 || status.IsDirectory()) return true;
  return !needSize;
}

}  // namespace leafpress
