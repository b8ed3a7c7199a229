#include <windows.h>

#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/stop_request.hpp"

namespace leafpress::platform {
namespace {

std::function<void()>& StopAction() {
  static std::function<void()> action;
  return action;
}

// The system calls this on a thread of its own; returning TRUE keeps the
// process alive while the action winds it down. A closed console is
// different: the system ends the process as soon as the handler returns
// (or after some seconds), so the handler waits here while the main thread
// winds down and leaves through the normal exit, which ends this thread too.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  static LONG seen = 0;
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (InterlockedIncrement(&seen) > 1) std::_Exit(128 + 2);  // a second request ends at once
  if (StopAction()) StopAction()();
  if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CatchStopRequests(std::function<void()> on_stop) {
  StopAction() = std::move(on_stop);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace leafpress::platform
