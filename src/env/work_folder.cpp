#include "env/work_folder.hpp"

#include <cerrno>
#include <vector>

#include "env/process_env.hpp"
#include "env/time_text.hpp"
#include "env/trace_log.hpp"
#include "env/version_info.hpp"
#include "fs/folder_create.hpp"
#include "fs/path_text.hpp"
#include "platform/special_folders.hpp"
#include "text/strings.hpp"

namespace leafpress {
namespace {

constexpr const wchar_t* kDateFormat = L"%Y%m%d";

std::wstring Join(const std::wstring& folder, const std::wstring& level) {
  return Path_AddLastSP(folder, L'\\') + level;
}

// <shared documents>\Temp\Temp\Movik.tmp\<running file's title>, without a
// final separator (the trace message names it so).
std::wstring FallbackFolder() {
  std::wstring folder = SH_GetFolderPath(platform::kSharedDocumentsFolder);
  for (const wchar_t* level : {L"Temp", L"Temp", L"Movik.tmp"}) folder = Join(folder, level);
  return Join(folder, Path_GetTitle(Get_module_name(nullptr)));
}

// The last `count` levels of a folder path, top down, without separators
// at their ends.   (L"/t/Movik.tmp\\app\\", 2) => {L"/t/Movik.tmp", L"/t/Movik.tmp\\app"}
std::vector<std::wstring> LastLevels(std::wstring path, int count) {
  std::vector<std::wstring> levels(static_cast<std::size_t>(count));
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    while (Path_LastIsSP(path) && path.size() > 1) path = Path_DelLastSP(path);
    *level = path;
    path = Path_GetDir(path);
  }
  return levels;
}

// Makes one level, closed to others, when it is missing; true when a folder
// (or a link to one) stands there afterwards. A level that cannot be made
// is reported by Folder_Create, which also makes the levels above the first.
bool MakeLevel(const std::wstring& level, platform::FolderAccess& access) {
  int made = platform::MakeOwnFolder(level);
  if (made == ENOENT) {
    if (!Folder_Create(Path_GetDir(level))) return false;
    made = platform::MakeOwnFolder(level);
  }
  if ((made == 0 || made == EEXIST) && platform::QueryFolderAccess(level, access) == 0 &&
      access.is_folder) {
    return true;
  }
  // A file in the way, a link, or a level that cannot be made: Folder_Create
  // reports the first and the last; a link (to a folder) passes it.
  return Folder_Create(level);
}

// Makes the last `count` levels of `folder` (closed to others when made
// here) and checks that each is a folder of the user's own, closed to
// others; one that is not is traced.
bool MakeOwnLevels(const std::wstring& folder, int count) {
  for (const std::wstring& level : LastLevels(folder, count)) {
    platform::FolderAccess access;
    if (!MakeLevel(level, access)) return false;
    if (!WorkFolder_IsOwn(access)) {
      mv_Trace(L"Not the user's own folder, or open to others: " + level);
      return false;
    }
  }
  return true;
}

}  // namespace

bool WorkFolder_IsOwn(const platform::FolderAccess& access) {
  return access.is_folder && access.owned_by_user && !access.others_may_write;
}

std::wstring Movik_tmp_Title(const std::wstring& running_name, const std::wstring& recorded_name,
                             const std::wstring& date) {
  std::wstring name = running_name;
  if (!recorded_name.empty() && !String_CompareNoCase(running_name, recorded_name)) {
    name = recorded_name;
  }
  return name.empty() ? date : Path_GetTitle(name);
}

std::wstring Get_Movik_tmp_Path() {
  const std::wstring date = Now_Format(kDateFormat);
  const std::wstring running = Path_GetName(Get_module_name(nullptr));
  const std::wstring title = Movik_tmp_Title(running, Get_Self_Original(), date);
  return Join(Join(GetTmpPath(), L"Movik.tmp"), title) + L"\\";
}

std::wstring Get_Movik_tmp() {
  const std::wstring work = Get_Movik_tmp_Path();
  if (MakeOwnLevels(work, 2)) return work;  // Movik.tmp and the title
  const std::wstring fallback = FallbackFolder();
  mv_Trace(fallback);
  return Path_AddLastSP(fallback, L'\\');
}

std::wstring Get_Movik_tmp_date() {
  const std::wstring date = Now_Format(kDateFormat);
  const std::wstring dated = Get_Movik_tmp() + date + L"\\";
  if (MakeOwnLevels(dated, 1)) return dated;
  return Get_Movik_tmp();
}

}  // namespace leafpress
