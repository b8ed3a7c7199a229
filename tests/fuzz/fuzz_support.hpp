#pragma once
// Shared pieces of the fuzz targets: the fuzz input read as text, and a
// served folder with a sealed folder beside it that no request may reach.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "env/work_folder.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"
#include "server/handler_fixture.hpp"
#include "server/answers/index_response.hpp"
#include "server/answers/request_handler.hpp"
#include "text/utf8.hpp"

namespace leafpress::fuzz {

// The input's bytes.
inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input read as UTF-8: every byte sequence gives a text (bytes that are
// no UTF-8 become U+DC80..U+DCFF), and seeds stay readable files.
inline std::wstring Text(const uint8_t* data, size_t size) {
  return utf8::Decode(Bytes(data, size));
}

// The input cut in two at its first NUL byte: two texts for operations that
// take two. Without a NUL the second text is empty.
inline std::pair<std::wstring, std::wstring> TwoTexts(const uint8_t* data, size_t size) {
  const std::string_view bytes = Bytes(data, size);
  const size_t cut = bytes.find('\0');
  if (cut == std::string_view::npos) return {utf8::Decode(bytes), {}};
  return {utf8::Decode(bytes.substr(0, cut)), utf8::Decode(bytes.substr(cut + 1))};
}

// A property of a target that does not hold: printed, then the process
// aborts, which the fuzzer reports as a crash and keeps the input.
[[noreturn]] inline void Violated(const char* property) {
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

inline void Require(bool holds, const char* property) {
  if (!holds) Violated(property);
}

// The scratch folder with the served site (handler_fixture.hpp), made once
// per process; TMPDIR, HOME and XDG_DATA_HOME point into it, so index pages
// and trace files stay there. Removed when the process exits normally.
inline const scratch::ScratchFolder& Scratch() {
  static const scratch::ScratchFolder* folder = [] {
    auto* made = new scratch::ScratchFolder();
    testing::MakeSite(*made);
    std::atexit([] { delete folder; });
    return made;
  }();
  return *folder;
}

// Readies a site for the next request: its index page will be number 1
// again, and the file of the last one is gone. Rewriting one file in place
// would make the file system flush it on every request; a new file costs
// nothing, and the disk stays small.
inline void ReuseIndexFile(Site& site) {
  site.index_counter = 0;
  platform::RemoveFile(Path_AddLastSP(Get_Movik_tmp_date(), L'\\') + Index_FileName(site.port, 1));
}

}  // namespace leafpress::fuzz
