#pragma once
// File-system work kept for later: files and folders to remove, files to move
// (copy, then remove the source). A DelFF_E does its work when it is
// destroyed; Remove_File_later queues old files on one process-wide list that
// is worked off when the process exits normally. Nothing here reports a
// failure: a removal or copy that fails is passed over.

#include <cstdint>
#include <string>

#include "text/strings.hpp"

namespace leafpress {

// Copies a file, first creating the target's folder chain as needed. False
// when the source does not exist, when bFailIfExists is set and the target
// exists, when the folder cannot be created, or when the copy fails (the
// target is read-only, a folder, or the source itself).
bool File_Copy(const wchar_t* src, const wchar_t* dst, bool bFailIfExists);

// Work to do on destruction: first the moves' copies, then the removals.
// Every operation returns true.
//   Add(a); Add(b); AddMove(s, d)  => removals (a, b, s), destinations ("", "", d)
class DelFF_E {
 public:
  DelFF_E() = default;
  DelFF_E(const DelFF_E&) = delete;
  DelFF_E& operator=(const DelFF_E&) = delete;
  virtual ~DelFF_E();

  virtual bool Add(const std::wstring& delFile);
  virtual bool Add(const wchar_t* delFile);
  virtual bool Add(StringList delFiles);
  // Queues a move: the source joins the removals, the destination sits beside it.
  virtual bool AddMove(const wchar_t* srcName, const wchar_t* dstName);
  // Copies each queued move's source over its destination (folders made as
  // needed). A failed copy takes its source off the removals, so it stays.
  // The destinations are dropped afterwards.
  virtual bool Copy();
  // Removes the queued paths, each once, in descending text order so that a
  // folder's contents go before the folder. A folder goes only when empty; a
  // read-only file stays; a path already gone is passed over. The list is
  // empty afterwards.
  //   (C:\d\, C:\d\f.txt, C:\d\sub) => removes C:\d\sub, C:\d\f.txt, then C:\d
  virtual bool Remove();

 private:
  StringList delList_;  // paths to remove, also the sources of moves
  StringList dstList_;  // destination of the move at the same index; "" for none
};

// Queues, for removal at process exit, the files of the template's folder
// whose names match title + "*." + extension and that were last changed at
// least `days` (0 to 24855) days ago; read-only files never. True when this
// call queued nothing, false when it queued at least one file.
//   L"/logs/.txt" => pattern "*.txt"      L"/logs/log.txt" => pattern "log*.txt"
bool Remove_File_later(const wchar_t* fileName, int32_t days);

}  // namespace leafpress
