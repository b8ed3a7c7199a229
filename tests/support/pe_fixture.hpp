#pragma once
// Builds Windows program files (PE) with a version resource, byte by byte, so
// the tests of the version reader need no checked-in binaries.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace leafpress::fixtures {

struct StringTable {
  std::wstring key;  // language and code page, e.g. L"040904B0"
  std::vector<std::pair<std::wstring, std::wstring>> entries;
};

struct VersionFixture {
  std::vector<std::pair<uint16_t, uint16_t>> translations;  // language, code page
  std::vector<StringTable> tables;
  bool var_file_info = true;  // false: the block lists no translation at all
};

// The version block (VS_VERSIONINFO) of a fixture.
std::string BuildVersionBlock(const VersionFixture& fixture);

struct PeLayout {
  bool pe32_plus = false;
  bool other_resource_first = false;  // an icon-type entry before the version type
  uint32_t version_name = 1;          // the id of the version resource
};

// A PE file: headers, one ".rsrc" section whose resource tree holds `block`.
std::string BuildPe(const std::string& block, const PeLayout& layout = {});

// The PE file of the usual fixture: translation 0409/04b0, a table keyed
// "040904B0" with OriginalFilename viewer.exe, ProductName Leaf Viewer and
// more.
std::string UsualPe();

// Writes bytes to a file; false on failure.
bool WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace leafpress::fixtures
