#include "server/program/startup.hpp"

#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "desktop/choosers.hpp"
#include "desktop/shell_exec.hpp"
#include "env/process_env.hpp"
#include "env/trace_log.hpp"
#include "fs/file_status.hpp"
#include "fs/path_text.hpp"
#include "html/htmout.hpp"
#include "platform/platform.hpp"
#include "platform/stop_request.hpp"
#include "server/program/command_line.hpp"
#include "server/program/web_server.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

constexpr uint32_t kPortCount = kLastPort - kFirstPort + 1;  // 8192: the low 13 bits

// Where a stop request goes: to the running server once there is one. The
// lock keeps the server alive while a request is being handed to it.
class StopSwitch {
 public:
  void Request() {
    std::lock_guard<std::mutex> lock(mutex_);
    requested_ = true;
    if (server_ != nullptr) server_->Stop();
  }
  // False when a stop was requested already.
  bool Connect(Server* server) {
    std::lock_guard<std::mutex> lock(mutex_);
    server_ = server;
    return !requested_;
  }
  void Disconnect() { Connect(nullptr); }

 private:
  std::mutex mutex_;
  bool requested_ = false;
  Server* server_ = nullptr;
};

// Made once and never destroyed: the signal thread may use it until the end.
StopSwitch& Stops() {
  static StopSwitch* const stops = new StopSwitch;
  return *stops;
}

void SayError(const std::string& text) { platform::WriteStandardError("leafpress: " + text + "\n"); }

std::string Shown(const std::wstring& text) {
  return utf8::Encode(text, utf8::LoneSurrogate::kRestoreByte);
}

bool IsAbsolute(const std::wstring& path) {
  return (!path.empty() && (path[0] == L'/' || path[0] == L'\\')) || (path.size() >= 2 && path[1] == L':');
}

// A path of the command line, read against the current folder.
std::wstring Absolute(const std::wstring& path) {
  if (IsAbsolute(path)) return path;
  const std::wstring here = mv_GetCurrentDirectory();
  if (path == L"." || path == L"./") return here;
  return Path_AddLastSP(here, L'/') + path;
}

// A server for `folder` on `port`, set up as `options` ask (not bound yet).
std::unique_ptr<Server> MakeServer(const std::wstring& folder, uint16_t port, const ServeOptions& options) {
  auto server = std::make_unique<Server>(folder, port);
  server->SetLive(options.live, LiveLimits_Waiting(std::chrono::milliseconds(options.live_wait_ms)));
  server->SetSite(options.site);
  server->SetCrossOriginIsolated(options.cross_origin_isolated);
  server->SetSearch(options.search);
  return server;
}

// A server bound to `port` only; none (after a message) when it is taken.
std::unique_ptr<Server> BindPort(const std::wstring& folder, const ServeOptions& options) {
  auto server = MakeServer(folder, options.port, options);
  std::string error;
  if (server->Bind(error)) return server;
  SayError("cannot serve on port " + std::to_string(options.port) + " of 127.0.0.1 (" + error + ")");
  return nullptr;
}

// The first port of the range that a new server can bind, with that server;
// none (after a message) when every port is taken.
std::unique_ptr<Server> BindFreePort(const std::wstring& folder, const ServeOptions& options) {
  std::string error;
  std::unique_ptr<Server> bound;
  Startup_TakePort(Startup_PortOfTick(platform::TickCount()), [&](uint16_t port) {
    auto server = MakeServer(folder, port, options);
    if (!server->Bind(error)) return false;
    bound = std::move(server);
    return true;
  });
  if (!bound) SayError("no free port in 50000-58191 on 127.0.0.1 (" + error + ")");
  return bound;
}

// The browser is opened once the listener is bound, so the address opened
// is the one served. A failure is the launcher's trace entry only.
void OpenInBrowser(const std::wstring& address) {
  S_Exec launcher;
  launcher.SetFile(address.c_str());
  launcher.Execute();
}

}  // namespace

std::wstring Startup_ServedFolder(const std::wstring& chosen) {
  return F_Stat(chosen.c_str()).IsDirectory() ? chosen : Path_GetDir(chosen);
}

std::wstring Startup_PageOf(const std::wstring& chosen) {
  return F_Stat(chosen.c_str()).IsDirectory() ? std::wstring() : Path_GetName(chosen);
}

std::wstring Startup_Address(uint16_t port, const std::wstring& page) {
  std::wstring address = Server_Address(port);
  for (const wchar_t c : HtmOut::link_of(page)) {
    if (c == L' ') {
      address += L"%20";
    } else {
      address += c;
    }
  }
  return address;
}

uint16_t Startup_PortOfTick(uint32_t tick) {
  return static_cast<uint16_t>((tick & 0x1FFF) + kFirstPort);
}

uint16_t Startup_TakePort(uint16_t first, const std::function<bool(uint16_t)>& take) {
  const uint32_t start = first < kFirstPort || first > kLastPort ? 0 : first - kFirstPort;
  for (uint32_t i = 0; i < kPortCount; ++i) {
    const auto port = static_cast<uint16_t>(kFirstPort + (start + i) % kPortCount);
    if (take(port)) return port;
  }
  return 0;
}

bool test(const std::wstring& str) { return test(str, ServeOptions{}); }

bool test(const std::wstring& str, const ServeOptions& options) { return test(str, options, false); }

bool test(const std::wstring& str, const ServeOptions& options, bool open_file) {
  const std::wstring folder = Startup_ServedFolder(str);
  platform::WriteStandardError(Shown(folder) + "\n");

  const std::unique_ptr<Server> server =
      options.port != 0 ? BindPort(folder, options) : BindFreePort(folder, options);
  if (!server) return false;
  const std::wstring address = Startup_Address(server->Port(), open_file ? Startup_PageOf(str) : L"");
  std::cout << Shown(address) << std::endl;
  if (options.open_browser) OpenInBrowser(address);

  if (Stops().Connect(server.get())) server->Run();
  Stops().Disconnect();
  return true;
}

int wmain(const std::vector<std::wstring>& args) {
  InstallTraceLog();
  const CommandLine line = ReadCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::cout << CommandLine_Usage() << std::flush;
      return 0;
    case CommandLine::Action::kVersion:
      std::cout << "leafpress " << LEAFPRESS_VERSION << std::endl;
      return 0;
    case CommandLine::Action::kBadValue:
      SayError(line.complaint);
      return 1;
    case CommandLine::Action::kWrong:
      SayError(line.complaint + "; see 'leafpress --help'");
      return 2;
    case CommandLine::Action::kServe:
      break;
  }

  std::wstring chosen;
  if (line.path) {
    if (!File_IsExist(line.path->c_str(), false)) {
      SayError(Shown(*line.path) + ": no such file or folder");
      return 1;
    }
    chosen = Absolute(*line.path);
  } else {
    chosen = ask_path(false);
    if (chosen.empty()) return 0;  // a cancel: nothing to do, nothing to say
  }

  // From here on a stop request ends the server and then the program in
  // order, so that the work left for the exit (old trace files) is done.
  platform::CatchStopRequests([] { Stops().Request(); });
  // The dialog's choice opens the folder, as it always did; a file named on
  // the command line opens its own page.
  return test(chosen, line.serve, line.path.has_value()) ? 0 : 1;
}

}  // namespace leafpress
