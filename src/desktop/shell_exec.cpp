/*
 * Builds a shell request from stored settings and hands it to platform::ShellOpen, reporting a
 * refusal through mv_Trace with the text of ShellError_Text. The setters only store values, except
 * SetFile, which resolves a name that does not exist through GetPathEXE. Execute reads all of them
 * at call time, so settings persist between runs. explorer_ chains SetFile, SetParamaters and
 * Execute, and GetPathEXE searches program and system folders in a fixed order.
 */
#include "desktop/shell_exec.hpp"

#include "env/process_env.hpp"
#include "env/trace_log.hpp"
#include "fs/file_status.hpp"
#include "fs/path_text.hpp"
#include "platform/shell.hpp"
#include "platform/special_folders.hpp"
#include "text/strings.hpp"

namespace leafpress {
namespace {

bool Exists(const std::wstring& path) { return File_IsExist(path.c_str(), false); }

std::wstring InFolder(const std::wstring& folder, const std::wstring& name) {
  return Path_AddLastSP(folder, L'\\') + name;
}

// The shell's explanation of a value of 32 or less; empty for values it
// does not name.
const wchar_t* ShellMessage(std::uintptr_t value) {
  // Values 0 to 32 are the shell's refusals: the listed ones get a sentence, and the rest fall to
  // the empty default.
  switch (value) {
    case 0: return L"The operating system is out of memory or resources.";
    case 2: return L"The specified file was not found.";
    case 3: return L"The specified path was not found.";
    case 5: return L"The operating system denied access to the specified file.";
    case 8: return L"There was not enough memory to complete the operation.";
    case 11: return L"The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26: return L"A sharing violation occurred.";
    case 27: return L"The filename association is incomplete or invalid.";
    case 28: return L"The DDE transaction could not be completed because the request timed out.";
    case 29: return L"The DDE transaction failed.";
    case 30:
      return L"The DDE transaction could not be completed because other DDE transactions were "
             L"being processed.";
    case 31: return L"There is no application associated with the given file name extension.";
    case 32: return L"The specified dynamic-link library was not found.";
    default: return L"";
  }
}

}  // namespace

std::wstring ShellError_Text(std::uintptr_t value, const std::wstring& operation,
                             const std::wstring& file, const std::wstring& paramaters) {
  std::wstring text = ShellMessage(value);
  // An unnamed value, 1 for instance, starts the text with "Error" and puts the file and the
  // parameters on lines of their own; the three labelled lines follow in either case.
  if (text.empty()) text = L"Error\n" + file + L"\n" + paramaters;
  text += L"\nOperation=" + QuotM_Add(operation, L'"');
  text += L"\nFile=" + QuotM_Add(file, L'"');
  text += L"\nParamaters=" + QuotM_Add(paramaters, L'"');
  return text;
}

bool S_Exec::SetShowCmd(int32_t showCmd) {
  show_cmd_ = showCmd;
  return true;
}

bool S_Exec::SetOperation(const wchar_t* operation) {
  operation_ = operation;
  return true;
}

bool S_Exec::SetFile(const wchar_t* file) {
  // A name that does not exist as given is searched for. When no folder holds it, GetPathEXE gives
  // it back unchanged, so the stored text is the same.
  file_ = Exists(file) ? std::wstring(file) : GetPathEXE(file);
  return true;
}

bool S_Exec::SetParamaters(const wchar_t* paramaters) {
  parameters_ = paramaters;
  return true;
}

bool S_Exec::Execute() {
  platform::ShellRequest request;
  request.owner = hwnd_;
  request.operation = operation_;
  request.directory = directory_;
  request.show_command = show_cmd_;
  // Without SetFile the parameters become the file, so a request made with SetParamaters alone
  // opens that text through its association and passes no parameters.
  if (file_) {
    request.file = file_;
    request.parameters = parameters_;
  } else {
    request.file = parameters_;
  }
  const std::uintptr_t value = platform::ShellOpen(request);
  // Values above 32 mean the shell accepted the request; 32 and below are the codes ShellMessage
  // names.
  if (value > 32) return true;
  mv_Trace(ShellError_Text(value, operation_.value_or(L""), file_.value_or(L""),
                           parameters_.value_or(L"")));
  return false;
}

bool S_Exec::explorer_(const wchar_t* path) {
  // Goes through SetFile, so explorer.exe is looked up in the Windows and system folders when it
  // is not found as given. The settings remain for a later Execute.
  SetFile(L"explorer.exe");
  SetParamaters(path);
  return Execute();
}

std::wstring S_Exec::GetPathEXE(const wchar_t* defPath) {
  const std::wstring name = defPath;
  // The program files candidate is built first, but it yields at once to `defPath` when that
  // exists itself.
  std::wstring candidate = InFolder(SH_GetFolderPath(platform::kProgramFilesFolder), name);
  if (Exists(name)) candidate = name;
  if (!Exists(candidate)) {
    // The fixed folders are tried only when neither earlier candidate exists.
    for (const wchar_t* folder : {L"C:\\Program Files\\", L"C:\\Program Files (x86)\\"}) {
      if (Exists(folder + name)) {
        candidate = folder + name;
        break;
      }
    }
  }
  if (Exists(candidate)) return candidate;

  // Only the final name part is looked up in the Windows and system folders: L"Tool\\tool.exe" is
  // tried as the Windows folder followed by tool.exe.
  if (Path_GetExtLow(name) == L"exe") {
    for (const int32_t folder : {platform::kWindowsFolder, platform::kSystemFolder}) {
      const std::wstring in_folder = InFolder(SH_GetFolderPath(folder), Path_GetName(name));
      if (Exists(in_folder)) {
        candidate = in_folder;
        break;
      }
    }
  }
  // The candidate may still be the program files path that does not exist, so it is checked once
  // more before falling back to `defPath`.
  return Exists(candidate) ? candidate : name;
}

}  // namespace leafpress
