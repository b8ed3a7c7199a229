/*
 * Lists a folder's entries and filters names by star patterns. FolderToList decides which folder a
 * path means: the path itself when it is a folder, else its parent. EnumFiles turns that folder's
 * entries into full paths and marks folders with a trailing backslash. ExtractFiles and
 * ExtractFolders split a listing on that mark. FileNamePattern lowercases the pattern, splits it
 * at stars, and matches a lowercased name against the pieces in order, with the first and last
 * piece anchored where the pattern has no star at that end.
 */
#include "fs/enumerate.hpp"

#include <vector>

#include "fs/file_status.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"

namespace leafpress {
namespace {

bool IsDotName(platform::NativeName name) {
  // True only for "." and "..": a name of one or two characters that starts and ends with a dot.
  return (name.size() == 1 || name.size() == 2) && name.front() == '.' && name.back() == '.';
}

// A folder that cannot be read lists as empty.
platform::FolderNames ListOf(const std::wstring& path) {
  platform::FolderNames entries;
  // An empty path lists the current folder.
  platform::ListFolderNames(path.empty() ? std::wstring(L".") : path, entries);
  return entries;
}

// The folder a path names or contains.
std::wstring FolderOf(const wchar_t* path_) { return FolderToList(path_).path; }

bool StartsWith(const std::wstring& text, const std::wstring& front) {
  return text.compare(0, front.size(), front) == 0;
}

bool EndsWith(const std::wstring& text, const std::wstring& back) {
  return text.size() >= back.size() && text.compare(text.size() - back.size(), back.size(), back) == 0;
}

// Each piece found in turn, each after the one before.
bool PiecesInOrder(const std::wstring& name, const StringList& pieces) {
  // Each search starts past the last match, so pieces never overlap: pattern "ab*ba" against "aba"
  // finds "ab" at 0, then finds no "ba" from index 2, and fails.
  std::size_t from = 0;
  for (const auto& piece : pieces) {
    const auto at = name.find(piece, from);
    if (at == std::wstring::npos) return false;
    from = at + piece.size();
  }
  return true;
}

}  // namespace

FileNamePattern::FileNamePattern(const std::wstring& wildName)
    : pattern_(String_ToLower(wildName)), pieces_(SkipEmpty(String_Split(pattern_, L'*'))) {}

bool FileNamePattern::Matches(const std::wstring& filePath) const {
  return MatchesName(Path_GetName(filePath));
}

bool FileNamePattern::MatchesName(const std::wstring& name_) const {
  // These patterns match every name, even one without a dot.
  if (pattern_.empty() || pattern_ == L"*") return true;
  const std::wstring name = String_ToLower(name_);
  // "*.*" needs a dot somewhere: "readme" fails and "a.b" passes.
  if (pattern_ == L"*.*") return name.find(L'.') != std::wstring::npos;
  if (pieces_.empty()) return true;  // nothing but stars
  if (!PiecesInOrder(name, pieces_)) return false;
  // With "log*.txt", whose pieces are "log" and ".txt", the name "oldlog1.txt" holds both pieces
  // in order but fails here; "log1.txt" passes both ends.
  if (pattern_.front() != L'*' && !StartsWith(name, pieces_.front())) return false;
  if (pattern_.back() != L'*' && !EndsWith(name, pieces_.back())) return false;
  return true;
}

ListedFolder FolderToList(const wchar_t* path_) {
  ListedFolder folder;
  // The final separator is removed so that "C:\d\" is queried as the folder itself.
  const std::wstring path = Path_DelLastSP(path_);
  if (platform::QueryStatus(path, folder.status) == 0 && folder.status.is_folder) {
    folder.path = path;
    return folder;
  }
  // A file or a missing path stands for the folder that contains it.
  folder.path = Path_GetDir(path);
  // A name right below the root ("\\x") has the empty text before its
  // separator: that is the root, not the current folder that an empty path
  // lists.
  if (folder.path.empty() && !path.empty() && (path.front() == L'\\' || path.front() == L'/')) {
    folder.path = L"\\";
  }
  // error keeps the status query's result for the chosen folder, with "." standing for the empty
  // path.
  folder.error = platform::QueryStatus(folder.path.empty() ? std::wstring(L".") : folder.path, folder.status);
  return folder;
}

NameListing EnumNames(const wchar_t* path_) { return EnumNames(FolderToList(path_)); }

NameListing EnumNames(const ListedFolder& folder_) {
  const std::wstring& folder = folder_.path;
  NameListing listing{Path_AddLastSP(folder, L'\\'), ListOf(folder)};
  // Drops empty names and the "." and ".." entries.
  listing.entries.KeepIf([](platform::NativeName name, const platform::ListedKind&) {
    return !name.empty() && !IsDotName(name);
  });
  return listing;
}

StringList EnumFiles_MSC(const std::wstring& path, bool skipDot) {
  const std::wstring prefix = Path_AddLastSP(path, L'\\');
  const platform::FolderNames entries = ListOf(path);
  StringList found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const platform::NativeName name = entries.NativeNameOf(i);
    if (name.empty() || (skipDot && IsDotName(name))) continue;
    // Folders get a trailing backslash, and ExtractFiles and ExtractFolders rely on it.
    found.push_back(prefix + entries.Name(i) + (entries.FactsOf(i).is_folder ? L"\\" : L""));
  }
  return found;
}

bool Folder_IsEmpty_MSC(const std::wstring& path) {
  const platform::FolderNames entries = ListOf(path);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A folder holding only "." and "..", or one that cannot be read, counts as empty.
    if (!IsDotName(entries.NativeNameOf(i))) return false;
  }
  return true;
}

StringList EnumFiles(const wchar_t* path_, bool skipDot) {
  return EnumFiles_MSC(FolderOf(path_), skipDot);
}

bool Folder_IsEmpty(const wchar_t* path_) { return Folder_IsEmpty_MSC(FolderOf(path_)); }

bool ExtractFiles_match(const std::wstring& filePath, const std::wstring& wildName_) {
  return FileNamePattern(wildName_).Matches(filePath);
}

StringList ExtractFiles(const StringList& foundFiles, const std::wstring& wildName) {
  const FileNamePattern pattern(wildName);
  StringList files;
  for (const auto& entry : foundFiles) {
    // An entry that ends in a separator is a folder and is never matched.
    if (!Path_LastIsSP(entry) && pattern.Matches(entry)) files.push_back(entry);
  }
  return files;
}

StringList ExtractFolders(const StringList& foundFiles) {
  StringList folders;
  for (const auto& entry : foundFiles) {
    if (Path_LastIsSP(entry)) folders.push_back(entry);
  }
  return folders;
}

StringList EnumFolders(const wchar_t* path) { return ExtractFolders(EnumFiles(path, true)); }

StringList EnumFiles(const wchar_t* path, const std::wstring& wildName) {
  return ExtractFiles(EnumFiles(path, true), wildName);
}

StringList EnumFiles(const wchar_t* path, const wchar_t* wildName) {
  return EnumFiles(path, ts_toWCs(wildName));
}

}  // namespace leafpress
