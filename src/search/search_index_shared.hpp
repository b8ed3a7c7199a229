#pragma once
// What the indexer and the reader of a SearchIndex share: the settings of
// their connections to the cache file, and the path text SQLite is given.
// Internal to src/search/.

#include <string>

#include "text/utf8.hpp"

namespace leafpress::search {

// How long a statement waits for another connection's write to end.
inline constexpr int kBusyTimeoutMs = 5000;

inline constexpr const char* kTokenizer = "unicode61 remove_diacritics 2";

inline std::string Utf8Path(const std::wstring& path) {
  return utf8::Encode(path, utf8::LoneSurrogate::kRestoreByte);
}

}  // namespace leafpress::search
