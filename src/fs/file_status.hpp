#pragma once
// Questions about single files and folders: does it exist, is it a folder,
// how large, when changed, which attribute bits; and changing those bits.
// Failures show in the results alone; nothing is logged here.

#include <cstdint>
#include <string>

#include "platform/platform.hpp"

namespace leafpress {

// The status of one path, taken once when the object is made. After a failed
// query the record stays zeroed: size and times read 0, both type tests false.
//   F_Stat(L"missing") => IsError() true, GetSize() 0, IsDirectory() false
class F_Stat {
 public:
  explicit F_Stat(const wchar_t* path);

  virtual bool IsError() const;
  virtual uint64_t GetSize() const;
  virtual int64_t GetATime() const;
  virtual int64_t GetMTime() const;
  // The record's change-time field (on Linux the inode change time).
  virtual int64_t GetCTime() const;
  virtual uint16_t GetMode() const;
  virtual bool IsRegular() const;    // type bits (0xF000) are 0x8000
  virtual bool IsDirectory() const;  // type bits (0xF000) are 0x4000

 private:
  platform::FileStatus status_;
  int32_t error_ = 0;  // 0, or the error number of the failed query
};

// The word of a path whose attributes could not be read.
inline constexpr uint32_t kNoAttributes = 0xFFFFFFFF;

// The attribute word of one path (see platform::GetAttributes), read once.
// The path is tidied first: Path_Normalize with "\", then one final
// separator removed. The word is never refreshed: after a change the object
// still answers from the word it read.
//   F_Attribute(L"C:/dir/")  looks up and stores L"C:\\dir"
//   F_Attribute(L"missing")  => IsError() true, GetFileName() L"", word 0xFFFFFFFF
class F_Attribute {
 public:
  explicit F_Attribute(std::wstring path);

  virtual bool IsError() const;
  virtual uint32_t GetAttribute() const;
  virtual std::wstring GetFileName() const;
  // The stored word AND flag, as is.   word 0x21: Is___Flag(3) => 1; word 0x22 => 2
  virtual uint32_t Is___Flag(uint32_t flag);
  // Sets the stored word without / with the flag's bits on the stored name.
  virtual bool ClearFlag(uint32_t flag);
  virtual bool Set__Flag(uint32_t flag);
  // Clear_Flag(7): read-only, hidden and system.
  virtual bool ClearForWrite();
  // ClearFlag when any of the flag's bits is set in the stored word, else true
  // without touching the file. A failed query's word has every bit set, so
  // then the change is always attempted (and fails on the empty name).
  virtual bool Clear_Flag(uint32_t flag);

 private:
  std::wstring fileName_;
  uint32_t attribute_ = kNoAttributes;
};

// True when the path names a folder; false when it names a file or nothing.
bool File_IsDirectory(const wchar_t* fileName);

// True when the folder exists; one final separator is ignored. A network path
// ("\\srv\x") is answered by the existence test alone, so a file there counts.
//   L"/tmp/"       => true
//   L"/etc/passwd" => false
bool Folder_IsExist(const wchar_t* folderName);

// True when the path exists: a folder, a file with bytes, or an empty file
// when needSize is false. The path is used as given, a final separator
// included. A network path is answered by the existence test alone.
//   empty file: needSize false => true, needSize true => false
bool File_IsExist(const wchar_t* filePath, bool needSize);

}  // namespace leafpress
