// The UTF-8 codec with its surrogate escape, on any bytes and any text:
// decoding then encoding with restored bytes gives every byte back; a text
// of valid characters survives encoding and decoding; encoding with
// replacement always gives valid UTF-8; UTF-16LE output has the length its
// characters ask for.
//
// Input: raw bytes, read once as UTF-8 bytes and once as wide characters
// (four bytes each, any value).

#include <cstring>
#include <vector>

#include "fuzz_support.hpp"

namespace leafpress::fuzz {
namespace {

using utf8::LoneSurrogate;

bool IsCharacter(wchar_t c) {
  const auto value = static_cast<uint32_t>(c);
  return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

// A wide text from raw bytes, four to a character, any value.
std::wstring RawText(std::string_view bytes) {
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
  return text;
}

void CheckBytes(std::string_view bytes) {
  const std::wstring text = utf8::Decode(bytes);
  Require(utf8::Encode(text, LoneSurrogate::kRestoreByte) == bytes, "bytes round-trip");
  for (const wchar_t c : text) {
    Require(IsCharacter(c) || utf8::IsEscapedByte(c), "decoding gives characters or escapes");
  }
}

void CheckText(const std::wstring& text) {
  const std::string replaced = utf8::Encode(text, LoneSurrogate::kReplace);
  const std::wstring back = utf8::Decode(replaced);
  for (const wchar_t c : back) Require(IsCharacter(c), "replacement gives valid UTF-8");

  bool all_characters = true;
  size_t units = 0;
  for (const wchar_t c : text) {
    all_characters = all_characters && IsCharacter(c);
    units += static_cast<uint32_t>(c) > 0xFFFF && IsCharacter(c) ? 2 : 1;
  }
  if (all_characters) {
    Require(back == text, "valid characters round-trip");
    Require(utf8::Encode(text, LoneSurrogate::kRestoreByte) == replaced, "both modes agree");
  }
  utf8::Encode(text, LoneSurrogate::kRestoreByte);
  std::vector<char> utf16;
  utf8::AppendUtf16le(text, utf16);
  if (all_characters) Require(utf16.size() == 2 * units, "UTF-16 length");
}

}  // namespace
}  // namespace leafpress::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = leafpress::fuzz::Bytes(data, size);
  leafpress::fuzz::CheckBytes(bytes);
  leafpress::fuzz::CheckText(leafpress::fuzz::RawText(bytes));
  leafpress::fuzz::CheckText(leafpress::fuzz::Text(data, size));
  return 0;
}
