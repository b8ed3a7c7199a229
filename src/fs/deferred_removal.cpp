/*
 * Keeps removals and moves until a DelFF_E is destroyed: Copy first copies each move's source to
 * its destination, then Remove deletes the queued paths. File_Copy makes the target's folder chain
 * before it calls the platform copy. Remove_File_later lists the files that match a template and
 * skips read-only or recent ones. It adds the rest to one function-local static DelFF_E, whose
 * destructor does the removals at normal exit.
 */
#include "fs/deferred_removal.hpp"

#include <algorithm>

#include "fs/enumerate.hpp"
#include "fs/file_status.hpp"
#include "fs/folder_create.hpp"
#include "fs/path_text.hpp"
#include "platform/platform.hpp"

namespace leafpress {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

bool Exists(const std::wstring& path) { return File_IsExist(path.c_str(), false); }

// A folder that still holds entries is left alone, so its contents must be removed first.
void RemoveOne(const std::wstring& path) {
  if (!Exists(path)) return;
  if (F_Stat(path.c_str()).IsDirectory()) {
    if (Folder_IsEmpty(path.c_str())) platform::RemoveFolder(path);
  } else {
    platform::RemoveFile(path);  // refuses a read-only file: it stays
  }
}

// Old enough, and not protected by the read-only bit (an unreadable word has it).
bool MayGo(const std::wstring& file, int64_t now, int32_t days) {
  if (F_Attribute(file).Is___Flag(platform::kAttrReadOnly) != 0) return false;
  // For days = 10 the threshold is 864000 seconds: a file changed nine days ago stays. A
  // modification time in the future never qualifies.
  return now - F_Stat(file.c_str()).GetMTime() >= days * kSecondsPerDay;
}

}  // namespace

bool File_Copy(const wchar_t* src, const wchar_t* dst, bool bFailIfExists) {
  const std::wstring source = ts_toWCs(src);
  const std::wstring target = ts_toWCs(dst);
  if (!Exists(source)) return false;
  if (bFailIfExists && Exists(target)) return false;
  const std::wstring folder = Path_GetDir(target);
  if (!Folder_IsExist(folder.c_str()) && !Folder_Create(folder)) return false;
  // The platform copy reports success as 0.
  return platform::CopyFile(source, target, bFailIfExists) == 0;
}

DelFF_E::~DelFF_E() {
  // Copy must run first: a move's source must still exist when it is copied. A failed copy also
  // clears its source, which keeps that source from being removed.
  Copy();
  Remove();
}

bool DelFF_E::Add(const std::wstring& delFile) { return Add(delFile.c_str()); }

bool DelFF_E::Add(const wchar_t* delFile) {
  delList_.push_back(ts_toWCs(delFile));
  return true;
}

bool DelFF_E::Add(StringList delFiles) {
  delList_.insert(delList_.end(), delFiles.begin(), delFiles.end());
  return true;
}

bool DelFF_E::AddMove(const wchar_t* srcName, const wchar_t* dstName) {
  delList_.push_back(ts_toWCs(srcName));
  // Padding with empty strings keeps each destination at its source's index; the sources of
  // earlier plain Adds get "".
  dstList_.resize(delList_.size());
  dstList_.back() = ts_toWCs(dstName);
  return true;
}

bool DelFF_E::Copy() {
  // A plain Add after AddMove leaves delList_ longer, so only the shorter length is paired.
  const size_t count = std::min(delList_.size(), dstList_.size());
  for (size_t i = 0; i < count; ++i) {
    const std::wstring& source = delList_[i];
    const std::wstring& target = dstList_[i];
    if (source.empty() || target.empty() || !Exists(source)) continue;
    // Clearing the entry keeps the indexes aligned, and Remove skips empty entries.
    if (!File_Copy(source.c_str(), target.c_str(), false)) delList_[i].clear();  // keep the source
  }
  dstList_.clear();
  return true;
}

bool DelFF_E::Remove() {
  // Descending order puts every path before any path that is a prefix of it.
  delList_ = Reverse(Sort(Unique(delList_)));
  for (auto& entry : delList_) {
    if (entry.empty()) continue;
    // A folder queued as "C:\d\" is removed as "C:\d".
    const std::wstring path = Path_DelLastSP(entry);
    entry.clear();
    RemoveOne(path);
  }
  delList_.clear();
  return true;
}

bool Remove_File_later(const wchar_t* fileName, int32_t days) {
  const int64_t now = platform::CurrentTime();
  const std::wstring model = ts_toWCs(fileName);
  const std::wstring pattern = Path_GetTitle(model) + L"*." + Path_GetExt(model);
  const StringList files = EnumFiles(Path_GetDir(model).c_str(), pattern);
  static DelFF_E DFE;  // worked off by the at-exit processing
  bool queued = false;
  for (const auto& file : files) {
    if (!MayGo(file, now, days)) continue;
    DFE.Add(file.c_str());
    queued = true;
  }
  // True means nothing was queued, so a caller sees false when there is work for the exit.
  return !queued;
}

}  // namespace leafpress
