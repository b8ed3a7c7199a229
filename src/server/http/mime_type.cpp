/*
 * Maps file extensions to content types through two tables. MIME_type_tbl is searched
 * case-insensitively by MIME_type_Find, which get_MIME_type and File_ContentType both use. A
 * private list of web types is consulted only by File_ContentType, and only after that table has
 * no row. Both functions fall back to application/octet-stream.
 */
#include "server/http/mime_type.hpp"

#include <cwchar>

#include "text/strings.hpp"

namespace leafpress {

const MIME_type MIME_type_tbl[14] = {
    {L"htm", L"text/html"},
    {L"html", L"text/html"},
    {L"txt", L"text/plain"},
    {L"bmp", L"image/bmp"},
    {L"jpeg", L"image/jpeg"},
    {L"jpg", L"image/jpeg"},
    {L"png", L"image/png"},
    {L"svg", L"image/svg+xml"},
    {L"bin", L"application/octet-stream"},
    {L"pdf", L"application/pdf"},
    {L"zip", L"application/zip"},
    {L"   ", L""},
    {L"", L""},
    {L"", L""},
};

namespace {

// The answer of both get_MIME_type and File_ContentType when no row matches.
constexpr const wchar_t* kDefaultType = L"application/octet-stream";

// Web types for extensions the table above has no row for.
constexpr MIME_type kWebTypes[] = {
    {L"css", L"text/css"},
    {L"js", L"text/javascript"},
    {L"mjs", L"text/javascript"},
    {L"json", L"application/json"},
    {L"map", L"application/json"},
    {L"webmanifest", L"application/manifest+json"},
    {L"wasm", L"application/wasm"},
    {L"xml", L"application/xml"},
    {L"xhtml", L"application/xhtml+xml"},
    {L"csv", L"text/csv"},
    // Shown as text: browsers download text/markdown instead of showing it.
    {L"md", L"text/plain; charset=utf-8"},
    {L"markdown", L"text/plain; charset=utf-8"},
    {L"gif", L"image/gif"},
    {L"webp", L"image/webp"},
    {L"avif", L"image/avif"},
    {L"ico", L"image/x-icon"},
    {L"tif", L"image/tiff"},
    {L"tiff", L"image/tiff"},
    {L"woff", L"font/woff"},
    {L"woff2", L"font/woff2"},
    {L"ttf", L"font/ttf"},
    {L"otf", L"font/otf"},
    {L"mp3", L"audio/mpeg"},
    {L"ogg", L"audio/ogg"},
    {L"oga", L"audio/ogg"},
    {L"wav", L"audio/wav"},
    {L"flac", L"audio/flac"},
    {L"m4a", L"audio/mp4"},
    {L"mp4", L"video/mp4"},
    {L"m4v", L"video/mp4"},
    {L"webm", L"video/webm"},
    {L"ogv", L"video/ogg"},
    {L"vtt", L"text/vtt"},
    {L"gz", L"application/gzip"},
    {L"tar", L"application/x-tar"},
};

}  // namespace

const MIME_type* MIME_type_Find(const wchar_t* ext_) {
  // Lowering first lets "JPG" match the "jpg" row.
  const std::wstring lowered = String_ToLower(ext_);
  // An empty extension returns before the loop, so it can never meet the empty trailing rows.
  if (lowered.empty()) return nullptr;
  for (const MIME_type& row : MIME_type_tbl) {
    const size_t length = std::wcslen(row.ext);
    // Empty rows are skipped. Requiring equal lengths makes the compare a whole-string equality:
    // "htmx" has the length of "html" but fails the compare, and "htm" never matches "html".
    if (length == 0 || length != lowered.size()) continue;
    if (lowered.compare(0, length, row.ext) == 0) return &row;
  }
  return nullptr;
}

std::wstring get_MIME_type(const wchar_t* ext_) {
  const MIME_type* row = MIME_type_Find(ext_);
  // No row gives the default, so the result is never null. The row of three blanks returns its
  // empty type as it stands.
  return row != nullptr ? row->type : kDefaultType;
}

std::wstring File_ContentType(const std::wstring& ext_low) {
  // The table's rows win over kWebTypes. An empty type from the row of three blanks is returned
  // here too, meaning no Content-Type.
  if (const MIME_type* row = MIME_type_Find(ext_low.c_str())) return row->type;
  for (const MIME_type& row : kWebTypes) {
    // An exact wide-string comparison with nothing lowered, so the caller must pass the extension
    // already in lower case: "CSS" finds no row here.
    if (ext_low == row.ext) return row.type;
  }
  return kDefaultType;
}

}  // namespace leafpress
