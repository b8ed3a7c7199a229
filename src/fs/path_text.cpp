#include "fs/path_text.hpp"

#include "text/strings.hpp"

namespace leafpress {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The last backslash counts; a slash only in a path without any backslash.
std::wstring::size_type LastSeparator(const std::wstring& path) {
  const auto backslash = path.rfind(L'\\');
  return backslash != std::wstring::npos ? backslash : path.rfind(L'/');
}

// Names that have neither title nor extension.
bool IsSpecialName(const std::wstring& name) {
  return name.empty() || name == L" " || name.find(L'?') != std::wstring::npos;
}

}  // namespace

bool Path_LastIsSP(const std::wstring& fold) { return !fold.empty() && IsSeparator(fold.back()); }

std::wstring Path_AddLastSP(const std::wstring& folder, wchar_t sp) {
  if (folder.empty() || Path_LastIsSP(folder)) return folder;
  return folder + sp;
}

std::wstring Path_DelLastSP(const std::wstring& folder) {
  return Path_LastIsSP(folder) ? folder.substr(0, folder.size() - 1) : folder;
}

std::wstring Path_DelLastSP(const wchar_t* folder) { return Path_DelLastSP(ts_toWCs(folder)); }

std::wstring Path_Normalize(const std::wstring& path_, wchar_t sp) {
  // The split/join rounds drop one final separator of each kind and turn the
  // slashes the split cuts at into backslashes; quoted pieces stay whole.
  const std::wstring no_last_backslash = String_Join(String_Split(path_, L'\\'), L'\\');
  const std::wstring backslashed = String_Join(String_Split(no_last_backslash, L'/'), L'\\');
  const StringList pieces = String_Split(backslashed, L'\\');
  StringList kept;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The first two pieces stay even when empty: they carry a network prefix.
    if (i < 2 || !pieces[i].empty()) kept.push_back(pieces[i]);
  }
  return String_Join(kept, sp);
}

std::wstring Path_GetName(const std::wstring& pathName_) {
  const auto separator = LastSeparator(pathName_);
  return separator == std::wstring::npos ? pathName_ : pathName_.substr(separator + 1);
}

std::wstring Path_GetTitle(const std::wstring& pathName_) {
  const std::wstring name = Path_GetName(pathName_);
  if (IsSpecialName(name)) return {};
  return name.substr(0, name.rfind(L'.'));
}

std::wstring Path_GetExt(const std::wstring& pathName_) {
  const std::wstring name = Path_GetName(pathName_);
  if (IsSpecialName(name)) return {};
  const auto dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

std::wstring Path_GetExtLow(const std::wstring& pathName_) { return String_ToLower(Path_GetExt(pathName_)); }

std::wstring Path_GetDir(const std::wstring& pathName_) {
  const auto separator = LastSeparator(pathName_);
  return separator == std::wstring::npos ? std::wstring(L"\\") : pathName_.substr(0, separator);
}

std::wstring Path_GetName(const wchar_t* pathName_) { return Path_GetName(ts_toWCs(pathName_)); }
std::wstring Path_GetTitle(const wchar_t* pathName_) { return Path_GetTitle(ts_toWCs(pathName_)); }
std::wstring Path_GetExt(const wchar_t* pathName_) { return Path_GetExt(ts_toWCs(pathName_)); }
std::wstring Path_GetExtLow(const wchar_t* pathName_) { return Path_GetExtLow(ts_toWCs(pathName_)); }
std::wstring Path_GetDir(const wchar_t* pathName_) { return Path_GetDir(ts_toWCs(pathName_)); }

}  // namespace leafpress
