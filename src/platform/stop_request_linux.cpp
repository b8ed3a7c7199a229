#include "platform/stop_request.hpp"

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace leafpress::platform {
namespace {

int WaitForSignal(const sigset_t& signals) {
  int number = 0;
  while (sigwait(&signals, &number) != 0) {
  }
  return number;
}

bool IsIgnored(int number) {
  struct sigaction current {};
  return sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void CatchStopRequests(std::function<void()> on_stop) {
  // Blocked here, the signals stay pending until the waiting thread takes
  // them; every thread made later inherits the block.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // A closed terminal hangs up: the same stop, unless the program was started
  // to outlive its terminal (nohup leaves SIGHUP ignored).
  if (!IsIgnored(SIGHUP)) sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, on_stop = std::move(on_stop)] {
    WaitForSignal(signals);
    if (on_stop) on_stop();
    std::_Exit(128 + WaitForSignal(signals));
  }).detach();
}

}  // namespace leafpress::platform
