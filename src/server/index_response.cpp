#include "server/index_response.hpp"

#include "text/number_text.hpp"
#include "text/utf8.hpp"

namespace leafpress {

std::wstring Index_FileName(uint16_t port, int32_t counter) {
  return To_tstring(port, 10) + L"_" + u32to0t(static_cast<uint32_t>(counter), 10, 4) + L".htm";
}

// TEMPORARY until the page builder and the work folders land: a bare page,
// kept in memory only.
std::string Index_Respond(const std::wstring& mapped_path, uint16_t port, int32_t& counter) {
  (void)port;
  ++counter;
  return utf8::Encode(L"<html><body>" + mapped_path + L"</body></html>");
}

}  // namespace leafpress
