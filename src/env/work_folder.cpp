#include "env/work_folder.hpp"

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

// Makes the last `count` levels of `folder`, each closed to others when it
// is made here, and checks that every one is the user's own. A level that
// cannot be made is reported by Folder_Create; one that is not the user's
// own is traced here.
bool MakeOwnLevels(const std::wstring& folder, int count) {
  const std::vector<std::wstring> levels = LastLevels(folder, count);
  if (!Folder_Create(Path_GetDir(levels.front()))) return false;
  for (const std::wstring& level : levels) {
    if (platform::MakeOwnFolder(level) != 0 && !Folder_Create(level)) return false;
    platform::FolderAccess access;
    if (platform::QueryFolderAccess(level, access) != 0 || !WorkFolder_IsOwn(access)) {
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
