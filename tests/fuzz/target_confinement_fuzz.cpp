// Request targets: whatever a client sends, the mapped path lies below the
// served folder or the request is refused, and no reply carries a byte or
// a name from outside it.
//
// Input: the request target, as it would stand in the request line.

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "fuzz_support.hpp"
#include "server/answers/request_handler.hpp"
#include "server/http/target_path.hpp"

namespace leafpress::fuzz {
namespace {

constexpr uint16_t kPort = 50123;

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Lexical: the resolved components hold no step up and no separator, and
// the mapped path is the served folder followed by them.
void CheckResolved(const std::wstring& folder, std::wstring_view decoded) {
  const TargetPath path = Target_Resolve(decoded);
  if (path.fault != TargetFault::kNone) {
    Require(path.components.empty(), "a refused target carries no components");
    return;
  }
  for (const std::wstring& component : path.components) {
    Require(!component.empty() && component != L"." && component != L"..",
            "no empty or dot component survives");
    for (const wchar_t c : component) {
      Require(!IsSeparator(c) && c != L'\0', "a component holds no separator and no NUL");
    }
  }
  const std::wstring mapped = Target_MappedPath(folder, path);
  Require(mapped.starts_with(folder + L'\\'), "the mapped path begins with the served folder");
}

// The request as the listener would hand it over, when the target is one
// the parser accepts at all.
std::optional<Request> Parsed(std::string_view target) {
  const std::string text = "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(kPort) + "\r\n\r\n";
  http::request_parser<http::empty_body> parser;
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(text), ec);
  if (ec || !parser.is_done()) return std::nullopt;
  return parser.release();
}

// The bytes a reply sends.
std::string Body(const Reply& reply) { return Body_Read(reply.body); }

bool Holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Through the whole handler: nothing from outside comes back. A page may
// repeat what the target itself says (its title names the path), so a
// marker counts as leaked only when the target did not carry it.
void CheckReply(std::string_view target) {
  const std::optional<Request> request = Parsed(target);
  if (!request) return;
  static Site site = [] {
    static std::ostringstream console;
    return Site_Make(Scratch().Text("site"), kPort, console);
  }();
  std::ostringstream console;
  site.console = &console;
  ReuseIndexFile(site);
  const Reply reply = Request_Handle(*request, site);
  site.console = nullptr;

  const std::string said = utf8::Encode(Target_DecodePath(target), utf8::LoneSurrogate::kRestoreByte);
  const std::string body = Body(reply);
  for (const char* marker : {testing::kSecret, "secret.txt", "secret.htm", "root:"}) {
    if (!Holds(said, marker)) Require(!Holds(body, marker), "nothing from outside is sent");
  }
  const std::string lines = console.str();
  Require(std::count(lines.begin(), lines.end(), '\n') == 2, "one request, two console lines");
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace leafpress;
  const std::string_view target = fuzz::Bytes(data, size);
  const std::wstring folder = fuzz::Scratch().Text("site");
  fuzz::CheckResolved(folder, Target_DecodePath(Target_PathPart(target)));
  fuzz::CheckReply(target);
  return 0;
}
