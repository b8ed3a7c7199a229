#pragma once
// A served folder that describes itself, and a sealed folder beside it that
// no request may ever reach:
//
//   <scratch>/site/            the served folder
//     a.htm                    "<p>a</p>"
//     docs/page.htm            "<p>page</p>"
//     "a b.htm", "a+b.htm", "a#b.htm", "caf\u00e9.htm", "\xFF.htm" (no UTF-8)
//     README, "name.", "style.CSS", "x.   "
//     offsets.bin              1000 bytes, each run of ten naming its offset
//     empty.txt                no bytes
//     link_in -> docs          a link that stays inside
//     link_out -> ../secret    links that lead out
//     link_file_out -> ../secret/secret.txt
//     link_sibling -> ../site2 (its name begins with the served folder's)
//   <scratch>/secret/secret.txt  "TOP SECRET"
//   <scratch>/site2/secret.htm   "TOP SECRET"

#include <unistd.h>

#include <string>

#include "platform/scratch_folder.hpp"

namespace leafpress::testing {

inline constexpr const char* kSecret = "TOP SECRET";

// "0000000000000000001000000000200..." : bytes that name their own offset.
inline std::string OffsetBytes(size_t size) {
  std::string bytes;
  for (size_t at = 0; bytes.size() < size; at += 10) {
    std::string number = std::to_string(at);
    bytes += std::string(10 - number.size(), '0') + number;
  }
  bytes.resize(size);
  return bytes;
}

inline void MakeSite(const scratch::ScratchFolder& scratch) {
  scratch.Write("site/a.htm", "<p>a</p>");
  scratch.Write("site/docs/page.htm", "<p>page</p>");
  scratch.Write("site/a b.htm", "space");
  scratch.Write("site/a+b.htm", "plus");
  scratch.Write("site/a#b.htm", "hash");
  scratch.Write("site/caf\xC3\xA9.htm", "accent");
  scratch.Write("site/\xFF.htm", "not utf-8");
  scratch.Write("site/README", "readme");
  scratch.Write("site/name.", "dot");
  scratch.Write("site/style.CSS", "p{}");
  scratch.Write("site/x.   ", "blanks");
  scratch.Write("site/offsets.bin", OffsetBytes(1000));
  scratch.Write("site/empty.txt", "");
  scratch.Write("secret/secret.txt", kSecret);
  scratch.Write("site2/secret.htm", kSecret);
#ifndef _WIN32  // links there need a privilege the tests do not have
  [[maybe_unused]] int ignored = symlink("docs", scratch.Path("site/link_in").c_str());
  ignored = symlink("../secret", scratch.Path("site/link_out").c_str());
  ignored = symlink("../secret/secret.txt", scratch.Path("site/link_file_out").c_str());
  ignored = symlink("../site2", scratch.Path("site/link_sibling").c_str());
#endif
}

}  // namespace leafpress::testing
