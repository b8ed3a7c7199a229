/*
 * Makes a folder level by level: the name is tidied and split on backslashes, and each growing
 * prefix is skipped when it needs no creation or else made. The first failure is reported through
 * Log_Message, whose thread-local flag keeps a report from starting another.
 */
#include "fs/folder_create.hpp"

#include <algorithm>

#include "fs/failure_report.hpp"
#include "fs/file_status.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"
#include "text/strings.hpp"

namespace leafpress {
namespace {

// "\\srv" and "\\srv\share": the server and share levels of a network path.
bool IsServerOrShare(const std::wstring& prefix) {
  if (prefix.size() < 2 || prefix[0] != L'\\' || prefix[1] != L'\\') return false;
  // Backslashes after the leading pair: "\\srv" has 0, "\\srv\share" 1, so both are skipped;
  // "\\srv\share\x" has 2 and is made.
  return std::count(prefix.begin() + 2, prefix.end(), L'\\') <= 1;
}

bool NeedsNoCreation(const std::wstring& prefix) {
  return prefix.empty() || prefix == L"\\" || Folder_IsExist(prefix.c_str()) ||
         prefix.back() == L':' || IsServerOrShare(prefix);
}

}  // namespace

bool Folder_Create(const std::wstring& folderName) {
  if (Folder_IsExist(folderName.c_str())) return true;
  const std::wstring tidied = Path_DelLastSP(Path_Normalize(folderName, L'\\'));
  std::wstring prefix;
  bool first = true;
  for (const auto& piece : String_Split(tidied, L'\\')) {
    // "\tmp\x" splits into "", "tmp", "x", giving prefixes "", "\tmp", "\tmp\x"; the empty first
    // one is skipped.
    if (!first) prefix += L'\\';
    first = false;
    prefix += piece;
    if (NeedsNoCreation(prefix)) continue;
    if (platform::MakeFolder(prefix) != 0) {
      Log_Message((L"Can't create " + prefix).c_str());
      return false;
    }
  }
  return true;
}

bool Log_Message(const wchar_t* msg) {
  // Per thread: a report on one thread does not drop another thread's message.
  thread_local bool writing = false;
  if (writing) return true;
  writing = true;
  ReportFailure(ts_toWCs(msg));
  writing = false;
  return true;
}

}  // namespace leafpress
