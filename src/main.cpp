// leafpress PATH: serves PATH (a folder, or the folder of a file) on
// http://127.0.0.1:port/, the port taken from the tick count.

#include <iostream>
#include <string>

#include "fs/file_status.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"
#include "server/web_server.hpp"

int main(int argc, char** argv) {
  using namespace leafpress;
  if (argc != 2) {
    std::cerr << "usage: leafpress PATH\n";
    return 2;
  }
  const std::wstring path = platform::TextFromNative(argv[1]);
  const std::wstring folder = F_Stat(path.c_str()).IsDirectory() ? path : Path_GetDir(path);
  const auto port = static_cast<uint16_t>((platform::TickCount() & 0x1FFF) + 50000);
  return web_server(folder, port) ? 0 : 1;
}
