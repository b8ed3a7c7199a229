/*
 * Reads the version block that a Windows program file carries, through the platform layer, and
 * answers its text entries. SetFile drops any earlier read, keeps the path and, when the file
 * exists, calls GetInfo(), which reads the block and builds string_prefix_ from its first
 * translation. GetInfo(name) then asks the block for string_prefix_ plus the entry name and
 * decodes the UTF-16LE answer with TextOf; each named getter is GetInfo with a fixed entry name.
 * Each failure writes one fixed line to standard error. Get_Self_Original works out the running
 * program's recorded name once per process.
 */
#include "env/version_info.hpp"

#include <string_view>

#include "env/process_env.hpp"
#include "fs/file_status.hpp"
#include "fs/path_text.hpp"
#include "platform/pe_version.hpp"
#include "platform/platform.hpp"
#include "text/number_text.hpp"
#include "text/strings.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

// The line goes out as UTF-8 with a newline appended.
void Diagnose(const std::wstring& line) {
  platform::WriteStandardError(utf8::Encode(line) + "\n");
}

// Two bytes read as one little-endian unit: bytes 0x09 0x04 give 0x0409. The caller must ensure at
// + 1 is inside the view.
uint16_t Unit(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// UTF-16LE text up to its first null unit; a surrogate pair becomes the one
// character it stands for where a wchar_t holds a whole code point (Linux),
// and stays a pair where a wchar_t is one UTF-16 unit (Windows).
std::wstring TextOf(std::string_view bytes) {
  std::wstring text;
  // With an odd byte count, the last lone byte is never read.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const uint32_t unit = Unit(bytes, at);
    if (unit == 0) break;
    // Joins only a high surrogate followed in bounds by a low one. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. A lone surrogate is copied as its unit.
    const bool pair = sizeof(wchar_t) > 2 && unit >= 0xD800 && unit <= 0xDBFF && at + 3 < bytes.size() &&
                      Unit(bytes, at + 2) >= 0xDC00 && Unit(bytes, at + 2) <= 0xDFFF;
    if (pair) {
      text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (Unit(bytes, at + 2) - 0xDC00));
      // Steps over the low surrogate; the loop adds the other two bytes.
      at += 2;
    } else {
      text += static_cast<wchar_t>(unit);
    }
  }
  return text;
}

}  // namespace

FVersion::FVersion(const wchar_t* file) { SetFile(file); }

bool FVersion::SetFile(const std::wstring& file) { return SetFile(file.c_str()); }

bool FVersion::SetFile(const wchar_t* file) {
  Forget();
  file_path_ = To_wstring(file);
  if (file_path_.empty()) return false;
  // No message here: the diagnostics start only once a block is read.
  if (!File_IsExist(file_path_.c_str(), false)) return false;
  return GetInfo();
}

void FVersion::Forget() {
  version_handle_ = 0;
  version_size_ = 0;
  version_data_.clear();
  string_prefix_.clear();
}

bool FVersion::GetInfo() {
  Forget();
  version_size_ = platform::VersionBlockSize(file_path_);
  if (version_size_ == 0) {
    Diagnose(L"::GetFileVersionInfoSize ... 0");
    return false;
  }
  // Twice the size, as the platform's reader asks for room to spare.
  version_data_.resize(size_t{version_size_} * 2);
  if (!platform::ReadVersionBlock(file_path_, version_size_, version_data_)) {
    Diagnose(L"::GetFileVersionInfo ... false");
    return false;
  }
  // The view covers only the block's own size, not the spare room after it.
  const std::string_view block(version_data_.data(), version_size_);
  platform::VersionValue translation;
  if (!platform::QueryVersionValue(block, L"\\VarFileInfo\\Translation", translation)) {
    Diagnose(L"::VerQueryValue ... false");
    return false;
  }
  // A table too short for one language and code page counts as empty.
  if (translation.length < 4) {
    Diagnose(L"::VerQueryValue   len = 0");
    return false;
  }
  // The first four bytes hold the language, then the code page, each a little-endian unit.
  const uint32_t language = Unit(translation.bytes, 0);
  const uint32_t code_page = Unit(translation.bytes, 2);
  string_prefix_ = L"\\StringFileInfo\\" + u32to0t(language, 16, 4) + u32to0t(code_page, 16, 4) + L"\\";
  return true;
}

std::wstring FVersion::GetInfo(const wchar_t* name) {
  // With no prefix, no read has succeeded yet, so the read is tried again before the lookup.
  if (string_prefix_.empty() && !GetInfo()) return {};
  const std::wstring entry = To_wstring(name);
  const std::string_view block(version_data_.data(), version_size_);
  platform::VersionValue value;
  if (!platform::QueryVersionValue(block, string_prefix_ + entry, value)) {
    Diagnose(L"::VerQueryValue ...   " + entry);
    return {};
  }
  // An empty entry is reported and answered like a missing one.
  if (value.length == 0) {
    Diagnose(L"::VerQueryValue len=0 " + entry);
    return {};
  }
  return TextOf(value.bytes);
}

std::wstring FVersion::GetComments() { return GetInfo(L"Comments"); }
std::wstring FVersion::GetCompanyName() { return GetInfo(L"CompanyName"); }
std::wstring FVersion::GetFileDescription() { return GetInfo(L"FileDescription"); }
std::wstring FVersion::GetFileVersion() { return GetInfo(L"FileVersion"); }
std::wstring FVersion::GetInternalName() { return GetInfo(L"InternalName"); }
std::wstring FVersion::GetLegalCopyright() { return GetInfo(L"LegalCopyright"); }
std::wstring FVersion::GetLegalTrademarks() { return GetInfo(L"LegalTrademarks"); }
std::wstring FVersion::GetOriginalFilename() { return GetInfo(L"OriginalFilename"); }
std::wstring FVersion::GetPrivateBuild() { return GetInfo(L"PrivateBuild"); }
std::wstring FVersion::GetProductName() { return GetInfo(L"ProductName"); }
std::wstring FVersion::GetProductVersion() { return GetInfo(L"ProductVersion"); }
std::wstring FVersion::GetSpecialBuild() { return GetInfo(L"SpecialBuild"); }

std::wstring Get_OriginalFilename(const wchar_t* exe_path) {
  FVersion reader(exe_path);
  return reader.GetOriginalFilename();
}

std::wstring Get_Self_Original() {
  // Made once, by whichever thread asks first.
  static const std::wstring cached = [] {
    const std::wstring program = Get_module_name(nullptr);
    const std::wstring original = Get_OriginalFilename(program.c_str());
    // A program without an "OriginalFilename" entry falls back to its own file name, extension
    // included.
    return original.empty() ? Path_GetName(program) : original;
  }();
  return cached;
}

}  // namespace leafpress
