#pragma once
// The version information of program files: the text entries (product
// name, the file name the program was built under, ...) of the version
// block that Windows program files carry. Other files have none.
//
// Failures show as false or an empty text, and as one fixed line on the
// standard error stream:
//   "::GetFileVersionInfoSize ... 0"      the file has no version block
//   "::GetFileVersionInfo ... false"      the block could not be read
//   "::VerQueryValue ... false"           the block lists no translation
//   "::VerQueryValue   len = 0"           its translation table is empty
//   "::VerQueryValue ...   " + name       the entry is missing
//   "::VerQueryValue len=0 " + name       the entry is empty

#include <cstdint>
#include <string>
#include <vector>

namespace leafpress {

// Reads the version block of one file and answers its entries, under the
// first translation the block lists: language 0x0409 and code page 0x04B0
// give the string prefix "\StringFileInfo\040904b0\".
//
// A reader without a readable block tries the read again (with its
// messages) on every query. Setting a file or reading drops what an earlier
// read left, so a reader answers only from its current file.
class FVersion {
 public:
  // Sets the file; the reader is usable whether or not that succeeds.
  explicit FVersion(const wchar_t* file);

  // SetFile of the text.
  virtual bool SetFile(const std::wstring& file);
  // Stores the file path and reads its block. False for an empty path or a
  // missing file (no message), else the result of GetInfo().
  virtual bool SetFile(const wchar_t* file);
  // One entry's text up to its first null character, or L"".
  //   GetInfo(L"OriginalFilename") => L"viewer.exe"
  virtual std::wstring GetInfo(const wchar_t* name);
  // Reads the block and its first translation; false (with a message) when
  // the file has no block, it cannot be read or it lists no translation.
  virtual bool GetInfo();

  virtual std::wstring GetComments();
  virtual std::wstring GetCompanyName();
  virtual std::wstring GetFileDescription();
  virtual std::wstring GetFileVersion();
  virtual std::wstring GetInternalName();
  virtual std::wstring GetLegalCopyright();
  virtual std::wstring GetLegalTrademarks();
  virtual std::wstring GetOriginalFilename();
  virtual std::wstring GetPrivateBuild();
  virtual std::wstring GetProductName();
  virtual std::wstring GetProductVersion();
  virtual std::wstring GetSpecialBuild();

 private:
  // Drops the block and prefix of an earlier read.
  void Forget();

  std::wstring file_path_;
  uint32_t version_handle_ = 0;  // no handle on this platform: always 0
  uint32_t version_size_ = 0;
  std::vector<char> version_data_;
  std::wstring string_prefix_;
};

// The "OriginalFilename" entry of a file, or L"".
//   program file without version information => L""
std::wstring Get_OriginalFilename(const wchar_t* exe_path);

// The recorded file name of the running program: its "OriginalFilename",
// else the name of its file. Asked once per process and kept.
std::wstring Get_Self_Original();

}  // namespace leafpress
