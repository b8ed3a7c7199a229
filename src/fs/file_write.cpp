/*
 * Writes files through stdio handles with retries: Open_File repeats an open with a pause between
 * tries, and SaveFrom opens, writes, closes and reads the size back, repeating while the file is
 * empty. Every public saver feeds SaveFrom. All waits go through one replaceable pause held
 * atomically, so a test pause counts them.
 */
#include "fs/file_write.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

#include "fs/failure_report.hpp"
#include "fs/file_status.hpp"
#include "platform/platform.hpp"
#include "text/utf8_file.hpp"

namespace leafpress {
namespace {

constexpr uint32_t kOpenPauseMs = 100;    // ten attempts a second
constexpr uint32_t kRewritePauseMs = 10;
constexpr int kSaveWaitSeconds = 10;
constexpr int kLastRewriteCount = 10;     // attempts go on while count <= 10

std::atomic<WritePause> pause_source{&platform::SleepMs};

void Pause(uint32_t milliseconds) { pause_source.load()(milliseconds); }

}  // namespace

std::FILE* Open_File(const wchar_t* pathName, const wchar_t* nMode, int wait_sec) {
  const std::wstring path = To_wstring(pathName);
  if (path.empty()) return nullptr;
  const std::wstring mode = To_wstring(nMode);
  // 64-bit so that a huge wait cannot overflow into "no attempt".
  const int64_t attempts = std::max<int64_t>(1, int64_t{wait_sec} * 1000 / kOpenPauseMs);
  // wait_sec 10 gives 10 * 1000 / 100 = 100 attempts; wait_sec 0 or below gives max(1, 0 or less)
  // = 1.
  for (int64_t i = 0; i < attempts; ++i) {
    std::FILE* file = nullptr;
    if (platform::OpenFile(path, mode, file) == 0) return file;
    // The pause follows every failure, the last one too, so a failed open returns only after the
    // full wait.
    Pause(kOpenPauseMs);
  }
  return nullptr;
}

namespace {

bool SaveFrom(const wchar_t* pathName, std::string_view text, int count) {
  // From count 0, attempts run with count 0 to 11 and the one at 11 returns false: twelve in all.
  for (;; ++count) {
    std::FILE* file = Open_File(pathName, L"wb", kSaveWaitSeconds);
    if (file == nullptr) {
      ReportFailure(L"Can't open wb  " + To_wstring(pathName));
      return false;
    }
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    if (text.empty()) return true;
    // The size is read after fclose, once the buffered bytes have gone to the file; success is
    // judged by it, not by fwrite's result.
    if (F_Stat(pathName).GetSize() != 0) return true;
    if (count > kLastRewriteCount) return false;
    Pause(kRewritePauseMs);
  }
}

}  // namespace

bool v_c_Save(const wchar_t* pathName, ByteList text, int count) {
  return SaveFrom(pathName, std::string_view(text.data(), text.size()), count);
}

bool SaveUTF8_Bytes(const wchar_t* pathName, std::string_view bytes) {
  return SaveFrom(pathName, bytes, 0);
}

bool SaveUTF8(const wchar_t* pathName, const std::wstring& tStr, bool with_BOM) {
  ByteList bytes = To_v_char(To_UTF8(tStr.c_str()));
  if (with_BOM) bytes.insert(bytes.begin(), {'\xEF', '\xBB', '\xBF'});
  return v_c_Save(pathName, std::move(bytes), 0);
}

void Write_PauseMs(uint32_t milliseconds) { Pause(milliseconds); }

WritePause SetWritePause(WritePause pause) {
  // nullptr is replaced by SleepMs, so pause_source never holds null and Pause calls it unchecked.
  return pause_source.exchange(pause != nullptr ? pause : &platform::SleepMs);
}

}  // namespace leafpress
