#pragma once
// The shell launcher: hands a document, a program or an address to the
// desktop shell, which opens it with whatever the user's system associates
// with it. A refusal is explained in one trace log entry; nothing is shown
// and nothing is thrown.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window.hpp"

namespace leafpress {

// One shell request: construct, call the setters in any order, Execute.
// Execute may run again and repeats the same request. Text pointers must
// not be null.
class S_Exec {
 public:
  S_Exec() = default;
  // Not virtual: a launcher is used where it is made and never deleted
  // through another type.
  ~S_Exec() = default;
  S_Exec(const S_Exec&) = delete;
  S_Exec& operator=(const S_Exec&) = delete;

  // Stores how a window of the opened program is shown (1, normal, at
  // first); true.
  virtual bool SetShowCmd(int32_t showCmd);
  // Stores the verb, any text unchecked ("open", "print", "explore",
  // "edit", "find", ...); true. Without it the shell's default verb is used.
  virtual bool SetOperation(const wchar_t* operation);
  // Stores `file` unchanged when it exists, else GetPathEXE of it; true.
  //   L"http://127.0.0.1:50123/" => stored unchanged (exists nowhere)
  virtual bool SetFile(const wchar_t* file);
  // Stores the parameters for a program; true.
  virtual bool SetParamaters(const wchar_t* paramaters);
  // Hands the request to the shell (without a file, the parameters take its
  // place); true when the shell accepted it. A refusal is written to the
  // trace log: the message for the shell's value, then the lines
  // Operation="...", File="..." and Paramaters="...".
  virtual bool Execute();
  // Opens `path` in the file manager: SetFile of "explorer.exe",
  // SetParamaters of `path`, Execute.
  virtual bool explorer_(const wchar_t* path);

  // The first existing of: `defPath` itself; the program files folder, then
  // "C:\Program Files\" and "C:\Program Files (x86)\", each followed by
  // `defPath`; for a name ending in ".exe" (any case), the Windows folder and
  // the system folder followed by its name. `defPath` unchanged when none
  // exists.
  //   L"http://127.0.0.1:50123/" => unchanged (no such file, no .exe)
  //   L"Tool\\tool.exe"           => L"<program files>\\Tool\\tool.exe" when there
  static std::wstring GetPathEXE(const wchar_t* defPath);

 private:
  platform::Window hwnd_ = nullptr;  // no operation sets it
  int32_t show_cmd_ = 1;
  std::optional<std::wstring> operation_;
  std::optional<std::wstring> file_;
  std::optional<std::wstring> parameters_;
  std::optional<std::wstring> directory_;  // no operation sets it
};

// The trace text of a refused shell request; absent texts count as empty.
//   (2, L"", L"C:\\missing.doc", L"") =>
//     L"The specified file was not found.\nOperation=\"\"\nFile=\"C:\\missing.doc\"\nParamaters=\"\""
//   (1, L"", L"f", L"p")  => L"Error\nf\np\nOperation=\"\"\nFile=\"f\"\nParamaters=\"p\""
std::wstring ShellError_Text(std::uintptr_t value, const std::wstring& operation,
                             const std::wstring& file, const std::wstring& paramaters);

}  // namespace leafpress
