#pragma once
// Text and string-list operations the rest of the system is built from.
//
// Case folding touches only the 26 letters A-Z; every other character,
// accented capitals included, is its own lower-case form.
//
// Null characters: String_ToLower, String_CrLfToSP, String_Split and
// String_SplitSpace see a text only up to its first null character (they
// read it as a null-terminated text). String_Change, String_Join, To_v_char
// and the list operations work over the full length.
//
// No operation fails or keeps state. Pointer arguments name null-terminated
// wide texts; a null pointer reads as the empty text.

#include <cstddef>
#include <string>
#include <vector>

namespace leafpress {

using StringList = std::vector<std::wstring>;  // ordered, growable list of texts
using ByteList = std::vector<char>;            // payload of every file write

// Copy with A-Z made a-z, up to the first null character.
//   L"\u00c4BC" => L"\u00c4bc"
//   L"AB\0CD"   => L"ab"
std::wstring String_ToLower(const std::wstring& str_);

// Equality with A-Z folded: true when equal unit for unit, else whether the
// String_ToLower forms are equal (so they are compared up to a null).
//   (L"ABC", L"abc")           => true
//   (L"\u00c4B", L"\u00e4b")   => false
bool String_CompareNoCase(const std::wstring& str1, const std::wstring& str2);

// Position of str2 in str1 at or after pos, npos when absent. An exact match
// is sought first; only without one are both folded (String_ToLower) and
// searched again, so an exact match wins over an earlier folded one.
//   (L"Abc abc", L"abc", 0) => 4
//   (L"xABC", L"abc", 0)    => 1
std::wstring::size_type String_FindNoCase(const std::wstring& str1, const std::wstring& str2,
                                          std::wstring::size_type pos);

// Copy with every src replaced by dst, over the full length (dst may be a
// null character).   (L"a|b|", L'|', L'\0') => L"a\0b\0"
std::wstring String_Change(const std::wstring& str_, wchar_t src, wchar_t dst);

// Copy up to the first null in which each carriage return becomes sp[0] and
// each line feed becomes the rest of sp (sp + 1, possibly nothing).
//   (L"a\r\nb", L"\t\t") => L"a\t\tb"
//   (L"a\nb", L"\t\t")   => L"a\tb"
//   (L"a\r\nb", L"")     => L"ab"     (empty sp: line breaks are dropped)
std::wstring String_CrLfToSP(const wchar_t* str, const wchar_t* sp);
std::wstring String_CrLfToSP(const std::wstring& str, const wchar_t* sp);

// The bytes of a narrow text, same length, no terminator.
ByteList To_v_char(const std::string& m_str);
// A text as UTF-16LE bytes, low byte first, no terminator and no byte-order
// mark; a character above U+FFFF becomes a surrogate pair.
//   L"AB" => 41 00 42 00
//   L""   => (no bytes)
ByteList To_v_char(const std::wstring& w_str);

// The list without its empty texts, order kept.
StringList SkipEmpty(const StringList& srcAry);

// Sorted ascending unit by unit (unsigned, case-sensitive); a text sorts
// before a longer text that begins with it.   [b, B, a, ab] => [B, a, ab, b]
StringList Sort(const StringList& srcAry);

// The list in reverse order.
StringList Reverse(const StringList& srcAry);

// Sorted as by Sort, runs of equal texts kept once (case-sensitive).
//   [b, a, b, A] => [A, a, b]
StringList Unique(const StringList& srcAry);

// Splits the text (up to its first null) into pieces. With isLine false sp is
// a set of separator characters; with isLine true it is one separator text.
// A piece that begins with a quotation mark (") or an apostrophe (') runs to
// the first separator after its closing mate; marks stay in the pieces and
// count only at the start of a piece. Leading and inner empty pieces stay; a
// final separator gives no empty piece.
//   ","  : L""         => []
//          L",a"       => ["", "a"]
//          L"a,,"      => ["a", ""]
//          L","        => [""]
//          L"'x,y',z"  => ["'x,y'", "z"]
//          L"'x,y"     => ["'x,y"]       (no closing mate: the rest is one piece)
//          L"a'b,c'"   => ["a'b", "c'"]
// With isLine true and an empty sp the whole text is one piece.
StringList String_Split(const std::wstring& str_, bool isLine, const wchar_t* sp);
// String_Split with isLine false and the one-character set sp.
StringList String_Split(const std::wstring& str, wchar_t sp);

// The elements with the separator between each two neighbours, nowhere else.
//   []          => L""
//   ["a"]       => L"a"
//   ["", ""]    => L","
// The text and character forms call the pointer form (so a separator text is
// read up to its first null).
std::wstring String_Join(const StringList& srcAry, const wchar_t* sp);
std::wstring String_Join(const StringList& srcAry, const std::wstring& sp);
std::wstring String_Join(const StringList& srcAry, wchar_t sp);

// The non-empty pieces of a text split at any character of sp.
//   (L"  10:20  x ", L" \t\r\n") => ["10:20", "x"]
StringList String_SplitSpace(const wchar_t* strL, const wchar_t* sp);

// q + str + q.   (L"a b", L'"') => L"\"a b\""
std::wstring QuotM_Add(const std::wstring& str, wchar_t q);

// q + str + the closing mate of q: ( ) < > [ ] { }; any other q closes
// with itself.   (L"x", L'(') => L"(x)"    (L"x", L'|') => L"|x|"
std::wstring Bracket_Add(const std::wstring& str, wchar_t q);

// The null-terminated text as a wstring; a null pointer gives L"".
std::wstring ts_toWCs(const wchar_t* w_Str);
std::wstring To_wstring(const wchar_t* str);

}  // namespace leafpress
