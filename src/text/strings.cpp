#include "text/strings.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "text/utf8.hpp"

namespace leafpress {
namespace {

// The part of a text that a null-terminated reading sees.
std::wstring_view UpToNull(const std::wstring& text) {
  return std::wstring_view(text.c_str());
}

std::wstring_view ViewOf(const wchar_t* text) { return text != nullptr ? text : L""; }

wchar_t ToLowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

// Code units compared as unsigned numbers, whatever the sign of wchar_t.
bool UnitsLess(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return static_cast<uint32_t>(x) < static_cast<uint32_t>(y);
  });
}

}  // namespace

std::wstring String_ToLower(const std::wstring& str_) {
  std::wstring lower(UpToNull(str_));
  std::transform(lower.begin(), lower.end(), lower.begin(), ToLowerAscii);
  return lower;
}

bool String_CompareNoCase(const std::wstring& str1, const std::wstring& str2) {
  return str1 == str2 || String_ToLower(str1) == String_ToLower(str2);
}

std::wstring::size_type String_FindNoCase(const std::wstring& str1, const std::wstring& str2,
                                          std::wstring::size_type pos) {
  const auto exact = str1.find(str2, pos);
  if (exact != std::wstring::npos) return exact;
  return String_ToLower(str1).find(String_ToLower(str2), pos);
}

std::wstring String_Change(const std::wstring& str_, wchar_t src, wchar_t dst) {
  std::wstring changed = str_;
  std::replace(changed.begin(), changed.end(), src, dst);
  return changed;
}

std::wstring String_CrLfToSP(const wchar_t* str, const wchar_t* sp) {
  const std::wstring_view seps = ViewOf(sp);
  const std::wstring_view for_cr = seps.substr(0, 1);
  const std::wstring_view for_lf = seps.empty() ? seps : seps.substr(1);
  std::wstring flat;
  for (wchar_t c : ViewOf(str)) {
    if (c == L'\r') {
      flat += for_cr;
    } else if (c == L'\n') {
      flat += for_lf;
    } else {
      flat += c;
    }
  }
  return flat;
}

std::wstring String_CrLfToSP(const std::wstring& str, const wchar_t* sp) {
  return String_CrLfToSP(str.c_str(), sp);
}

ByteList To_v_char(const std::string& m_str) { return ByteList(m_str.begin(), m_str.end()); }

ByteList To_v_char(const std::wstring& w_str) {
  ByteList bytes;
  bytes.reserve(w_str.size() * 2);
  utf8::AppendUtf16le(w_str, bytes);
  return bytes;
}

StringList SkipEmpty(const StringList& srcAry) {
  StringList kept;
  std::copy_if(srcAry.begin(), srcAry.end(), std::back_inserter(kept),
               [](const std::wstring& s) { return !s.empty(); });
  return kept;
}

StringList Sort(const StringList& srcAry) {
  StringList sorted = srcAry;
  std::sort(sorted.begin(), sorted.end(), UnitsLess);
  return sorted;
}

StringList Reverse(const StringList& srcAry) { return StringList(srcAry.rbegin(), srcAry.rend()); }

StringList Unique(const StringList& srcAry) {
  StringList unique = Sort(srcAry);
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  return unique;
}

StringList String_Split(const std::wstring& str_, bool isLine, const wchar_t* sp) {
  const std::wstring_view text = UpToNull(str_);
  const std::wstring_view seps = ViewOf(sp);
  StringList pieces;
  if (isLine && seps.empty()) {  // no separator text to cut at
    if (!text.empty()) pieces.emplace_back(text);
    return pieces;
  }
  const auto find_separator = [&](size_t from) {
    return isLine ? text.find(seps, from) : text.find_first_of(seps, from);
  };
  const size_t separator_length = isLine ? seps.size() : 1;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t separator = std::wstring_view::npos;
    const wchar_t first = text[pos];
    if (first == L'"' || first == L'\'') {
      const size_t mate = text.find(first, pos + 1);
      if (mate == std::wstring_view::npos) break;
      separator = find_separator(mate + 1);
    } else {
      separator = find_separator(pos);
    }
    if (separator == std::wstring_view::npos) break;
    pieces.emplace_back(text.substr(pos, separator - pos));
    pos = separator + separator_length;
  }
  if (pos < text.size()) pieces.emplace_back(text.substr(pos));
  return pieces;
}

StringList String_Split(const std::wstring& str, wchar_t sp) {
  const wchar_t set[2] = {sp, L'\0'};
  return String_Split(str, false, set);
}

// A long list is joined in groups of about 128 elements, each sized once from
// the lengths of its elements, and the groups are joined again the same way:
// no one text is regrown over thousands of appends. The result is the plain
// join, separator for separator.
namespace {

// A group is set aside after the element with index 100 and after every 128
// further elements, so no one text is regrown over thousands of appends.
bool ClosesGroup(size_t index) { return index >= 100 && (index - 100) % 128 == 0; }

// The plain join of list[first, last), sized once.
std::wstring JoinRange(const StringList& list, size_t first, size_t last,
                       std::wstring_view separator) {
  size_t length = separator.size() * (last - first - 1);
  for (size_t i = first; i < last; ++i) length += list[i].size();
  std::wstring joined;
  joined.reserve(length);
  joined += list[first];
  for (size_t i = first + 1; i < last; ++i) {
    joined += separator;
    joined += list[i];
  }
  return joined;
}

}  // namespace

std::wstring String_Join(const StringList& srcAry, const wchar_t* sp) {
  if (srcAry.empty()) return {};
  const std::wstring_view separator = ViewOf(sp);
  StringList groups;
  size_t first = 0;
  for (size_t i = 0; i < srcAry.size(); ++i) {
    if (!ClosesGroup(i)) continue;
    groups.push_back(JoinRange(srcAry, first, i + 1, separator));
    first = i + 1;
  }
  // The last group is set aside only when it holds an element: an empty group
  // right after a closed one would add a separator the plain join lacks.
  if (first < srcAry.size()) groups.push_back(JoinRange(srcAry, first, srcAry.size(), separator));
  if (groups.size() == 1) return std::move(groups.front());
  return String_Join(groups, sp);
}

std::wstring String_Join(const StringList& srcAry, const std::wstring& sp) {
  return String_Join(srcAry, sp.c_str());
}

std::wstring String_Join(const StringList& srcAry, wchar_t sp) {
  const wchar_t separator[2] = {sp, L'\0'};
  return String_Join(srcAry, separator);
}

StringList String_SplitSpace(const wchar_t* strL, const wchar_t* sp) {
  const std::wstring text = ts_toWCs(strL);
  if (text.empty()) return {};
  return SkipEmpty(String_Split(text, false, sp));
}

std::wstring QuotM_Add(const std::wstring& str, wchar_t q) { return q + str + q; }

std::wstring Bracket_Add(const std::wstring& str, wchar_t q) {
  wchar_t closing = q;
  switch (q) {
    case L'(': closing = L')'; break;
    case L'<': closing = L'>'; break;
    case L'[': closing = L']'; break;
    case L'{': closing = L'}'; break;
    default: break;
  }
  return q + str + closing;
}

std::wstring ts_toWCs(const wchar_t* w_Str) { return std::wstring(ViewOf(w_Str)); }

std::wstring To_wstring(const wchar_t* str) { return ts_toWCs(str); }

}  // namespace leafpress
