// leafpress [PATH]: serves a folder of local files to the web browser.
// Start-up lives in server/startup.*; this only hands it the arguments.

#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "server/program/startup.hpp"

#ifdef _WIN32
// Windows hands the arguments over as wide texts already.
int wmain(int argc, wchar_t** argv) {
  return leafpress::wmain(std::vector<std::wstring>(argv, argv + argc));
}
#else
int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(leafpress::platform::TextFromNative(argv[i]));
  return leafpress::wmain(args);
}
#endif
