/*
 * Checks the extension-to-type lookups: the exact contents of MIME_type_tbl, get_MIME_type over
 * that table, and File_ContentType, which tries the table first and then a wider list of web
 * types.
 */
#include "server/http/mime_type.hpp"

#include <gtest/gtest.h>

#include "text/utf8.hpp"

namespace leafpress {
namespace {

TEST(MimeType, EveryRowOfTheTable) {
  struct Row { const wchar_t* ext; const wchar_t* type; };
  const Row rows[] = {
      {L"htm", L"text/html"},       {L"html", L"text/html"},
      {L"txt", L"text/plain"},      {L"bmp", L"image/bmp"},
      {L"jpeg", L"image/jpeg"},     {L"jpg", L"image/jpeg"},
      {L"png", L"image/png"},       {L"svg", L"image/svg+xml"},
      {L"bin", L"application/octet-stream"},
      {L"pdf", L"application/pdf"}, {L"zip", L"application/zip"},
      // L"   " => L""   (the row of three blanks)
      {L"   ", L""},
  };
  // The table has 14 entries while the rows name 12. The loop walks the first 12 by index, and the
  // two entries after them must hold an empty extension.
  ASSERT_EQ(std::size(MIME_type_tbl), 14u);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(utf8::Encode(rows[i].ext));
    EXPECT_STREQ(MIME_type_tbl[i].ext, rows[i].ext);
    EXPECT_STREQ(MIME_type_tbl[i].type, rows[i].type);
    // The lookup must agree with the table on every row, including the three-blank row, whose type
    // is empty.
    EXPECT_EQ(get_MIME_type(rows[i].ext), rows[i].type);
  }
  EXPECT_STREQ(MIME_type_tbl[12].ext, L"");
  EXPECT_STREQ(MIME_type_tbl[13].ext, L"");
}

TEST(MimeType, CaseAndMisses) {
  struct Row { const wchar_t* ext; const wchar_t* type; };
  // Matching ignores case, but an extension must equal a whole table entry. Near misses such as
  // jpe and htmx, two blanks, an empty string and a non-ASCII letter all give the octet-stream
  // default.
  const Row rows[] = {
      // L"JPG" => L"image/jpeg"     L"svg" => L"image/svg+xml"
      {L"JPG", L"image/jpeg"},
      {L"svg", L"image/svg+xml"},
      {L"HTML", L"text/html"},
      {L"Html", L"text/html"},
      // L"" , L"exe", L"gif", L"htmx" => L"application/octet-stream"
      {L"", L"application/octet-stream"},
      {L"exe", L"application/octet-stream"},
      {L"gif", L"application/octet-stream"},
      {L"jpe", L"application/octet-stream"},
      {L"htmx", L"application/octet-stream"},
      {L"  ", L"application/octet-stream"},
      {L"\u00c4", L"application/octet-stream"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.ext));
    EXPECT_EQ(get_MIME_type(row.ext), row.type);
  }
}

TEST(MimeType, FileResponsesFallBackToWebTypes) {
  struct Row { const wchar_t* ext; const wchar_t* type; };
  // Table hits come first, so bin stays octet-stream and the three-blank row stays empty. Only
  // misses in both lists, such as exe and the empty extension, end at octet-stream.
  const Row rows[] = {
      // L"htm" => L"text/html"   L"css" => L"text/css"   L"mjs" => L"text/javascript"
      {L"htm", L"text/html"},           // the table comes first
      {L"bin", L"application/octet-stream"},
      {L"   ", L""},                    // its blank row too: no content type at all
      {L"css", L"text/css"},
      {L"js", L"text/javascript"},
      {L"mjs", L"text/javascript"},
      {L"json", L"application/json"},
      {L"wasm", L"application/wasm"},
      // L"gif" => L"image/gif"   L"exe" => L"application/octet-stream"   L"   " => L""
      {L"gif", L"image/gif"},
      {L"webp", L"image/webp"},
      {L"ico", L"image/x-icon"},
      {L"woff2", L"font/woff2"},
      {L"ttf", L"font/ttf"},
      {L"mp3", L"audio/mpeg"},
      {L"mp4", L"video/mp4"},
      {L"webm", L"video/webm"},
      {L"xml", L"application/xml"},
      {L"csv", L"text/csv"},
      // L"md", L"markdown" => L"text/plain; charset=utf-8" (shown, not downloaded)
      {L"md", L"text/plain; charset=utf-8"},  // shown by every browser, not downloaded
      {L"markdown", L"text/plain; charset=utf-8"},
      {L"", L"application/octet-stream"},
      {L"exe", L"application/octet-stream"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8::Encode(row.ext));
    EXPECT_EQ(File_ContentType(row.ext), row.type);
  }
}

}  // namespace
}  // namespace leafpress
