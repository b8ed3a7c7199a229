#pragma once
// Reads the trace log files a test's scratch folder holds, straight from the
// disk, so tests can check what the trace log wrote.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/scratch_folder.hpp"

namespace leafpress::fixtures {

// The log folder below a data home (the stand-in of the shared documents).
inline std::string TraceFolder(const std::string& data_home) {
  return data_home + "/Temp/Temp/DbgDump/WC";
}
// The log folder below the scratch folder's own data home.
inline std::string TraceFolder(const scratch::ScratchFolder& scratch) {
  return TraceFolder(scratch.Path("home/.local/share"));
}

// UTF-16LE bytes of a text; a character above U+FFFF becomes a pair.
inline std::string Utf16le(const std::wstring& text) {
  std::string bytes;
  auto unit = [&bytes](unsigned u) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  };
  for (wchar_t c : text) {
    const auto code = static_cast<unsigned>(c);
    if (code > 0xFFFF) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  return bytes;
}

// The text of UTF-16LE bytes; a surrogate pair becomes one character.
inline std::wstring DecodeUtf16le(const std::string& bytes) {
  std::wstring text;
  auto unit = [&bytes](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const unsigned u = unit(at);
    if (u >= 0xD800 && u <= 0xDBFF && at + 3 < bytes.size()) {
      const unsigned low = unit(at + 2);
      text += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      at += 2;
    } else {
      text += static_cast<wchar_t>(u);
    }
  }
  return text;
}

// The names of the files in a log folder, sorted.
inline std::vector<std::string> TraceFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (!entry.is_regular_file()) continue;
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct TraceEntry {
  std::wstring stamp;
  std::wstring program;
  std::wstring message;
};

// The entry lines of every log file of a folder (header lines left out),
// file by file.
inline std::vector<TraceEntry> TraceEntries(const std::string& folder) {
  std::vector<TraceEntry> entries;
  for (const auto& name : TraceFileNames(folder)) {
    const std::string bytes = scratch::Contents(folder + "/" + name);
    const std::wstring text = DecodeUtf16le(bytes.substr(std::min<size_t>(2, bytes.size())));
    size_t line_start = text.find(L"\r\n");  // past the header line
    while (line_start != std::wstring::npos && line_start + 2 < text.size()) {
      line_start += 2;
      const size_t line_end = text.find(L"\r\n", line_start);
      const std::wstring line = text.substr(line_start, line_end - line_start);
      const size_t tab1 = line.find(L'\t');
      const size_t tab2 = tab1 == std::wstring::npos ? tab1 : line.find(L'\t', tab1 + 1);
      if (tab2 == std::wstring::npos) {
        entries.push_back({line, L"", L""});
      } else {
        entries.push_back({line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1),
                           line.substr(tab2 + 1)});
      }
      line_start = line_end;
    }
  }
  return entries;
}
inline std::vector<TraceEntry> TraceEntries(const scratch::ScratchFolder& scratch) {
  return TraceEntries(TraceFolder(scratch));
}

}  // namespace leafpress::fixtures
