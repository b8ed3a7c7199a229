/*
 * Tests the version-resource reader against program images that the fixture builders assemble in
 * memory. MemoryReader adapts a string to the ReadAt callback, so FindVersionBlock can report
 * where the block lies; BlockOf cuts it out, and ReadVersionValue looks up backslash paths inside
 * it. TextOf decodes a text value as little-endian UTF-16 up to its first zero unit. The tests
 * cover several image layouts, case-insensitive lookups, files with no resource, every truncated
 * prefix and every single-byte corruption of a good file, blocks with broken node lengths, and
 * agreement between the system lookup and the reader's own.
 */
#include "platform/pe_version.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/scratch_folder.hpp"
#include "support/pe_fixture.hpp"
#include "text/utf8.hpp"

namespace leafpress::platform {
namespace {

using leafpress::fixtures::BuildPe;
using leafpress::fixtures::BuildVersionBlock;
using leafpress::fixtures::PeLayout;
using leafpress::fixtures::UsualPe;
using leafpress::fixtures::VersionFixture;

ReadAt MemoryReader(const std::string& bytes) {
  return [&bytes](uint64_t offset, size_t n, char* out) {
    // Checking offset first and then comparing n with the room left avoids computing offset + n,
    // which could wrap; for a size of 10, offset 8 and n 3, 3 > 2 rejects the read.
    if (offset > bytes.size() || n > bytes.size() - offset) return false;
    std::memcpy(out, bytes.data() + offset, n);
    return true;
  };
}

// The block a file holds, or "" when the reader finds none.
std::string BlockOf(const std::string& file) {
  VersionBlockPlace place;
  // The reader is told the file's full length, so no read past it can be requested as valid.
  if (!FindVersionBlock(MemoryReader(file), file.size(), place)) return "";
  return file.substr(place.offset, place.size);
}

// The text of one entry, "<none>" when the query fails.
std::wstring TextOf(const std::string& block, const std::wstring& path) {
  VersionValue value;
  if (!ReadVersionValue(block, path, value)) return L"<none>";
  std::wstring text;
  // Each unit is two bytes with the low byte first; the i + 1 bound drops an odd trailing byte.
  for (size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
    const auto unit = static_cast<wchar_t>(static_cast<unsigned char>(value.bytes[i]) |
                                           static_cast<unsigned char>(value.bytes[i + 1]) << 8);
    // Stopping at the zero unit keeps the terminator, and anything after it, out of the text.
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

TEST(PeVersion, FindsTheBlockOfEveryLayout) {
  const std::string block = BuildVersionBlock({{{0x0409, 0x04B0}}, {{L"040904B0", {{L"A", L"b"}}}}});
  struct Row { const char* name; PeLayout layout; };
  const Row rows[] = {
      {"pe32", {}},
      {"pe32+", {true, false, 1}},
      {"other type first", {false, true, 1}},
      {"version named 7", {false, false, 7}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The block found must match, byte for byte, the block that was built into the image.
    EXPECT_EQ(BlockOf(BuildPe(block, row.layout)), block);
  }
}

TEST(PeVersion, QueriesEntriesTranslationAndRoot) {
  const std::string block = BlockOf(UsualPe());
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(TextOf(block, L"\\StringFileInfo\\040904b0\\OriginalFilename"), L"viewer.exe");
  // Both the table name and the entry name match regardless of case.
  EXPECT_EQ(TextOf(block, L"\\StringFileInfo\\040904B0\\originalfilename"), L"viewer.exe");
  EXPECT_EQ(TextOf(block, L"\\StringFileInfo\\040904b0\\ProductName"), L"Leaf Viewer");
  EXPECT_EQ(TextOf(block, L"\\StringFileInfo\\040904b0\\Missing"), L"<none>");
  // Only the table 040904b0 exists, so a lookup in 041104b0 finds nothing.
  EXPECT_EQ(TextOf(block, L"\\StringFileInfo\\041104b0\\ProductName"), L"<none>");

  VersionValue value;
  ASSERT_TRUE(ReadVersionValue(block, L"\\VarFileInfo\\Translation", value));
  EXPECT_FALSE(value.is_text);
  EXPECT_EQ(value.length, 4u);
  // The one translation is language 0x0409 and code page 0x04B0, each stored as a little-endian
  // 16-bit word.
  EXPECT_EQ(value.bytes, std::string("\x09\x04\xB0\x04", 4));

  ASSERT_TRUE(ReadVersionValue(block, L"\\StringFileInfo\\040904b0\\OriginalFilename", value));
  EXPECT_TRUE(value.is_text);
  // "viewer.exe" is ten units, plus one for the terminator, giving 11.
  EXPECT_EQ(value.length, 11u);  // ten characters and the terminator

  ASSERT_TRUE(ReadVersionValue(block, L"\\StringFileInfo\\040904b0\\Comments", value));
  // An entry present with an empty value is found and reports a length of zero.
  EXPECT_EQ(value.length, 0u);

  for (const wchar_t* root : {L"", L"\\"}) {
    ASSERT_TRUE(ReadVersionValue(block, root, value));
    // An empty path and a lone backslash both mean the root, whose value is the fixed file
    // information.
    EXPECT_EQ(value.length, 52u);  // the fixed file information
  }
}

TEST(PeVersion, FilesWithoutAVersionResource) {
  std::string no_resource = UsualPe();
  std::memset(&no_resource[0x40 + 24 + 96 + 16], 0, 8);  // resource directory entry cleared
  std::string no_version_type = BuildPe(BuildVersionBlock({}));
  no_version_type[0x200 + 16] = '\x03';  // the only type is now an icon
  struct Row { const char* name; std::string bytes; };
  const Row rows[] = {
      {"empty", ""},
      {"text", "hello, this is not a program file at all, just some words"},
      {"elf", std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(200, '\0')},
      {"mz only", "MZ"},
      {"no resource directory", no_resource},
      {"no version type", no_version_type},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BlockOf(row.bytes), "");
  }
}

// Every prefix of a good file: no block while the block is cut, the whole
// block once it is there (only padding follows it). The reader never reads
// outside the bytes it is given (ASan watches the copy).
TEST(PeVersion, TruncatedFilesGiveNoBlock) {
  const std::string file = UsualPe();
  VersionBlockPlace place;
  ASSERT_TRUE(FindVersionBlock(MemoryReader(file), file.size(), place));
  const std::string whole = file.substr(place.offset, place.size);
  for (size_t n = 0; n <= file.size(); ++n) {
    SCOPED_TRACE(n);
    const std::string cut = file.substr(0, n);
    // Every prefix shorter than the block's end gives no block; from the block's end on, the whole
    // block is found.
    EXPECT_EQ(BlockOf(cut), n < place.offset + place.size ? "" : whole);
  }
}

// Each byte of the file and of the block replaced in turn: whatever the
// answers, every read stays inside the bytes and every query ends.
TEST(PeVersion, CorruptBytesNeverReadOutside) {
  const std::string file = UsualPe();
  // Three spoil values are each written at every position in turn, one byte per copy.
  for (const char spoil : {'\xFF', '\x00', '\x7F'}) {
    for (size_t at = 0; at < file.size(); ++at) {
      std::string bad = file;
      bad[at] = spoil;
      const std::string block = BlockOf(bad);
      VersionValue value;
      ReadVersionValue(block, L"\\VarFileInfo\\Translation", value);
      ReadVersionValue(block, L"\\StringFileInfo\\040904b0\\OriginalFilename", value);
      // Whatever a query returns, its bytes never exceed the block they were read from.
      EXPECT_LE(value.bytes.size(), block.size());
    }
  }
}

TEST(PeVersion, CorruptBlocksAreBounded) {
  const std::string good = BlockOf(UsualPe());
  struct Row { const char* name; std::string block; };
  // with16 writes a 16-bit little-endian word at byte at and at + 1 of a copy of the good block.
  auto with16 = [&good](size_t at, uint16_t v) {
    std::string b = good;
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
    return b;
  };
  const Row rows[] = {
      {"empty", ""},
      {"header only", good.substr(0, 6)},
      {"root longer than block", with16(0, 0xFFFF)},
      {"root shorter than header", with16(0, 2)},
      {"value longer than node", with16(2, 0xFFFF)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    VersionValue value;
    // Only a successful query is checked: its length in UTF-16 units must fit inside its bytes.
    if (ReadVersionValue(row.block, L"\\StringFileInfo\\040904b0\\OriginalFilename", value)) {
      EXPECT_LE(value.length * 2, value.bytes.size());
    }
    if (ReadVersionValue(row.block, L"", value)) {
      EXPECT_LE(value.length, value.bytes.size());
    }
  }
  // A key without its terminator ends the search.
  std::string unterminated(12, '\0');
  // The node's own length word says 12, matching the buffer, so the key's missing terminator is
  // what ends the search.
  unterminated[0] = 12;
  // Bytes 6 to 11 hold 'A's with no zero unit, so the key never ends within the node.
  for (size_t i = 6; i < 12; ++i) unterminated[i] = 'A';
  VersionValue value;
  EXPECT_FALSE(ReadVersionValue(unterminated, L"", value));
}

// The system's lookup (VerQueryValueW on Windows) and our own reader give
// the same values for every entry of the fixtures, read as the program
// reads them: the file's block by ReadVersionBlock, then looked up.
TEST(PeVersion, SystemLookupAndOwnReaderAgree) {
  scratch::ScratchFolder scratch;
  const std::string several = BuildPe(BuildVersionBlock(
      {{{0x0411, 0x04B0}, {0x0409, 0x04B0}},
       {{L"041104b0", {{L"OriginalFilename", L"jp.exe"}, {L"Comments", L""}}},
        {L"040904B0", {{L"OriginalFilename", L"en.exe"}, {L"ProductName", L"caf\u00e9 \u20ac"}}}}}));
  const std::wstring paths[] = {
      L"",
      L"\\",
      L"\\VarFileInfo\\Translation",
      L"\\varfileinfo\\translation",
      L"\\StringFileInfo\\040904b0\\OriginalFilename",
      L"\\StringFileInfo\\040904B0\\originalfilename",
      L"\\StringFileInfo\\040904b0\\ProductName",
      L"\\StringFileInfo\\040904b0\\Comments",
      L"\\StringFileInfo\\041104b0\\OriginalFilename",
      L"\\StringFileInfo\\041104b0\\Comments",
      L"\\StringFileInfo\\040904b0\\Missing",
      L"\\StringFileInfo\\040904b0\\OriginalFilenam",
      L"\\StringFileInfo\\\\040904b0\\\\OriginalFilename",
      L"\\Missing",
  };
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"usual.exe", UsualPe()},
                                    std::pair<std::string, std::string>{"several.exe", several}}) {
    const std::string file = scratch.Path(name);
    ASSERT_TRUE(fixtures::WriteBytes(file, bytes));
    // A size of zero means no block was found for the file.
    const uint32_t size = VersionBlockSize(utf8::Decode(file));
    ASSERT_GT(size, 0u) << name;
    // The buffer holds twice the block size, but only the first size bytes are viewed as the
    // block.
    std::vector<char> data(size_t{size} * 2);
    ASSERT_TRUE(ReadVersionBlock(utf8::Decode(file), size, data)) << name;
    const std::string_view block(data.data(), size);
    for (const std::wstring& path : paths) {
      SCOPED_TRACE(name + " " + utf8::Encode(path));
      VersionValue system;
      VersionValue own;
      // The system lookup and the reader's own must agree first on whether the path is found at
      // all.
      const bool system_found = QueryVersionValue(block, path, system);
      ASSERT_EQ(system_found, ReadVersionValue(block, path, own));
      if (!system_found) continue;
      EXPECT_EQ(system.length, own.length);
      if (path.find(L"StringFileInfo") != std::wstring::npos) {
        // is_text is compared only for StringFileInfo paths; other paths are compared by length
        // and bytes alone.
        EXPECT_EQ(system.is_text, own.is_text);
      }
      // Text lengths count two-byte units and other lengths count bytes, so only the prefix each
      // length covers is compared.
      const size_t unit = own.is_text ? 2 : 1;
      EXPECT_EQ(system.bytes.substr(0, system.length * unit), own.bytes.substr(0, own.length * unit));
    }
  }
}

}  // namespace
}  // namespace leafpress::platform
