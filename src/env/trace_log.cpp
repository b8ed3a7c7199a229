#include "env/trace_log.hpp"

#include <atomic>
#include <cstdio>
#include <utility>

#include "env/process_env.hpp"
#include "env/time_text.hpp"
#include "fs/deferred_removal.hpp"
#include "fs/failure_report.hpp"
#include "fs/file_status.hpp"
#include "fs/file_write.hpp"
#include "fs/folder_create.hpp"
#include "fs/path_text.hpp"
#include "platform/file_lock.hpp"
#include "platform/platform.hpp"
#include "platform/special_folders.hpp"
#include "text/strings.hpp"

namespace leafpress {
namespace {

constexpr int kOpenWaitSeconds = 10;
constexpr uint32_t kLockPauseMs = 100;
constexpr int kKeepDays = 10;
constexpr const wchar_t* kStampFormat = L"%Y/%m/%d %H:%M:%S";

// Set until the first trace call of the process has scheduled the clean-up.
std::atomic<bool>& ClearYet() {
  static std::atomic<bool> clear_yet{true};
  return clear_yet;
}

thread_local bool trace_muted = false;
thread_local std::vector<std::vector<char>>* trace_kept = nullptr;  // by a TraceDeferral

// Folder_Create reports a level it cannot make through the trace log (the
// reporter InstallTraceLog sets), and the trace log makes its own folder
// with Folder_Create: a trace call that starts while another one of the same
// thread is under way returns false at once, so a log folder that cannot be
// made ends the chain after one attempt.
thread_local bool trace_under_way = false;

class TraceScope {
 public:
  TraceScope() : entered_(!trace_under_way) { trace_under_way = true; }
  ~TraceScope() {
    if (entered_) trace_under_way = false;
  }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

std::wstring AddLevel(const std::wstring& folder, const wchar_t* level) {
  return Path_AddLastSP(folder, L'\\') + level;
}

// Queues the log files of a folder that are ten days old for removal at exit.
void ScheduleCleanUp(const std::wstring& folder) {
  Remove_File_later((folder + L".txt").c_str(), kKeepDays);
}

// The file's first line: who wrote it, from where, with which program.
ByteList HeaderBytes() {
  const std::wstring header = Now_Format(kStampFormat) + L"\t" + mv_GetUserName() + L"\t\t" +
                              mv_GetTempPath() + L"\t\t" + mv_GetCurrentDirectory() + L"\t\t" +
                              mv_GetModuleFileName(nullptr) + L"\t\t" + L"\r\n";
  ByteList bytes{'\xFF', '\xFE'};
  const ByteList line = To_v_char(header);
  bytes.insert(bytes.end(), line.begin(), line.end());
  return bytes;
}

// The path of the current hour's file; makes its folder and, on the first
// call of the process, schedules the clean-up of both log folders.
std::wstring HourFile() {
  const std::wstring hour = Now_Format(L"%m%d_%H");
  std::wstring folder = SH_GetFolderPath(platform::kSharedDocumentsFolder);
  for (const wchar_t* level : {L"Temp", L"Temp", L"DbgDump"}) folder = AddLevel(folder, level);
  folder = Path_AddLastSP(folder, L'\\');
  const bool clear = ClearYet().exchange(false);
  if (clear) ScheduleCleanUp(folder);
  folder += L"WC";
  Folder_Create(folder);
  folder = Path_AddLastSP(folder, L'\\');
  if (clear) ScheduleCleanUp(folder);
  return folder + hour + L".txt";
}

// Takes the file's lock while the open's ten seconds last: another process
// that keeps it longer, or never lets go, costs this entry, never more. The
// pauses are counted as well as the clock, since a test's pauses take no
// time.
bool LockWithin(std::FILE* file, uint32_t started) {
  constexpr uint32_t kBudgetMs = kOpenWaitSeconds * 1000u;
  for (uint32_t paused = 0; platform::TryLockUntilClosed(file) != 0; paused += kLockPauseMs) {
    if (paused >= kBudgetMs || platform::TickCount() - started >= kBudgetMs) return false;
    Write_PauseMs(kLockPauseMs);
  }
  return true;
}

}  // namespace

bool mv_Trace(const std::wstring& tStr_) {
  const std::wstring line = Now_Format(kStampFormat) + L"\t" +
                            Path_GetName(mv_GetModuleFileName(nullptr)) + L"\t" +
                            String_CrLfToSP(tStr_, L"\t\t") + L"\r\n";
  return mv_Trace(To_v_char(line));
}

TraceMute::TraceMute() : was_muted_(trace_muted) { trace_muted = true; }
TraceMute::~TraceMute() { trace_muted = was_muted_; }

TraceDeferral::TraceDeferral() : outer_(trace_kept) { trace_kept = &kept_; }
TraceDeferral::~TraceDeferral() { trace_kept = outer_; }

std::vector<std::vector<char>> TraceDeferral::Take() { return std::exchange(kept_, {}); }

bool mv_Trace(std::vector<char> text) {
  if (trace_muted) return false;
  if (trace_kept != nullptr) {
    trace_kept->push_back(std::move(text));
    return true;
  }
  const TraceScope scope;
  if (!scope.entered()) return false;
  const std::wstring path = HourFile();
  const uint32_t started = platform::TickCount();
  std::FILE* file = Open_File(path.c_str(), L"ab", kOpenWaitSeconds);
  if (file == nullptr) return false;
  // Other processes may append to the same file: the header and the entry go
  // out in one unbuffered write, so entries never interleave.
  std::setvbuf(file, nullptr, _IONBF, 0);
  // Two processes that both found the file new would both write a header:
  // the look at its size and the write are one step under the lock.
  if (!LockWithin(file, started)) {
    std::fclose(file);
    return false;
  }
  ByteList out;
  if (F_Stat(path.c_str()).GetSize() == 0) out = HeaderBytes();
  out.insert(out.end(), text.begin(), text.end());
  if (!out.empty()) std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
  return true;
}

void InstallTraceLog() {
  SetFailureReporter([](const std::wstring& message) { return mv_Trace(message); });
}

}  // namespace leafpress
