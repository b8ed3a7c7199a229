#pragma once
// Reads back what the trace log wrote below a test's scratch folder.

#include <dirent.h>

#include <string>

#include "platform/scratch_folder.hpp"

namespace leafpress::trace_reader {

// The folder the hourly trace files go to, below the scratch data home.
inline std::string LogFolder(const scratch::ScratchFolder& folder) {
  return folder.Path("home/.local/share/Temp/Temp/DbgDump/WC");
}

// Every trace file of the log folder, UTF-16LE, read back as one text.
inline std::wstring LogText(const scratch::ScratchFolder& folder) {
  const std::string log_folder = LogFolder(folder);
  std::wstring text;
  DIR* dir = opendir(log_folder.c_str());
  if (dir == nullptr) return text;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() < 4 || name.substr(name.size() - 4) != ".txt") continue;
    const std::string bytes = scratch::Contents(log_folder + "/" + name);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
  }
  closedir(dir);
  return text;
}

}  // namespace leafpress::trace_reader
