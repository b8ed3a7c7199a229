// The tests run with the trace log installed as fs's failure reporter, as
// the program does at its start, so fs's failures show in the log here too.

#include "env/trace_log.hpp"

namespace leafpress::fixtures {
namespace {

const bool installed = (InstallTraceLog(), true);

}  // namespace
}  // namespace leafpress::fixtures
