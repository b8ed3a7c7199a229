/*
 * Answers questions about the process through platform calls, each answer cut at its first null by
 * UpToNull. GetTmpPath hands the system temporary folder to TmpPathFrom. Under the Windows rule, a
 * path holding "Windows" gives way to the documents Temp folder; an empty path falls back to the
 * TMP, TMPDIR and TEMP variables, and last to a per-user folder that is created. Get_module_name
 * compares the program file with the first entry of the list that get_argv owns and writes any
 * difference to standard error.
 */
#include "env/process_env.hpp"

#include <atomic>

#include "fs/file_status.hpp"
#include "fs/folder_create.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"
#include "platform/special_folders.hpp"
#include "text/utf8.hpp"

namespace leafpress {
namespace {


// The text up to its first null, as a fixed platform buffer would hold it.
std::wstring UpToNull(std::wstring text) {
  // Resizing at the first null keeps only what a C string would hold: L"ab\0cd" becomes L"ab", and
  // a text without a null stays whole.
  const auto null = text.find(L'\0');
  if (null != std::wstring::npos) text.resize(null);
  return text;
}

// The first variable of the list that is set to a non-empty value.
std::wstring FirstSet(std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names) {
    // A variable set to an empty value counts as unset, so the next name is tried.
    std::wstring value = TGetEnv(name);
    if (!value.empty()) return value;
  }
  return {};
}

// Documents folder + \Temp\Temp: two levels, as the system has always used.
std::wstring DocumentsTemp() {
  const std::wstring documents = SH_GetFolderPath(platform::kSharedDocumentsFolder);
  return Path_AddLastSP(Path_AddLastSP(documents, L'\\') + L"Temp", L'\\') +
         L"Temp";
}

std::wstring PerUserTemp(const std::wstring& shared_tmp) {
  std::wstring user = FirstSet({L"USER", L"USERNAME"});
  // Without USER or USERNAME, the folder is named "___".
  if (user.empty()) user = L"___";
  // The shared folder is the base only when it exists; otherwise the current folder is.
  const std::wstring base = Folder_IsExist(shared_tmp.c_str()) ? shared_tmp + L"/" : GetCWD();
  const std::wstring folder = Path_AddLastSP(base, L'\\') + user;
  Folder_Create(folder);
  return folder;
}

void WriteErrorLine(const std::wstring& text) {
  platform::WriteStandardError(utf8::Encode(text + L"\n", utf8::LoneSurrogate::kRestoreByte));
}

}  // namespace

std::wstring TGetEnv(const std::wstring& var) {
  std::wstring value;
  platform::GetEnvironment(var, value);  // unset: empty, as an empty value
  return UpToNull(value);
}

StringList* get_argv() {
  // A function-local static, made on the first call and kept for the whole process; callers change
  // it through the pointer.
  static StringList G_arg;
  return &G_arg;
}

StringList get_arg() { return *get_argv(); }

std::wstring GetCWD() { return UpToNull(platform::CurrentFolder()); }

std::wstring GetLngPathName(const std::wstring& fileName) {
  return UpToNull(platform::LongPathForm(fileName));
}

namespace process_env_detail {

std::wstring TmpPathFrom(const std::wstring& system_temp, const std::wstring& shared_tmp,
                         bool windows_rule) {
  std::wstring path = GetLngPathName(system_temp);
  // The match ignores case, so "C:\\WINDOWS\\TEMP" also gives way to the documents folder.
  if (windows_rule && String_FindNoCase(path, L"Windows", 0) != std::wstring::npos) {
    path = DocumentsTemp();
  }
  // An empty path means no system folder; only then are the variables tried, in the order TMP,
  // TMPDIR, TEMP.
  if (!path.empty()) return path;
  std::wstring variable = FirstSet({L"TMP", L"TMPDIR", L"TEMP"});
  if (!variable.empty()) return variable;
  return PerUserTemp(shared_tmp);
}

}  // namespace process_env_detail

std::wstring GetTmpPath() {
  return process_env_detail::TmpPathFrom(UpToNull(platform::TempFolder()));
}

std::wstring Get_abs_path(const wchar_t* path_) { return ts_toWCs(path_); }

std::wstring Get_module_name(const void* hModule) {
  // The exchange lets exactly one caller, across threads, see true and write the empty-list
  // message.
  static std::atomic<bool> yet{true};  // asked from the index store's thread too
  std::wstring module = mv_GetModuleFileName(hModule);
  const StringList args = get_arg();
  if (!args.empty()) {
    // With no program path from the platform, the first argument is taken as the program file.
    if (module.empty()) {
      module = args.front();
    } else if (module != args.front()) {
      WriteErrorLine(module);
      WriteErrorLine(args.front());
    }
  } else if (yet.exchange(false)) {
    WriteErrorLine(L"::get_arv() ... empty");
  }
  return Get_abs_path(module.c_str());
}

std::wstring SH_GetFolderPath(const void* /*hwnd*/, int32_t csidl, const void* /*hToken*/,
                              uint32_t /*dwFlags*/) {
  return UpToNull(platform::SpecialFolder(csidl));
}

std::wstring SH_GetFolderPath(int32_t csidl) { return SH_GetFolderPath(nullptr, csidl, nullptr, 0); }

std::wstring mv_GetModuleFileName(const void* hModule) {
  // Only the null handle has a known file; any other handle gives the empty text.
  return hModule == nullptr ? UpToNull(platform::ProgramPath()) : std::wstring();
}

std::wstring mv_GetTempPath() { return GetTmpPath(); }
std::wstring mv_GetUserName() { return UpToNull(platform::UserName()); }
std::wstring mv_GetCurrentDirectory() { return GetCWD(); }

}  // namespace leafpress
