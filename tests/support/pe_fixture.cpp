/*
 * Assembles a version resource and a minimal PE image around it as byte strings, every multi-byte
 * value little-endian. BuildVersionBlock nests Node calls: a root holding the fixed info,
 * StringFileInfo with one table node per StringTable, and optionally VarFileInfo with Translation.
 * BuildPe wraps any block in a three-level resource tree inside one .rsrc section placed after the
 * DOS, COFF, optional and section headers.
 */
#include "support/pe_fixture.hpp"

#include <fstream>

namespace leafpress::fixtures {
namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Overwrites two existing bytes in place, for fields whose value is known only after later bytes
// have been appended.
void Set16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Set32(std::string& out, size_t at, uint32_t v) {
  Set16(out, at, v & 0xFFFF);
  Set16(out, at + 2, v >> 16);
}

void PadTo4(std::string& out) {
  while (out.size() % 4 != 0) out += '\0';
}

std::string Utf16z(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    const auto code = static_cast<uint32_t>(c);
    // A code point above 0xFFFF becomes a surrogate pair: U+1F600 leaves 0xF600, giving
    // 0xD800+0x3D=0xD83D and 0xDC00+0x200=0xDE00.
    if (code > 0xFFFF) {
      Put16(out, 0xD800 + ((code - 0x10000) >> 10));
      Put16(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      Put16(out, code);
    }
  }
  Put16(out, 0);
  return out;
}

// One node: its length covers header, key, value and children, not the
// padding that follows it.
std::string Node(const std::wstring& key, bool is_text, const std::string& value,
                 uint32_t value_length, const std::vector<std::string>& children) {
  // Six placeholder bytes, filled in at the end. Example: key L"Translation" is 12 units with its
  // terminator, or 24 bytes, so 30 bytes, padded to 32, plus a 4-byte value gives length 36.
  std::string out(6, '\0');
  out += Utf16z(key);
  PadTo4(out);
  out += value;
  // Padding goes before each child and never after the last one, so a parent pads again before the
  // next sibling.
  for (const auto& child : children) {
    PadTo4(out);
    out += child;
  }
  Set16(out, 0, static_cast<uint32_t>(out.size()));
  Set16(out, 2, value_length);
  Set16(out, 4, is_text ? 1 : 0);
  return out;
}

std::string FixedFileInfo() {
  std::string out;
  Put32(out, 0xFEEF04BD);  // signature
  Put32(out, 0x00010000);  // structure version
  for (int i = 0; i < 11; ++i) Put32(out, 0);
  return out;
}

std::string StringTableNode(const StringTable& table) {
  std::vector<std::string> strings;
  for (const auto& [name, text] : table.entries) {
    // An empty text gets no terminator and value length 0; otherwise the length counts UTF-16
    // units including the terminator, so L"1.2" gives 4.
    const std::string value = text.empty() ? std::string() : Utf16z(text);
    const auto units = static_cast<uint32_t>(value.size() / 2);
    strings.push_back(Node(name, true, value, units, {}));
  }
  return Node(table.key, true, "", 0, strings);
}

}  // namespace

std::string BuildVersionBlock(const VersionFixture& fixture) {
  std::vector<std::string> tables;
  for (const auto& table : fixture.tables) tables.push_back(StringTableNode(table));
  std::string translation;
  for (const auto& [language, code_page] : fixture.translations) {
    Put16(translation, language);
    Put16(translation, code_page);
  }
  const std::string var = Node(L"Translation", false, translation,
                               static_cast<uint32_t>(translation.size()), {});
  const std::string fixed = FixedFileInfo();
  std::vector<std::string> children{Node(L"StringFileInfo", true, "", 0, tables)};
  if (fixture.var_file_info) children.push_back(Node(L"VarFileInfo", true, "", 0, {var}));
  return Node(L"VS_VERSION_INFO", false, fixed, static_cast<uint32_t>(fixed.size()), children);
}

std::string BuildPe(const std::string& block, const PeLayout& layout) {
  constexpr uint32_t kSectionAddress = 0x1000;
  constexpr uint32_t kSectionFileOffset = 0x200;

  // The resource tree: type directory, name directory, language directory,
  // data entry, then the block itself.
  std::string tree;
  // A 16-byte header whose only non-zero field is the entry count, then 8 bytes per id entry.
  auto directory = [&tree](std::vector<std::pair<uint32_t, uint32_t>> entries) {
    Put32(tree, 0);
    Put32(tree, 0);
    Put32(tree, 0);
    Put16(tree, 0);
    Put16(tree, static_cast<uint32_t>(entries.size()));
    for (const auto& [id, target] : entries) {
      Put32(tree, id);
      Put32(tree, target);
    }
  };
  // With one type, the name directory starts at 24, the language directory at 48, the data entry
  // at 72 and the block at 88; the extra type moves each by 8.
  const uint32_t types = layout.other_resource_first ? 2 : 1;
  const uint32_t names_at = 16 + 8 * types;
  const uint32_t languages_at = names_at + 24;
  const uint32_t data_at = languages_at + 24;
  const uint32_t block_at = data_at + 16;
  std::vector<std::pair<uint32_t, uint32_t>> type_entries;
  // The high bit marks a target as another directory; the extra type points straight at the shared
  // language directory.
  if (layout.other_resource_first) type_entries.emplace_back(3, 0x80000000 | languages_at);
  type_entries.emplace_back(16, 0x80000000 | names_at);
  directory(type_entries);
  directory({{layout.version_name, 0x80000000 | languages_at}});
  directory({{0x409, data_at}});
  Put32(tree, kSectionAddress + block_at);
  Put32(tree, static_cast<uint32_t>(block.size()));
  Put32(tree, 0);
  Put32(tree, 0);
  tree += block;
  // The unpadded size serves as the virtual size and the resource directory size; the padded tree
  // gives the raw size.
  const auto section_size = static_cast<uint32_t>(tree.size());
  while (tree.size() % 0x200 != 0) tree += '\0';

  std::string pe(0x40, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  Set32(pe, 0x3C, 0x40);
  pe += std::string("PE\0\0", 4);
  const uint32_t optional_size = layout.pe32_plus ? 240 : 224;
  Put16(pe, layout.pe32_plus ? 0x8664 : 0x14C);  // machine
  Put16(pe, 1);                                  // sections
  Put32(pe, 0);
  Put32(pe, 0);
  Put32(pe, 0);
  Put16(pe, optional_size);
  Put16(pe, 0x0102);  // executable image
  const size_t optional = pe.size();
  pe += std::string(optional_size, '\0');
  Set16(pe, optional, layout.pe32_plus ? 0x20B : 0x10B);
  // The data directories fill the last 128 bytes (16 entries of 8), so 96+128=224 and 112+128=240.
  // Their count sits just before them, and the resource entry is index 2.
  const size_t directories = optional + (layout.pe32_plus ? 112 : 96);
  Set32(pe, directories - 4, 16);                     // number of directories
  Set32(pe, directories + 2 * 8, kSectionAddress);    // resource directory
  Set32(pe, directories + 2 * 8 + 4, section_size);
  const std::string name(".rsrc\0\0\0", 8);
  pe += name;
  Put32(pe, section_size);        // virtual size
  Put32(pe, kSectionAddress);     // virtual address
  Put32(pe, static_cast<uint32_t>(tree.size()));  // raw size
  Put32(pe, kSectionFileOffset);  // raw offset
  pe += std::string(16, '\0');    // relocations, line numbers, characteristics
  // The headers end at 352 bytes (PE32) or 368 bytes (PE32+), so this padding puts the section at
  // the raw offset the section header states.
  pe.resize(kSectionFileOffset, '\0');
  return pe + tree;
}

std::string UsualPe() {
  VersionFixture fixture;
  fixture.translations = {{0x0409, 0x04B0}};
  fixture.tables = {{L"040904B0",
                     {{L"CompanyName", L"Leaf Works"},
                      {L"FileDescription", L"Leaf viewer"},
                      {L"FileVersion", L"1.2.3.4"},
                      {L"InternalName", L"viewer"},
                      {L"LegalCopyright", L"(c) Leaf Works"},
                      {L"OriginalFilename", L"viewer.exe"},
                      {L"ProductName", L"Leaf Viewer"},
                      {L"ProductVersion", L"1.2"},
                      {L"Comments", L""}}}};
  return BuildPe(BuildVersionBlock(fixture));
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace leafpress::fixtures
