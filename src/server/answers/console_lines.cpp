/*
 * Builds the console's view of a request. The folder's name and the path a target names become
 * bytes with control characters escaped by Target_ConsoleBytes. Console_WriteRefused joins them
 * into the two lines and writes them to the site's console stream.
 */
#include "server/answers/console_lines.hpp"

#include <ostream>

#include "server/answers/site.hpp"
#include "server/http/target_path.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {

bool StartsWithHttpScheme(std::string_view target) { return AsciiStartsNoCase(target, "http://"); }

}  // namespace

std::string Console_FolderBytes(const std::wstring& folder) {
  // Target_ConsoleBytes turns "/" into "\": the folder keeps its own, so
  // each stretch between them is shown on its own.
  const std::string bytes = utf8::Encode(folder, utf8::LoneSurrogate::kRestoreByte);
  std::string shown;
  std::size_t from = 0;
  // Escaping each stretch between separators on its own keeps the folder's '/' as '/', since
  // Target_ConsoleBytes would show it as '\'.
  for (std::size_t slash; (slash = bytes.find('/', from)) != std::string::npos; from = slash + 1) {
    shown.append(Target_ConsoleBytes(std::string_view(bytes).substr(from, slash - from))).append(1, '/');
  }
  return shown.append(Target_ConsoleBytes(std::string_view(bytes).substr(from)));
}

std::string_view Console_TargetPathPart(std::string_view raw_target) {
  if (StartsWithHttpScheme(raw_target)) {
    const std::string_view rest = raw_target.substr(7);
    const std::size_t path_start = rest.find_first_of("/?#");
    raw_target = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  }
  return Target_PathPart(raw_target);
}

std::string Console_Lines(std::string_view console_folder, std::string_view raw_target,
                          std::string_view decoded_bytes) {
  const std::string_view target = raw_target.substr(0, raw_target.find('\0'));
  // The request is answered as the path "/", so the console shows that path too.
  if (decoded_bytes.empty()) decoded_bytes = "/";
  std::string lines;
  lines.reserve(target.size() + console_folder.size() + decoded_bytes.size() + 8);
  lines.append(target).append(1, '\n');
  lines.append(console_folder).append(Target_ConsoleBytes(decoded_bytes)).append(1, '\n');
  return lines;
}

void Console_WriteRefused(const Site& site, std::string_view raw_target) {
  if (raw_target.empty() || site.console == nullptr) return;
  const std::string decoded = Target_PercentDecode(Console_TargetPathPart(raw_target));
  const std::string lines = Console_Lines(site.console_folder, raw_target, decoded);
  site.console->write(lines.data(), static_cast<std::streamsize>(lines.size()));
}

}  // namespace leafpress
