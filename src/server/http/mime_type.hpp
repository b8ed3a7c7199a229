#pragma once
// Content types of served files, looked up by extension.

#include <string>

namespace leafpress {

// One row of the lookup table: the extension (lower case, without the dot)
// and its content type.
struct MIME_type {
  const wchar_t* const ext;
  const wchar_t* const type;
};

// The 14 rows searched by get_MIME_type, in order. The row of three blanks
// gives an empty type; the last two rows are empty and never match.
extern const MIME_type MIME_type_tbl[14];

// The content type of an extension (without the dot, any case): the first
// row of MIME_type_tbl whose extension equals it once lowered (A-Z only),
// else "application/octet-stream".
//   L"JPG" => L"image/jpeg"     L"svg" => L"image/svg+xml"
//   L"" , L"exe", L"gif", L"htmx" => L"application/octet-stream"
//   L"   " => L""   (the row of three blanks)
std::wstring get_MIME_type(const wchar_t* ext_);

// The row of MIME_type_tbl that get_MIME_type would take, or nullptr when
// none matches.
const MIME_type* MIME_type_Find(const wchar_t* ext_);

// The content type a file response carries, for its lower-case extension:
// get_MIME_type's row when one matches; otherwise the common web types that
// table lacks (browsers refuse style sheets and module scripts sent as
// application/octet-stream); otherwise "application/octet-stream". An empty
// result (the row of three blanks) means: send no content type.
//   L"htm" => L"text/html"   L"css" => L"text/css"   L"mjs" => L"text/javascript"
//   L"gif" => L"image/gif"   L"exe" => L"application/octet-stream"   L"   " => L""
//   L"md", L"markdown" => L"text/plain; charset=utf-8"  (shown, not downloaded)
std::wstring File_ContentType(const std::wstring& ext_low);

}  // namespace leafpress
