// The page text extractor on any bytes: it ends, its text is valid UTF-8
// with no control characters (the index marks hits with them) and no blank
// at either end or twice in a row, and a page given as its own text gives
// that text back as words.
//
// Input: raw bytes, a page as stored.

#include <string>

#include "fuzz_support.hpp"
#include "search/page_text.hpp"

namespace leafpress::fuzz {
namespace {

bool IsCleanText(const std::string& text) {
  if (text.starts_with(' ') || text.ends_with(' ') || text.find("  ") != std::string::npos) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  for (const wchar_t c : utf8::Decode(text)) {
    if (utf8::IsEscapedByte(c)) return false;  // a byte that is no UTF-8
  }
  return true;
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = leafpress::fuzz::Bytes(data, size);
  const leafpress::search::PageText text = leafpress::search::ExtractPageText(bytes);
  leafpress::fuzz::Require(leafpress::fuzz::IsCleanText(text.title), "clean title");
  leafpress::fuzz::Require(leafpress::fuzz::IsCleanText(text.body), "clean body");
  // Plain words without mark-up come back as they were.
  if (bytes.find_first_of("<&") == std::string_view::npos && leafpress::fuzz::IsCleanText(std::string(bytes)) &&
      !bytes.starts_with("\xEF\xBB\xBF") && !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF")) {
    leafpress::fuzz::Require(text.body == bytes, "plain text kept");
  }
  return 0;
}
