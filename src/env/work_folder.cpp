#include "env/work_folder.hpp"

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

}  // namespace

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
  if (Folder_Create(work)) return work;
  const std::wstring fallback = FallbackFolder();
  mv_Trace(fallback);
  return Path_AddLastSP(fallback, L'\\');
}

std::wstring Get_Movik_tmp_date() {
  const std::wstring date = Now_Format(kDateFormat);
  const std::wstring dated = Get_Movik_tmp() + date + L"\\";
  if (Folder_Create(dated)) return dated;
  return Get_Movik_tmp();
}

}  // namespace leafpress
