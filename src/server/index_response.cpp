#include "server/index_response.hpp"

#include "env/work_folder.hpp"
#include "fs/file_write.hpp"
#include "fs/path_text.hpp"
#include "html/htmout.hpp"
#include "platform/platform.hpp"
#include "text/number_text.hpp"
#include "text/utf8.hpp"

namespace leafpress {

std::wstring Index_FileName(uint16_t port, int32_t counter) {
  return To_tstring(port, 10) + L"_" + u32to0t(static_cast<uint32_t>(counter), 10, 4) + L".htm";
}

std::string Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter) {
  const std::wstring page = Make_index(mapped_path);
  ++counter;
  const std::wstring stored = Path_AddLastSP(Get_Movik_tmp_date(), L'\\') + Index_FileName(port, counter);
  std::string built = utf8::Encode(page);
  std::string bytes;
  // Read back only what was just stored: after a failed store the file of
  // that name, if any, is an older page of an earlier run. A store that a
  // full disk cut short still counts as written, so what is read back must
  // be the whole page.
  if (SaveUTF8(stored.c_str(), page, false) && platform::ReadFile(stored, bytes) && bytes == built) {
    return bytes;
  }
  return built;
}

}  // namespace leafpress
