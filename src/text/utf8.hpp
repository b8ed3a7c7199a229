#pragma once
// The system's one UTF-8 / UTF-16 codec.
//
// Texts are std::wstring. On Linux a wchar_t holds a whole code point; a
// surrogate pair that still sits in a text (two units) is read as the one
// code point it stands for. On Windows a wchar_t is one UTF-16 unit and a
// code point above U+FFFF is always a pair.
//
// Bytes that are not valid UTF-8 are carried through texts as the lone
// surrogates U+DC80..U+DCFF (one per byte, the "surrogate escape"), so every
// file name can be decoded, shown, linked and encoded back to the same bytes.

#include <string>
#include <string_view>
#include <vector>

namespace leafpress::utf8 {

// What Encode does with a lone surrogate.
enum class LoneSurrogate {
  kReplace,      // U+FFFD, as the Windows converter does: for text content
  kRestoreByte,  // U+DC80..U+DCFF back to its byte, others U+FFFD: for names
};

// UTF-8 bytes of a text.
//   L"A\u00e9\u20ac"          => "\x41\xC3\xA9\xE2\x82\xAC"
//   L"\xDC80" (kRestoreByte)  => "\x80"
//   L"\xDC80" (kReplace)      => "\xEF\xBF\xBD"
std::string Encode(std::wstring_view text, LoneSurrogate mode = LoneSurrogate::kReplace);

// Appends Encode(text, mode) to out, without a text of its own in between.
void AppendEncoded(std::string& out, std::wstring_view text,
                   LoneSurrogate mode = LoneSurrogate::kReplace);

// Text of UTF-8 bytes; each byte of an invalid sequence (overlong forms,
// encoded surrogates, values past U+10FFFF, cut sequences) becomes U+DC00 + byte.
//   "\xC3\xA9"  => L"\u00e9"
//   "a\xFFb"    => L"a\xDCFF" L"b"
//   "\xC0\xAE"  => L"\xDCC0\xDCAE"   (overlong ".", never a dot)
std::wstring Decode(std::string_view bytes);

// Appends a character (at most U+10FFFF, no surrogate) as UTF-8.
void AppendCodePoint(char32_t c, std::string& out);

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is
// none (overlong forms, surrogates and values past U+10FFFF are not).
//   "\xC3\xA9", 0 => 2     "\xC0\xAE", 0 => 0     "\xED\xA0\x80", 0 => 0
std::size_t SequenceAt(std::string_view bytes, std::size_t at);

// True when the character is an escaped byte (U+DC80..U+DCFF).
inline bool IsEscapedByte(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Appends the UTF-16LE bytes of a text: a code point above U+FFFF becomes a
// surrogate pair, so the bytes equal those a UTF-16 platform writes.
//   L"AB" => 41 00 42 00
void AppendUtf16le(std::wstring_view text, std::vector<char>& out);

}  // namespace leafpress::utf8
