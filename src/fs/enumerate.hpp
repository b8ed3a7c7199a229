#pragma once
// Listings of one folder level, and filters over them.
//
// A listing is a list of full paths: the folder's path with "\" added when it
// does not end in a separator (an empty folder path adds nothing), then the
// entry's name; a folder entry ends with one more "\". Entries come in the
// order the platform delivers them (sorted by name with a-z read as A-Z).
// Nothing here reports an error: a folder that cannot be read lists as empty.

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "text/strings.hpp"

namespace leafpress {

// Every entry of the folder; with skipDot the "." and ".." entries are left out.
//   (L"/site", true)  => [L"/site\\a\\", L"/site\\b.htm"]
//   (L"/site/", false) => [L"/site/.\\", L"/site/..\\", L"/site/a\\", L"/site/b.htm"]
//   (L"", true)        => the current folder's entries by their bare names
StringList EnumFiles_MSC(const std::wstring& path, bool skipDot);

// True when the folder has no entry but "." and ".."; also when it cannot be
// read (a missing folder counts as empty).
bool Folder_IsEmpty_MSC(const std::wstring& path);

// The listing of the folder a path names or contains: one final separator is
// dropped; a path that is no folder (a file, or nothing) stands for the text
// before its last separator (Path_GetDir).
//   L"/site/Index.htm" => lists /site
//   L"/site/missing"   => lists /site
//   L"missing"         => lists "\", the root folder
//   L"\\missing.htm"    => lists "\", the root folder (not the current one)
StringList EnumFiles(const wchar_t* path_, bool skipDot);

// What EnumFiles(path_, true) lists, without a full path made for each
// entry: the entries' names, each with whether it is a folder, in listing
// order, and the prefix that EnumFiles puts before each name. An entry's
// path in EnumFiles is prefix + name, and one "\" more for a folder.
struct NameListing {
  std::wstring prefix;
  platform::FolderNames entries;
};
NameListing EnumNames(const wchar_t* path_);

// The folder EnumNames lists for a path, found as EnumFiles finds it (with
// one status check when the path names a folder), and that folder's status
// (`error` is 0, or the error number and the status zeroed when it cannot
// be read). EnumNames(path_) is EnumNames(FolderToList(path_)); a folder's
// status taken before its listing is at least as old as the listing.
struct ListedFolder {
  std::wstring path;
  platform::FileStatus status;
  int error = 0;
};
ListedFolder FolderToList(const wchar_t* path_);
NameListing EnumNames(const ListedFolder& folder);

// Folder_IsEmpty_MSC of the folder a path names or contains, as EnumFiles.
bool Folder_IsEmpty(const wchar_t* path_);

// Whether the name part of a path matches a pattern in which "*" stands for
// any run of characters; A-Z and a-z are alike. "" and "*" match every name,
// "*.*" every name with a dot. A pattern without "*" matches the names that
// begin and end with it.
//   (L"x", L"*.*")               => false     (L".x", L"*.*") => true
//   (L"ba", L"a*")               => false     (L"ab", L"a*b*") => true
//   (L"report.txt.bak", L"report*.txt") => false
//   (L"abcabc", L"abc")          => true
bool ExtractFiles_match(const std::wstring& filePath, const std::wstring& wildName_);

// A pattern of ExtractFiles_match read once, to be matched against many names.
class FileNamePattern {
 public:
  explicit FileNamePattern(const std::wstring& wildName);
  // ExtractFiles_match(filePath, wildName).
  bool Matches(const std::wstring& filePath) const;
  // The same for a name already taken from its path (Path_GetName).
  bool MatchesName(const std::wstring& name) const;

 private:
  std::wstring pattern_;
  StringList pieces_;
};

// The file entries (no final separator) whose names match, order kept.
StringList ExtractFiles(const StringList& foundFiles, const std::wstring& wildName);

// The folder entries (ending in "\" or "/"), order kept.
StringList ExtractFolders(const StringList& foundFiles);

// The sub-folders of a folder, "." and ".." left out, each ending in "\".
StringList EnumFolders(const wchar_t* path);

// The files of a folder whose names match the pattern; never a folder.
//   (L"/site", L"*.htm*") => [L"/site\\a.html", L"/site\\Index.HTM", L"/site\\x.htm.bak"]
StringList EnumFiles(const wchar_t* path, const std::wstring& wildName);
StringList EnumFiles(const wchar_t* path, const wchar_t* wildName);

}  // namespace leafpress
