#include "html/link_names.hpp"

#include <cstddef>

#include "text/utf8.hpp"

namespace leafpress {
namespace HtmOut {
namespace {

void AppendPercentByte(std::wstring& out, unsigned byte) {
  constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  out += L'%';
  out += kHex[(byte >> 4) & 0xF];
  out += kHex[byte & 0xF];
}

// Appends c, or its character reference when it could end an attribute or start a tag.
void AppendHtmlChar(std::wstring& out, wchar_t c) {
  switch (c) {
    case L'&': out += L"&amp;"; break;
    case L'<': out += L"&lt;"; break;
    case L'>': out += L"&gt;"; break;
    case L'"': out += L"&quot;"; break;
    default: out += c;
  }
}

// How a name is written into an address (LinkOf).
enum class LinkForm {
  kHref,     // percent-encoded where it would break the path, then HTML-escaped
  kLink,     // the same before HTML escaping
  kAddress,  // kLink, with blanks and " < > ` { } percent-encoded too
};

// The characters an address never holds as they are, though a link may.
bool PercentEncodedInAddress(wchar_t c) {
  return c == L' ' || c == L'"' || c == L'<' || c == L'>' || c == L'`' || c == L'{' || c == L'}';
}

// The link form of a name (href_of, link_of, address_of).
std::wstring LinkOf(const std::wstring& name, LinkForm form) {
  std::wstring out;
  out.reserve(name.size());
  // A browser drops tabs and line ends from an address and trims blanks and
  // control characters from its ends.
  const auto dropped = [&](size_t at) {
    const wchar_t c = name[at];
    return c < 0x20 || c == 0x7F || (c == L' ' && (at == 0 || at + 1 == name.size()));
  };
  for (size_t at = 0; at < name.size(); ++at) {
    const wchar_t c = name[at];
    if (c == L'%' || c == L'#' || c == L'?' || c == L':' || dropped(at) ||
        (form == LinkForm::kAddress && PercentEncodedInAddress(c))) {
      AppendPercentByte(out, static_cast<unsigned>(c));
    } else if (utf8::IsEscapedByte(c)) {
      AppendPercentByte(out, static_cast<unsigned>(c) - 0xDC00);
    } else if (form == LinkForm::kHref) {
      AppendHtmlChar(out, c);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::wstring href_of(const std::wstring& name) { return LinkOf(name, LinkForm::kHref); }

std::wstring link_of(const std::wstring& name) { return LinkOf(name, LinkForm::kLink); }

std::wstring address_of(const std::wstring& name) { return LinkOf(name, LinkForm::kAddress); }

std::wstring text_of(const std::wstring& name) {
  std::wstring out;
  out.reserve(name.size());
  for (const wchar_t c : name) AppendHtmlChar(out, c);
  return out;
}

}  // namespace HtmOut
}  // namespace leafpress
