/*
 * Converts between UTF-8 bytes and wide texts, keeping undecodable bytes as lone surrogates
 * U+DC80..U+DCFF so they survive a round trip. Decode walks the bytes with DecodeOne, which checks
 * one sequence at a time. AppendEncoded walks the units, joins surrogate pairs and hands each code
 * point to AppendCodePoint; its mode decides whether an escaped unit turns back into its byte or
 * into U+FFFD.
 */
#include "text/utf8.hpp"

#include <cstdint>

namespace leafpress::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One code point into a text: where wchar_t is a UTF-16 unit (Windows), a
// code point above U+FFFF takes a surrogate pair.
void AppendWide(char32_t c, std::wstring& out) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c > 0xFFFF) {
      // Example: U+1F600 less 0x10000 is 0xF600, which gives the pair 0xD83D, 0xDE00.
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

// Length of the sequence a lead byte opens, 0 for a byte that opens none.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 open only overlong forms, and 0xF5 and above only values past U+10FFFF, so they
  // open nothing, like the continuation bytes 0x80..0xBF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one well-formed sequence at `pos`, or returns false.
bool DecodeOne(std::string_view bytes, size_t pos, char32_t& c, int& length) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  length = SequenceLength(lead);
  // Bounds are checked before any continuation byte is read, so a sequence cut off by the end
  // fails.
  if (length == 0 || pos + length > bytes.size()) return false;
  if (length == 1) {
    c = lead;
    return true;
  }
  // The lead keeps 7 - length payload bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = U+00E9.
  c = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[pos + i]);
    if ((next & 0xC0) != 0x80) return false;
    c = (c << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF) return false;  // overlong or too large
  if (c >= 0xD800 && c <= 0xDFFF) return false;             // encoded surrogate
  return true;
}

}  // namespace

void AppendCodePoint(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t SequenceAt(std::string_view bytes, std::size_t at) {
  char32_t c = 0;
  int length = 0;
  return at < bytes.size() && DecodeOne(bytes, at, c, length) ? static_cast<std::size_t>(length) : 0;
}

std::string Encode(std::wstring_view text, LoneSurrogate mode) {
  std::string out;
  AppendEncoded(out, text, mode);
  return out;
}

void AppendEncoded(std::string& out, std::wstring_view text, LoneSurrogate mode) {
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The common case, a run of ASCII, copied in one step.
    size_t end = i;
    while (end < text.size() && static_cast<uint32_t>(text[end]) < 0x80) ++end;
    if (end > i) {
      const size_t at = out.size();
      out.resize(at + (end - i));
      for (size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
      // After the run, i points at a non-ASCII unit that the rest of this pass handles; the loop's
      // ++i then moves past it.
      i = end;
      if (i == text.size()) break;
    }
    // Going through uint32_t turns a negative signed wchar_t into a large value, which falls to
    // the replacement below.
    auto c = static_cast<char32_t>(static_cast<uint32_t>(text[i]));
    if (IsHighSurrogate(c) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if (mode == LoneSurrogate::kRestoreByte && IsEscapedByte(text[i])) {
        // U+DC80..U+DCFF less 0xDC00 is the byte 0x80..0xFF that Decode escaped.
        out += static_cast<char>(c - 0xDC00);
        continue;
      }
      c = kReplacement;
    } else if (c > 0x10FFFF) {
      c = kReplacement;
    }
    AppendCodePoint(c, out);
  }
}

std::wstring Decode(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t c = 0;
    int length = 0;
    if (DecodeOne(bytes, pos, c, length)) {
      AppendWide(c, out);
      pos += length;
    } else {
      // Only the first byte is escaped, and the next one is tried as a lead again. ASCII bytes
      // always decode, so escapes always fall in U+DC80..U+DCFF.
      out += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(bytes[pos]));
      ++pos;
    }
  }
  return out;
}

void AppendUtf16le(std::wstring_view text, std::vector<char>& out) {
  auto unit = [&out](uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (wchar_t w : text) {
    const auto c = static_cast<uint32_t>(w);
    // Only a 32-bit wchar_t can exceed 0xFFFF; units at or below it, surrogates included, go out
    // as they are.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
}

}  // namespace leafpress::utf8
