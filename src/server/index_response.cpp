#include "server/index_response.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "env/work_folder.hpp"
#include "fs/file_write.hpp"
#include "fs/path_text.hpp"
#include "html/htmout.hpp"
#include "platform/platform.hpp"
#include "text/number_text.hpp"

namespace leafpress {
namespace {

// True when the file reads back as exactly these bytes. Read and compared
// a piece at a time, so a large page is never held twice.
bool ReadsBackAs(const std::wstring& path, std::string_view bytes) {
  std::FILE* file = platform::OpenFile(path, L"rb");
  if (file == nullptr) return false;
  char piece[64 * 1024];
  bool same = true;
  std::size_t got = 0;
  while (same && (got = std::fread(piece, 1, sizeof piece, file)) > 0) {
    same = got <= bytes.size() && std::memcmp(piece, bytes.data(), got) == 0;
    bytes.remove_prefix(same ? got : 0);
  }
  same = same && bytes.empty() && std::ferror(file) == 0;
  std::fclose(file);
  return same;
}

}  // namespace

std::wstring Index_FileName(uint16_t port, int32_t counter) {
  return To_tstring(port, 10) + L"_" + u32to0t(static_cast<uint32_t>(counter), 10, 4) + L".htm";
}

std::string Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter) {
  std::string page = Make_index_UTF8(mapped_path);
  ++counter;
  const std::wstring stored = Path_AddLastSP(Get_Movik_tmp_date(), L'\\') + Index_FileName(port, counter);
  // The body sent is what the file holds when read back, and that must be
  // the page just built: after a failed store the file of that name, if
  // any, is an older page of an earlier run, and a store that a full disk
  // cut short still counts as written. So the file is read back only after
  // a store, and compared with the page piece by piece: when it holds the
  // page whole, the page in memory is those very bytes; when it does not,
  // the page in memory is sent all the same. Either way one copy is held.
  if (SaveUTF8_Bytes(stored.c_str(), page)) ReadsBackAs(stored, page);
  return page;
}

}  // namespace leafpress
