/*
 * Tests folder listing and name filtering on a small site folder built before each test. A listing
 * gives each entry as the listed path, a backslash and the name, with a final backslash on
 * folders; one flag drops the . and .. entries. A path naming a file, or a missing name, lists the
 * folder above it, and a missing name right below the root lists the root. Pattern matching looks
 * only at the name after the last separator and folds A-Z only; ExtractFiles and ExtractFolders
 * filter an existing list while keeping its order.
 */
#include "fs/enumerate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "fs/file_status.hpp"
#include "platform/scratch_folder.hpp"
#include "support/system_facts.hpp"

namespace leafpress {
namespace {

class EnumerateTest : public ::testing::Test {
 protected:
  // The site mixes cases of note: a folder named like a page (x.htm), a hidden file, an upper-case
  // name and a name in which .htm is not the extension.
  void SetUp() override {
    folder_.MakeFolder("site/b");
    folder_.MakeFolder("site/a");
    folder_.MakeFolder("site/x.htm");
    folder_.Write("site/Index.HTM", "i");
    folder_.Write("site/a.html", "a");
    folder_.Write("site/x.htm.bak", "x");
    folder_.Write("site/b.txt", "b");
    folder_.Write("site/.hidden.htm", "h");
    site_ = folder_.Text("site");
  }
  // A path below the site as a listing writes it.   In("a/") => L"<site>\\a\\"
  std::wstring In(const std::wstring& name) const {
    std::wstring entry = site_ + L"\\" + name;
    // Only the part after the site's own text is converted, so the site prefix keeps its
    // separators; for example In(L"a/") gives site_ + L"\\a\\".
    std::replace(entry.begin() + static_cast<std::ptrdiff_t>(site_.size()), entry.end(), L'/', L'\\');
    return entry;
  }
  scratch::ScratchFolder folder_;
  std::wstring site_;
};

// The header's examples, each run by a row of the tests below:
//   L"\\missing.htm"    => lists "\", the root folder (not the current one)

TEST_F(EnumerateTest, RawListingMarksFoldersAndSkipsDots) {
  // The expected order ignores case (Index.HTM comes after b.txt) and puts folder a before a.html.
  const StringList expected = {In(L".hidden.htm"), In(L"a/"),     In(L"a.html"),
                               In(L"b/"),          In(L"b.txt"),  In(L"Index.HTM"),
                               In(L"x.htm/"),      In(L"x.htm.bak")};
  // (L"/site", true)  => [L"/site\\a\\", L"/site\\b.htm"]
  EXPECT_EQ(EnumFiles_MSC(site_, true), expected);
  EXPECT_EQ(EnumFiles(site_.c_str(), true), expected);
}

TEST_F(EnumerateTest, RawListingWithDots) {
  // (L"/site/", false) => [L"/site/.\\", L"/site/..\\", L"/site/a\\", L"/site/b.htm"]
  const StringList listed = EnumFiles_MSC(site_ + L"/", false);
  ASSERT_GE(listed.size(), 2u);
  EXPECT_EQ(listed[0], site_ + L"/.\\");
  EXPECT_EQ(listed[1], site_ + L"/..\\");
  EXPECT_EQ(listed.size(), 10u);
}

TEST_F(EnumerateTest, EmptyPathListsTheCurrentFolderByBareNames) {
  const std::wstring before = fixtures::SystemCurrentFolder();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(folder_.Text("site/a")));
  folder_.Write("site/a/one", "1");
  folder_.MakeFolder("site/a/two");
  // (L"", true)        => the current folder's entries by their bare names
  const StringList listed = EnumFiles_MSC(L"", true);
  // The current folder is restored before the check, so a failing expectation does not leave later
  // tests in site/a.
  ASSERT_TRUE(fixtures::ChangeCurrentFolder(before));
  EXPECT_EQ(listed, (StringList{L"one", L"two\\"}));
}

TEST_F(EnumerateTest, FoldersWithOrWithoutFinalSeparator) {
  const StringList expected = {In(L"a/"), In(L"b/"), In(L"x.htm/")};
  // All three spellings give the same entries: a final slash or backslash is not doubled into the
  // prefix.
  for (const std::wstring& path : {site_, site_ + L"\\", site_ + L"/"}) {
    SCOPED_TRACE(utf8::Encode(path));
    EXPECT_EQ(EnumFolders(path.c_str()), expected);
  }
}

TEST_F(EnumerateTest, FilesMatchingAPattern) {
  // The folder x.htm is left out although its name matches; the hidden file and the upper-case
  // name are kept, and the pattern's case does not matter.
  const StringList expected = {In(L".hidden.htm"), In(L"a.html"), In(L"Index.HTM"), In(L"x.htm.bak")};
  // (L"/site", L"*.htm*") => [L"/site\\a.html", L"/site\\Index.HTM", L"/site\\x.htm.bak"]
  EXPECT_EQ(EnumFiles(site_.c_str(), L"*.htm*"), expected);
  EXPECT_EQ(EnumFiles(site_.c_str(), std::wstring(L"*.HTM*")), expected);
}

TEST_F(EnumerateTest, AFilePathOrAMissingPathListsItsFolder) {
  const StringList whole = EnumFiles(site_.c_str(), true);
  // L"/site/Index.htm" => lists /site
  // L"/site/missing"   => lists /site
  for (const std::wstring& path : {In(L"Index.HTM"), In(L"missing"), In(L"missing/")}) {
    SCOPED_TRACE(utf8::Encode(path));
    EXPECT_EQ(EnumFiles(path.c_str(), true), whole);
  }
}

TEST_F(EnumerateTest, ANameWithoutSeparatorThatIsNoFolderListsTheRoot) {
  // L"missing"         => lists "\", the root folder
  const StringList folders = EnumFolders(L"no-such-name-here");
  EXPECT_NE(std::find(folders.begin(), folders.end(), L"\\tmp\\"), folders.end());
}

// A missing name right below the root (the index page of "/nothere/" when
// the served folder is the root) lists the root, not the current folder.
TEST_F(EnumerateTest, AMissingNameBelowTheRootListsTheRoot) {
  // A leading slash or backslash, with or without a trailing one, marks the name as being below
  // the root.
  for (const wchar_t* path : {L"\\no-such-name-here.htm", L"/no-such-name-here/", L"\\no-such-name-here\\"}) {
    SCOPED_TRACE(utf8::Encode(path));
    const StringList folders = EnumFolders(path);
    EXPECT_NE(std::find(folders.begin(), folders.end(), L"\\tmp\\"), folders.end());
  }
}

TEST_F(EnumerateTest, Emptiness) {
  folder_.MakeFolder("empty");
  folder_.Write("one_hidden/.h", "");
  struct Row { std::string below; bool empty; };
  // A missing path counts as empty; a file's path counts as its folder (site is not empty), and a
  // single hidden file makes a folder not empty.
  const Row rows[] = {
      {"empty", true}, {"empty/", true}, {"missing/sub", true},
      {"one_hidden", false}, {"site", false}, {"site/a.html", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.below);
    EXPECT_EQ(Folder_IsEmpty(folder_.Text(row.below).c_str()), row.empty);
  }
  EXPECT_TRUE(Folder_IsEmpty_MSC(folder_.Text("empty")));
  EXPECT_TRUE(Folder_IsEmpty_MSC(folder_.Text("missing")));
  EXPECT_FALSE(Folder_IsEmpty_MSC(folder_.Text("one_hidden")));
}

TEST_F(EnumerateTest, NetworkPathsListNothing) {
  // A slash put before the site's path makes a double leading separator, the network form, which
  // lists nothing and counts as empty.
  const std::wstring network = L"/" + site_;
  EXPECT_TRUE(EnumFiles_MSC(network, true).empty());
  EXPECT_TRUE(Folder_IsEmpty_MSC(network));
}

TEST_F(EnumerateTest, NamesThatAreNotUtf8RoundTrip) {
  // These names are not valid UTF-8: each bad byte b comes back as the character 0xDC00 + b (0xE9
  // gives 0xDCE9), and the existence checks show such a name maps back to the same bytes.
  folder_.Write("raw/caf\xE9.htm", "bytes");
  folder_.MakeFolder("raw/\xFF\xFE");
  const std::wstring raw = folder_.Text("raw");
  const StringList files = EnumFiles(raw.c_str(), L"*.htm*");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], raw + L"\\caf" + std::wstring(1, L'\xDCE9') + L".htm");
  EXPECT_TRUE(File_IsExist(files[0].c_str(), true));
  const StringList folders = EnumFolders(raw.c_str());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0], raw + L"\\" + std::wstring(1, L'\xDCFF') + L'\xDCFE' + L"\\");
  EXPECT_TRUE(Folder_IsExist(folders[0].c_str()));
}

TEST(ExtractFiles, Matching) {
  struct Row { std::wstring name; std::wstring pattern; bool match; };
  // Some rows of note: *.* needs a dot somewhere, an empty pattern matches anything, abc matches
  // abcabc but not abcd, and ? is matched as a literal character.
  const Row rows[] = {
      {L"x", L"*.*", false},
      {L"x.", L"*.*", true},
      {L".x", L"*.*", true},
      {L"anything", L"", true},
      {L"", L"", true},
      {L"anything", L"*", true},
      {L"anything", L"***", true},
      {L"ba", L"a*", false},
      {L"ab", L"a*", true},
      {L"report_2024.txt", L"report*.txt", true},
      {L"report.txt.bak", L"report*.txt", false},
      {L"ab", L"a*b*", true},
      {L"A.HTM", L"*.htm*", true},
      {L"a.html", L"*.HTM*", true},
      {L"x.htm.bak", L"*.htm*", true},
      {L"b.txt", L"*.htm*", false},
      {L"log_01.txt", L"*.txt", true},
      {L"log.txt", L"log*.txt", true},
      {L"log.txt.old", L"*.txt", false},
      {L"aXbXc", L"a*b*c", true},
      {L"acb", L"a*b*c", false},
      {L"abc", L"abc", true},
      {L"abcabc", L"abc", true},
      {L"abcd", L"abc", false},
      {L"a?c", L"a?c", true},
      {L"abc", L"a?c", false},
      {L"\u00c9.htm", L"\u00e9*", false},  // only A-Z fold
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.name + L" ~ " + row.pattern));
    EXPECT_EQ(ExtractFiles_match(L"C:\\dir\\" + row.name, row.pattern), row.match);
  }
}

TEST(ExtractFiles, OnlyTheNamePartIsMatched) {
  // A folder named x.htm earlier in the path does not count, and forward slashes also end the
  // folder part.
  EXPECT_FALSE(ExtractFiles_match(L"C:\\x.htm\\readme", L"*.htm*"));
  EXPECT_TRUE(ExtractFiles_match(L"C:/dir/page.htm", L"*.htm"));
}

TEST(ExtractFiles, FiltersKeepOrder) {
  // Entries ending in either separator count as folders; ExtractFiles drops them and the empty
  // entry, and both filters keep the input order.
  const StringList found = {L"d\\z.htm", L"d\\a\\", L"", L"d\\b.txt", L"d\\c.htm", L"d\\e/"};
  EXPECT_EQ(ExtractFiles(found, L"*.htm"), (StringList{L"d\\z.htm", L"d\\c.htm"}));
  EXPECT_EQ(ExtractFolders(found), (StringList{L"d\\a\\", L"d\\e/"}));
}

}  // namespace
}  // namespace leafpress
