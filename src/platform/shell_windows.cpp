#include <windows.h>
#include <shellapi.h>

#include "platform/shell.hpp"

namespace leafpress::platform {
namespace {

// An absent text is a null pointer to the system, never an empty text.
const wchar_t* TextOrNull(const std::optional<std::wstring>& text) {
  return text ? text->c_str() : nullptr;
}

}  // namespace

std::uintptr_t ShellOpen(const ShellRequest& request) {
  const HINSTANCE result =
      ShellExecuteW(static_cast<HWND>(request.owner), TextOrNull(request.operation), TextOrNull(request.file),
                    TextOrNull(request.parameters), TextOrNull(request.directory), request.show_command);
  return reinterpret_cast<std::uintptr_t>(result);
}

}  // namespace leafpress::platform
