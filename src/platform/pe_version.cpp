/*
 * Finds the version resource block inside a PE image and reads values out of it, with every read
 * bounds-checked. FindVersionBlock goes from the headers to the optional header's resource
 * directory entry, then the section table, then the resource tree (type, name, language), then the
 * data entry. Each relative virtual address is mapped to a file offset through the sections, and
 * the function returns where the block lies. ReadVersionValue works on the block's bytes as a
 * string_view, not through ReadAt. It walks nested nodes by backslash-separated keys matched
 * without ASCII case.
 */
#include "platform/pe_version.hpp"

#include <algorithm>
#include <optional>

#include "platform/platform.hpp"

namespace leafpress::platform {
namespace {

constexpr uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr uint32_t kVersionResourceName = 1;   // VS_VERSION_INFO
// Index of the resource table among the optional header's data directories, each 8 bytes (address,
// size).
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kHighBit = 0x80000000;
constexpr size_t kNodeHeaderSize = 6;  // length, value length, type

// Little-endian, byte by byte, so neither host byte order nor alignment matters: bytes 34 12 read
// as 0x1234.
uint16_t Get16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) |
                               static_cast<unsigned char>(p[1]) << 8);
}

uint32_t Get32(const char* p) {
  return static_cast<uint32_t>(Get16(p)) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}

// ---- locating the block ------------------------------------------------------

// The file seen through the checks that every read stays inside it.
class PeFile {
 public:
  PeFile(const ReadAt& read, uint64_t size) : read_(read), size_(size) {}

  bool Read(uint64_t offset, size_t n, char* out) const {
    return Holds(offset, n) && read_(offset, n, out);
  }
  // Written as n <= size_ - offset so offset + n cannot overflow. With size_ 100, (96, 4) holds
  // and (97, 4) does not; an offset past the end fails before the subtraction.
  bool Holds(uint64_t offset, uint64_t n) const { return offset <= size_ && n <= size_ - offset; }
  std::optional<uint16_t> Read16(uint64_t offset) const {
    char b[2];
    if (!Read(offset, sizeof b, b)) return std::nullopt;
    return Get16(b);
  }
  std::optional<uint32_t> Read32(uint64_t offset) const {
    char b[4];
    if (!Read(offset, sizeof b, b)) return std::nullopt;
    return Get32(b);
  }

 private:
  // Held by reference: the ReadAt passed in must outlive this PeFile.
  const ReadAt& read_;
  uint64_t size_;
};

struct Section {
  uint32_t address = 0;    // relative virtual address
  uint32_t raw_size = 0;   // bytes the file holds for it
  uint32_t raw_offset = 0;
};

// A span of the file that an address range of the loaded image maps to.
struct FileSpan {
  uint64_t offset = 0;
  uint64_t size = 0;
};

class PeImage {
 public:
  explicit PeImage(const PeFile& file) : file_(file) {}

  bool Load() { return LoadHeaders() && LoadSections(); }

  // The file span from `address` to the end of the file bytes of its section.
  std::optional<FileSpan> MapFrom(uint32_t address) const {
    // Takes the first section whose file-backed part covers the address. A section at 0x2000 with
    // 0x600 raw bytes at file offset 0x800 maps 0x2010 to offset 0x810, size 0x5F0. An address in
    // a section's part beyond its raw bytes maps nowhere.
    for (const auto& s : sections_) {
      if (address >= s.address && address - s.address < s.raw_size) {
        const uint32_t skip = address - s.address;
        return FileSpan{uint64_t{s.raw_offset} + skip, uint64_t{s.raw_size} - skip};
      }
    }
    return std::nullopt;
  }

  uint32_t resource_address() const { return resource_address_; }

 private:
  bool LoadHeaders() {
    char dos[64];
    // The DOS header must start with MZ; its 32-bit field at 0x3C gives the offset of the PE
    // signature.
    if (!file_.Read(0, sizeof dos, dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const uint64_t pe = Get32(dos + 0x3C);
    char head[24];  // signature and file header
    if (!file_.Read(pe, sizeof head, head) || std::string_view(head, 4) != std::string_view("PE\0\0", 4)) {
      return false;
    }
    // Within head, the file header follows the 4-byte signature: the section count is at byte 6
    // and the optional header's size at byte 20.
    section_count_ = Get16(head + 6);
    const uint16_t optional_size = Get16(head + 20);
    optional_header_ = pe + sizeof head;
    section_table_ = optional_header_ + optional_size;
    return LoadResourceDirectory(optional_size);
  }

  bool LoadResourceDirectory(uint16_t optional_size) {
    const auto magic = file_.Read16(optional_header_);
    if (!magic) return false;
    uint32_t count_at = 0;
    // The number of data directories lies at 92 in a PE32 optional header and at 108 in PE32+,
    // with the directories right after it.
    if (*magic == kPe32Magic) {
      count_at = 92;
    } else if (*magic == kPe32PlusMagic) {
      count_at = 108;
    } else {
      return false;
    }
    // For PE32, 92 + 4 + 2 × 8 = 112. The resource entry must end inside the stated optional
    // header size, and the count must show more than two directories.
    const uint32_t entry_at = count_at + 4 + kResourceDirectoryIndex * 8;
    if (entry_at + 8 > optional_size) return false;
    const auto count = file_.Read32(optional_header_ + count_at);
    const auto address = file_.Read32(optional_header_ + entry_at);
    // A resource address of 0 means the image has none.
    if (!count || !address || *count <= kResourceDirectoryIndex || *address == 0) return false;
    resource_address_ = *address;
    return true;
  }

  bool LoadSections() {
    for (uint32_t i = 0; i < section_count_; ++i) {
      char h[40];
      // Section headers are 40 bytes each, with virtual size at 8, address at 12, raw size at 16
      // and raw offset at 20.
      if (!file_.Read(section_table_ + uint64_t{i} * sizeof h, sizeof h, h)) return false;
      Section s{Get32(h + 12), Get32(h + 16), Get32(h + 20)};
      const uint32_t virtual_size = Get32(h + 8);
      // Raw data is padded to the file alignment; only the loaded part counts.
      if (virtual_size != 0) s.raw_size = std::min(s.raw_size, virtual_size);
      sections_.push_back(s);
    }
    return true;
  }

  const PeFile& file_;
  uint16_t section_count_ = 0;
  uint64_t optional_header_ = 0;
  uint64_t section_table_ = 0;
  uint32_t resource_address_ = 0;
  std::vector<Section> sections_;
};

struct DirectoryEntry {
  uint32_t name = 0;    // an id, or (high bit) the offset of a name
  uint32_t target = 0;  // (high bit) a sub-directory, else a data entry
  // offset() drops the high bit, leaving the place of a sub-directory or data entry from the
  // tree's start.
  bool named() const { return (name & kHighBit) != 0; }
  bool is_directory() const { return (target & kHighBit) != 0; }
  uint32_t offset() const { return target & ~kHighBit; }
};

// The resource tree: offsets are relative to its start and must stay inside
// the file bytes of its section.
class ResourceTree {
 public:
  ResourceTree(const PeFile& file, FileSpan span) : file_(file), span_(span) {}

  std::vector<DirectoryEntry> Entries(uint32_t directory) const {
    std::vector<DirectoryEntry> entries;
    char head[16];
    if (!Read(directory, sizeof head, head)) return entries;
    // A directory's 16-byte head ends with the counts of named entries (at 12) and id entries (at
    // 14); the 8-byte entries of both kinds follow it.
    const uint32_t count = uint32_t{Get16(head + 12)} + Get16(head + 14);
    for (uint32_t i = 0; i < count; ++i) {
      char e[8];
      // An entry past the span ends the list there; the entries read so far are kept.
      if (!Read(uint64_t{directory} + sizeof head + uint64_t{i} * sizeof e, sizeof e, e)) break;
      entries.push_back({Get32(e), Get32(e + 4)});
    }
    return entries;
  }

  bool Read(uint64_t offset, size_t n, char* out) const {
    // The offset is checked against the section's file bytes as well as the file, so a tree offset
    // cannot reach into a following section.
    return offset <= span_.size && n <= span_.size - offset &&
           file_.Read(span_.offset + offset, n, out);
  }

 private:
  const PeFile& file_;
  FileSpan span_;
};

std::optional<DirectoryEntry> FindById(const std::vector<DirectoryEntry>& entries, uint32_t id) {
  for (const auto& e : entries) {
    // Only id entries match, since a named entry's name field is an offset that could equal the
    // id.
    if (!e.named() && e.name == id) return e;
  }
  return std::nullopt;
}

// The version resource's data entry: type 16, name 1 (else the first name),
// the first language.
std::optional<DirectoryEntry> FindVersionData(const ResourceTree& tree) {
  // Level one is the type, level two the name, level three the language. Each step must lead to a
  // sub-directory except the last, which must be a data entry.
  const auto type = FindById(tree.Entries(0), kVersionResourceType);
  if (!type || !type->is_directory()) return std::nullopt;
  const auto names = tree.Entries(type->offset());
  auto name = FindById(names, kVersionResourceName);
  // With no name 1, the first entry is taken, named or not.
  if (!name && !names.empty()) name = names.front();
  if (!name || !name->is_directory()) return std::nullopt;
  const auto languages = tree.Entries(name->offset());
  if (languages.empty() || languages.front().is_directory()) return std::nullopt;
  return languages.front();
}

// ---- the block's tree -----------------------------------------------------------

size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

bool IsAsciiUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
char16_t FoldCase(char16_t c) { return IsAsciiUpper(c) ? static_cast<char16_t>(c - u'A' + u'a') : c; }

struct Node {
  size_t end = 0;                   // one past its last byte
  size_t key = 0, key_units = 0;    // key without terminator
  size_t value = 0, value_size = 0; // bytes of the value inside the node
  uint16_t value_length = 0;        // as stated: characters or bytes
  bool is_text = false;
  size_t children = 0;
};

// Reads the node at `start`; it must end inside `limit`.
bool ReadNode(std::string_view block, size_t start, size_t limit, Node& node) {
  // The header is length, value length and type (1 for text). The key is UTF-16 up to a zero unit,
  // and the value and children each start at the next 4-byte boundary. For a node at 0 with a
  // 15-unit key, the key fills 6..35 and its terminator 36..37. The value starts at Align4(38) =
  // 40, and a 52-byte binary value puts the children at Align4(92) = 92.
  if (start > limit || limit - start < kNodeHeaderSize) return false;
  const uint16_t length = Get16(block.data() + start);
  if (length < kNodeHeaderSize || length > limit - start) return false;
  node.end = start + length;
  node.value_length = Get16(block.data() + start + 2);
  node.is_text = Get16(block.data() + start + 4) == 1;
  node.key = start + kNodeHeaderSize;
  size_t pos = node.key;
  while (true) {
    if (node.end - pos < 2) return false;  // key without terminator
    if (Get16(block.data() + pos) == 0) break;
    pos += 2;
  }
  node.key_units = (pos - node.key) / 2;
  // Every derived offset is clamped to the node's end, so a value or child list stated longer than
  // the node is cut to what the node holds.
  node.value = std::min(Align4(pos + 2), node.end);
  // A text value's length counts UTF-16 units, so twice as many bytes.
  const size_t stated = node.is_text ? size_t{node.value_length} * 2 : node.value_length;
  node.value_size = std::min(stated, node.end - node.value);
  node.children = std::min(Align4(node.value + node.value_size), node.end);
  return true;
}

bool KeyMatches(std::string_view block, const Node& node, std::wstring_view key) {
  // Lengths must be equal, then units are compared one by one with only A-Z read as a-z. A key
  // character above 0xFFFF, where wchar_t is wider than 16 bits, never matches.
  if (node.key_units != key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    const auto unit = static_cast<char16_t>(Get16(block.data() + node.key + 2 * i));
    if ((static_cast<uint32_t>(key[i]) >> 16) != 0 || FoldCase(unit) != FoldCase(static_cast<char16_t>(key[i]))) return false;
  }
  return true;
}

bool FindChild(std::string_view block, const Node& parent, std::wstring_view key, Node& child) {
  // Children lie back to back from parent.children, each at a 4-byte boundary. The first child
  // that cannot be read ends the search with false, even if a later one would match.
  size_t pos = parent.children;
  while (pos < parent.end && parent.end - pos >= kNodeHeaderSize) {
    if (!ReadNode(block, pos, parent.end, child)) return false;
    if (KeyMatches(block, child, key)) return true;
    pos = Align4(child.end);  // a node is at least a header long: always advances
  }
  return false;
}

std::vector<std::wstring_view> SplitKeys(std::wstring_view path) {
  std::vector<std::wstring_view> keys;
  size_t pos = 0;
  while (pos <= path.size()) {
    // Empty pieces from leading, doubled or trailing backslashes are dropped: a, two backslashes,
    // b and a trailing backslash give the keys a and b. An empty path gives no keys, so
    // ReadVersionValue returns the root's own value.
    const size_t next = std::min(path.find(L'\\', pos), path.size());
    if (next > pos) keys.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return keys;
}

}  // namespace

bool FindVersionBlock(const ReadAt& read, uint64_t file_size, VersionBlockPlace& place) {
  const PeFile file(read, file_size);
  PeImage image(file);
  if (!image.Load()) return false;
  // The resource directory address is mapped to the file bytes of its section, and the tree may
  // not reach past them.
  const auto tree_span = image.MapFrom(image.resource_address());
  if (!tree_span) return false;
  const ResourceTree tree(file, *tree_span);
  const auto data = FindVersionData(tree);
  if (!data) return false;
  char entry[16];  // address, size, code page, reserved
  if (!tree.Read(data->offset(), sizeof entry, entry)) return false;
  const uint32_t size = Get32(entry + 4);
  // The data entry's address is relative to the image, not to the tree; its stated size must fit
  // in its section's file bytes.
  const auto span = image.MapFrom(Get32(entry));
  if (!span || size > span->size) return false;
  const auto length = file.Read16(span->offset);
  // The block's first field is its own length. It must cover a whole node header and be no more
  // than the entry's size, and the place returned uses it rather than that size.
  if (!length || *length < kNodeHeaderSize || *length > size) return false;
  if (!file.Holds(span->offset, *length)) return false;
  place = {span->offset, *length};
  return true;
}

bool ReadVersionValue(std::string_view block, std::wstring_view path, VersionValue& value) {
  Node node;
  // The root node may span at most the whole block; each key then descends one level through the
  // current node's children.
  if (!ReadNode(block, 0, block.size(), node)) return false;
  for (const auto key : SplitKeys(path)) {
    Node child;
    if (!FindChild(block, node, key, child)) return false;
    node = child;
  }
  value.bytes = block.substr(node.value, node.value_size);
  value.is_text = node.is_text;
  // length is the stated value length cut to what the node holds: a text value stated as 10 units
  // with 12 bytes inside the node gives 6.
  const size_t available = node.is_text ? node.value_size / 2 : node.value_size;
  value.length = static_cast<uint32_t>(std::min<size_t>(node.value_length, available));
  return true;
}

}  // namespace leafpress::platform
