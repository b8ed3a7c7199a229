/*
 * Turns the bytes of a page into UTF-8 for search. SniffPageEncoding settles the encoding from a
 * byte-order mark, else from a <meta> charset within the first 1024 bytes, and PageToUtf8 picks
 * the matching converter. Only the labels IsWindows1252Label knows leave the UTF-8 default. With
 * UTF-8, each byte that starts no valid sequence is read as windows-1252 instead. Windows1252
 * serves both 8-bit paths and, through Windows1252Character, the character references.
 */
#include "search/page_encoding.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace leafpress::search {
namespace {

// What HTML's encoding sniffing reads before it settles on a default.
constexpr size_t kPrescanBytes = 1024;

// Windows-1252 bytes 0x80..0x9F; the five the code page leaves undefined
// map to the C1 controls, as browsers do.
constexpr std::array<uint16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80..0x9F are their own code points, so 0xE9 gives U+00E9.
uint32_t Windows1252(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte;
}

// For "caf\xE9" the lone 0xE9 starts no valid sequence, so it becomes U+00E9 written as two UTF-8
// bytes, while valid sequences are copied unchanged.
std::string Utf8WithFallback(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = utf8::SequenceAt(bytes, at);
    if (length > 0) {
      out.append(bytes.data() + at, length);
      at += length;
    } else {
      utf8::AppendCodePoint(Windows1252(static_cast<unsigned char>(bytes[at])), out);
      ++at;
    }
  }
  return out;
}

std::string FromWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) utf8::AppendCodePoint(Windows1252(static_cast<unsigned char>(c)), out);
  return out;
}

std::string FromUtf16(std::string_view bytes, bool little_endian) {
  const auto unit = [&](size_t at) -> uint32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return little_endian ? first | (second << 8) : (first << 8) | second;
  };
  std::string out;
  out.reserve(bytes.size());
  // An odd last byte forms no unit and is dropped.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    uint32_t c = unit(at);
    if (c >= 0xD800 && c <= 0xDBFF && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 &&
        unit(at + 2) <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    utf8::AppendCodePoint(c, out);
  }
  return out;
}

// The charset label after "charset" at `at` in a lower-cased tag: "=", an
// optional quote, then up to a quote, blank, ";" or the end.
std::string LabelAfter(std::string_view tag, size_t at) {
  while (at < tag.size() && AsciiIsWhitespace(tag[at])) ++at;
  // No "=" means this "charset" names nothing; MetaCharset then tries the next one.
  if (at >= tag.size() || tag[at] != '=') return {};
  ++at;
  while (at < tag.size() && AsciiIsWhitespace(tag[at])) ++at;
  if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) ++at;
  // For charset="utf-8" the opening quote was skipped, and the label ends at the closing one.
  const size_t end = tag.find_first_of("\"'; \t\n\r\f>", at);
  return std::string(tag.substr(at, end == std::string_view::npos ? tag.size() - at : end - at));
}

// The charset a <meta> tag of the prescan names, in either form
// (charset="x", or content="text/html; charset=x"), or empty.
std::string MetaCharset(std::string_view head) {
  std::string lower(head);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower<char>);
  for (size_t at = lower.find("<meta"); at != std::string::npos; at = lower.find("<meta", at + 5)) {
    // find gives npos for a tag cut off by the prescan; min makes the tag end at the end of the
    // head.
    const size_t end = std::min(lower.find('>', at), lower.size());
    const std::string_view tag = std::string_view(lower).substr(at, end - at);
    for (size_t name = tag.find("charset"); name != std::string_view::npos;
         name = tag.find("charset", name + 7)) {
      // content="text/html; charset=windows-1252" yields windows-1252; the first non-empty label
      // of the first such tag wins.
      const std::string label = LabelAfter(tag, name + 7);
      if (!label.empty()) return label;
    }
  }
  return {};
}

bool IsWindows1252Label(const std::string& label) {
  static const char* const kLabels[] = {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1",
                                        "iso8859-1", "iso_8859-1", "latin1", "l1", "us-ascii",
                                        "ascii", "ansi_x3.4-1968", "cp819", "ibm819"};
  // Exact match on the lowered label; an unknown label such as shift_jis falls to UTF-8.
  return std::any_of(std::begin(kLabels), std::end(kLabels),
                     [&](const char* known) { return label == known; });
}

}  // namespace

PageEncoding SniffPageEncoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return PageEncoding::kUtf8;
  if (bytes.starts_with("\xFF\xFE")) return PageEncoding::kUtf16LittleEndian;
  if (bytes.starts_with("\xFE\xFF")) return PageEncoding::kUtf16BigEndian;
  const std::string label = MetaCharset(bytes.substr(0, kPrescanBytes));
  return IsWindows1252Label(label) ? PageEncoding::kWindows1252 : PageEncoding::kUtf8;
}

std::string PageToUtf8(std::string_view bytes) {
  switch (SniffPageEncoding(bytes)) {
    // substr(2) drops the two-byte mark before the units are read.
    case PageEncoding::kUtf16LittleEndian: return FromUtf16(bytes.substr(2), true);
    case PageEncoding::kUtf16BigEndian: return FromUtf16(bytes.substr(2), false);
    case PageEncoding::kWindows1252: return FromWindows1252(bytes);
    case PageEncoding::kUtf8: break;
  }
  // kUtf8 is also the answer with no mark, so the three-byte mark is removed only when present.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return Utf8WithFallback(bytes);
}

// Shared with the character references, which map 0x80..0x9F the same way.
uint32_t Windows1252Character(unsigned char byte) { return Windows1252(byte); }

}  // namespace leafpress::search
