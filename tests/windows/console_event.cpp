// Starts a program in this console, sends the console a Ctrl-C or a
// Ctrl-Break once a given file exists, and ends with the program's exit
// code: what a user's Ctrl-C in the program's console window does.
// Usage: console_event.exe c|break GO_FILE PROGRAM [ARGUMENT...]
// Exit codes of its own: 90 wrong usage, 91 not started, 92 no GO_FILE in
// time, 93 the event could not be sent, 94 the program did not end in time.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Ctrl-C goes to every process of the console, this one too: it stays.
BOOL WINAPI KeepRunning(DWORD) { return TRUE; }

std::wstring Quoted(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  for (const wchar_t c : arg) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

bool WaitForFile(const std::wstring& path, DWORD milliseconds) {
  for (DWORD waited = 0; waited < milliseconds; waited += 100) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(100);
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 90;
  const std::wstring event = argv[1];
  if (event != L"c" && event != L"break") return 90;
  const bool ctrl_c = event == L"c";
  std::wstring command = Quoted(argv[3]);
  for (int i = 4; i < argc; ++i) command += L" " + Quoted(argv[i]);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Ctrl-Break is sent to a process group; a new group has Ctrl-C turned
  // off, so Ctrl-C goes to the whole console instead.
  const DWORD flags = ctrl_c ? 0 : CREATE_NEW_PROCESS_GROUP;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "console_event: cannot start the program (%lu)\n", GetLastError());
    return 91;
  }
  SetConsoleCtrlHandler(KeepRunning, TRUE);
  int code = 0;
  if (!WaitForFile(argv[2], 60000)) {
    code = 92;
  } else if (!GenerateConsoleCtrlEvent(ctrl_c ? CTRL_C_EVENT : CTRL_BREAK_EVENT,
                                       ctrl_c ? 0 : process.dwProcessId)) {
    std::fprintf(stderr, "console_event: GenerateConsoleCtrlEvent failed (%lu)\n", GetLastError());
    code = 93;
  } else if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    code = 94;
  } else {
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    code = static_cast<int>(exit_code);
  }
  if (code >= 90) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}
