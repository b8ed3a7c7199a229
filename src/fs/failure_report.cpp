#include "fs/failure_report.hpp"

#include <atomic>

namespace leafpress {
namespace {

// Atomic: the server thread may report while start-up installs.
std::atomic<FailureReporter> installed{nullptr};

}  // namespace

FailureReporter SetFailureReporter(FailureReporter reporter) { return installed.exchange(reporter); }

bool ReportFailure(const std::wstring& message) {
  const FailureReporter reporter = installed.load();
  return reporter != nullptr && reporter(message);
}

}  // namespace leafpress
