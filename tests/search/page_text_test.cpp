// The text of pages as a reader sees it: a table of mark-up and encodings.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "search/char_refs.hpp"
#include "search/page_encoding.hpp"
#include "search/page_text.hpp"

namespace leafpress::search {
namespace {

struct Row {
  const char* what;
  // page is a std::string rather than a pointer so that rows can hold embedded zero bytes, which
  // the UTF-16 rows build with an explicit length, and computed pages such as the 1100-space row.
  std::string page;
  std::string title;
  std::string body;
};

// Blank runs collapse to one space and are trimmed, so " A  page " becomes "A page". Block
// elements such as h1, p, li and br part words, while inline ones such as b and em do not:
// "w<b>or</b>d" gives "word". Script, style, template, noscript and iframe vanish with their
// content, as do comments and CDATA.
TEST(PageText, WhatAReaderSees) {
  // The title comes only from the first title element; a second one, inside svg, reads as body
  // text. alt and title attribute values join the body. A quoted > inside a start tag does not end
  // it, so "1 > 0" stays whole. An end tag, though, stops at its first >, which is why "a</p
  // foo=\"b>c\">d" leaves "c\">d" visible. An unclosed tag, comment or script hides the rest of
  // the page. After plaintext the remaining mark-up is shown as text.
  const Row rows[] = {
      {"title and body", "<html><head><title> A  page </title></head><body><h1>Head</h1><p>Text</p>",
       "A page", "Head Text"},
      // "<title>A &amp; B</title><h1>Hi</h1><p>w<b>or</b>d"  => title "A & B", body "Hi word"
      {"header example", "<title>A &amp; B</title><h1>Hi</h1><p>w<b>or</b>d", "A & B", "Hi word"},
      // "<script>var x='<p>';</script>kept"                 => body "kept"
      {"script, header example", "<script>var x='<p>';</script>kept", "", "kept"},
      // "<img src=a.png alt=\"a cat\"><!-- note -->"          => body "a cat"
      {"alt text and a comment", "<img src=a.png alt=\"a cat\"><!-- note -->", "", "a cat"},
      // "a < b"                                              => body "a < b"
      {"a lone < between words", "a < b", "", "a < b"},
      {"script", "<p>a</p><script>var s = '<p>hidden</p>'; if (a < b) {}</script><p>b</p>", "", "a b"},
      {"script end tag in any case", "x<SCRIPT type=module>hidden</ScRiPt >y", "", "x y"},
      {"script end needs its name", "<script>hidden</scripts> still hidden</script>z", "", "z"},
      {"style", "<style>p { color: red }</style>shown", "", "shown"},
      {"template, nested", "a<template>x<template>y</template>z</template>b", "", "a b"},
      {"noscript and iframe", "a<noscript>n</noscript><iframe>i</iframe>b", "", "a b"},
      {"comment", "a<!-- hidden <p>x</p> -->b", "", "ab"},
      {"short comments", "a<!-->b<!--->c", "", "abc"},
      {"CDATA", "a <![CDATA[ hidden ]]> b", "", "a b"},
      {"doctype and processing instruction", "<!DOCTYPE html><?xml version=\"1.0\"?>t", "", "t"},
      {"tag names and attributes", "<a href=\"secret.htm\" class=hidden data-x='y'>link</a>", "", "link"},
      {"alt and title attributes", "<img src=x.png alt=\"a cat\"><span title='tip'>s</span>", "", "a cat tip s"},
      {"quoted > in an attribute", "<a title=\"1 > 0\" href='a>b'>t</a>", "", "1 > 0 t"},
      {"named references", "&lt;b&gt; &quot;q&quot; caf&eacute; &euro;5 &apos;", "", "<b> \"q\" café €5 '"},
      {"numeric references", "&#65;&#x42;&#X43; &#233; &#150; &#0; &#x110000;", "",
       "ABC é – \xEF\xBF\xBD \xEF\xBF\xBD"},
      {"references without ;", "&copy 2024 &ltx &notit;", "", "© 2024 <x ¬it;"},
      {"unknown references stay", "&bogus; & &;", "", "&bogus; & &;"},
      {"references in the title", "<title>&lt;T&gt;</title>", "<T>", ""},
      {"second title is body text", "<title>one</title><svg><title>two</title></svg>", "one", "two"},
      {"textarea text is shown", "<textarea>&lt;typed&gt;</textarea>", "", "<typed>"},
      {"blocks part words, inline do not", "<li>one</li><li>two</li>un<em>it</em><br>x", "", "one two unit x"},
      {"blanks and controls collapse", "a \t\r\n b\x01\x02" "c", "", "a b c"},
      {"a lone <", "1 < 2 <3 <", "", "1 < 2 <3 <"},
      {"unclosed tag hides the rest", "a<p class=\"x", "", "a"},
      {"unclosed comment hides the rest", "a<!-- b", "", "a"},
      {"unclosed script hides the rest", "a<script>b", "", "a"},
      {"end tag with attributes", "a</p foo=\"b>c\">d", "", "a c\">d"},
      {"plaintext", "a<plaintext><b>raw</b>", "", "a <b>raw</b>"},
      // ""                                                   => title "", body ""
      {"empty", "", "", ""},
  };
  // EXPECT_EQ does not stop the loop, so every row runs even after one fails, and SCOPED_TRACE
  // names the failing row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const PageText text = ExtractPageText(row.page);
    EXPECT_EQ(text.title, row.title);
    EXPECT_EQ(text.body, row.body);
  }
}

TEST(PageText, EncodingsAsBrowsersReadThem) {
  // Bytes that are not valid UTF-8 make the page read as windows-1252, so \x93 and \x94 become
  // curly quotes and \x80 the euro sign. A meta charset is honoured only within the first 1024
  // bytes. That is why the 1100-space row still reads \xC3\xA9 as one UTF-8 é. ISO-8859-1 and
  // latin1 are read with windows-1252's mapping, so \x80 gives €.
  const Row rows[] = {
      {"UTF-8", "caf\xC3\xA9", "", "café"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "caf\xC3\xA9", "", "café"},
      {"bytes that are no UTF-8 read as windows-1252", "caf\xE9 \x93q\x94 \x80", "", "café “q” €"},
      {"meta charset", "<meta charset=\"windows-1252\">caf\xE9", "", "café"},
      {"meta charset unquoted, any case", "<META CharSet=ISO-8859-1>caf\xE9 \x80", "", "café €"},
      {"http-equiv form", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=latin1\">\xE9", "",
       "é"},
      {"declared UTF-8 stays UTF-8", "<meta charset=utf-8>caf\xC3\xA9", "", "café"},
      {"a charset named after the first 1024 bytes is not read",
       std::string(1100, ' ') + "<meta charset=windows-1252>\xC3\xA9", "", "é"},
      {"UTF-16 little endian", std::string("\xFF\xFE" "a\0\xE9\0<\0p\0>\0b\0", 14), "", "aé b"},
      {"UTF-16 big endian, with a pair", std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8), "", "a😀"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Only the body is compared, because none of these rows has a title.
    EXPECT_EQ(ExtractPageText(row.page).body, row.body);
  }
}

TEST(PageText, TheEncodingIsSniffedAsBrowsersDo) {
  // This local Row shadows the file-level one and pairs raw bytes with the encoding
  // SniffPageEncoding should report.
  struct Row {
    std::string page;
    PageEncoding encoding;
  };
  // A byte-order mark wins over any meta charset, as the first row shows. Declared UTF-16 and
  // names without a mapping here, such as shift_jis, fall back to kUtf8. A page of invalid UTF-8
  // with no declaration also sniffs as kUtf8.
  const Row rows[] = {
      // "\xEF\xBB\xBF..."                               => kUtf8 (mark)
      {"\xEF\xBB\xBF<meta charset=windows-1252>", PageEncoding::kUtf8},
      // "\xFF\xFE..." / "\xFE\xFF..."                   => kUtf16LittleEndian / kUtf16BigEndian
      {"\xFF\xFE", PageEncoding::kUtf16LittleEndian},
      {"\xFE\xFF", PageEncoding::kUtf16BigEndian},
      // "<meta charset=\"windows-1252\">"               => kWindows1252
      {"<meta charset=\"windows-1252\">", PageEncoding::kWindows1252},
      // "<META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=ISO-8859-1\">"
      //                                                   => kWindows1252 (as browsers read Latin-1)
      {"<META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=ISO-8859-1\">", PageEncoding::kWindows1252},
      // "<meta charset=utf-16>"                         => kUtf8 (a page read as ASCII is no UTF-16)
      {"<meta charset=utf-16>", PageEncoding::kUtf8},
      // "<meta charset=shift_jis>", nothing named       => kUtf8
      {"<meta charset=shift_jis>", PageEncoding::kUtf8},
      {"<p>caf\xE9", PageEncoding::kUtf8},
  };
  for (const Row& row : rows) {
    // These rows carry no label, so the page bytes themselves identify a failing row.
    SCOPED_TRACE(row.page);
    EXPECT_EQ(SniffPageEncoding(row.page), row.encoding);
  }
  // "caf\xC3\xA9" => "café"      "caf\xE9" => "café"      "\x80" => "€"
  EXPECT_EQ(PageToUtf8("caf\xC3\xA9"), "café");
  // "caf\xE9" sniffs as kUtf8 above, yet converts to café. The windows-1252 reading of invalid
  // UTF-8 therefore happens during conversion, not in SniffPageEncoding.
  EXPECT_EQ(PageToUtf8("caf\xE9"), "café");
  // A lone \x80 is not valid UTF-8, so it converts to €, the same character Windows1252Character
  // gives for 0x80 below.
  EXPECT_EQ(PageToUtf8("\x80"), "€");
  // The character a windows-1252 byte stands for.   0x80 => U+20AC   0x41 => U+0041
  EXPECT_EQ(Windows1252Character(0x80), 0x20ACu);
  // ASCII bytes map to themselves.
  EXPECT_EQ(Windows1252Character(0x41), 0x0041u);
}

TEST(PageText, ATenMegabytePageTakesLinearTime) {
  // Every construct that scans ahead, repeated: each must read on from where
  // it stopped, never from the start again.
  const std::string unit =
      "<p class=\"a\" title=\"t\">word &amp; &#233; <b>x</b><!-- c --> <script>s</script> a < b ";
  // The title comes first, so the check below finds it ahead of some ten mebibytes of units.
  std::string page = "<title>big</title>";
  while (page.size() < (10u << 20)) page += unit;
  // An unclosed p at the very end must still give its text, which the ends_with check confirms.
  page += "<p>last";
  // Only the extraction is timed; building the page is outside the measured span.
  const auto start = std::chrono::steady_clock::now();
  const PageText text = ExtractPageText(page);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(text.title, "big");
  // The first unit gives "t word & é x a < b": its title attribute, two decoded references, the
  // text of b, and the lone < kept, with the comment and script dropped. The next unit starts
  // again with its attribute "t".
  EXPECT_TRUE(text.body.starts_with("t word & é x a < b t word"));
  EXPECT_TRUE(text.body.ends_with("last"));
  // A quadratic walk would take hours; even a sanitizer build takes seconds.
  EXPECT_LT(seconds, 60.0);
  // Pages of many unclosed constructs, each of which scans to the end.
  const std::string hostile(1u << 20, '<');
  // Each < in a mebibyte of them starts no tag, so the body equals the input, as in the "a lone <"
  // row.
  EXPECT_EQ(ExtractPageText(hostile).body, hostile);
  std::string comments;
  while (comments.size() < (1u << 20)) comments += "<!-";
  // The result is discarded; this call only has to return for the test to pass.
  ExtractPageText(comments);
}

TEST(PageText, CharacterReferenceLengths) {
  struct RefRow {
    std::string text;
    std::string out;
    size_t length;
  };
  // DecodeCharRef returns how many bytes from position 0 form a reference and writes its UTF-8
  // text to out. A return of 0 with out empty means no reference. "&notit;" consumes only the 4
  // bytes of "&not", leaving "it;" as text, and "&copy 2024" consumes 5 without any ;. An overlong
  // number consumes all 23 bytes yet yields U+FFFD, while "&#;" and a bare "&" give 0.
  const RefRow rows[] = {
      // "&copy 2024" => "©", 5    "&notit;" => "¬", 4 (the page reads "¬it;")
      {"&copy 2024", "©", 5}, {"&notit;", "¬", 4},
      // "&amp;"   => "&", 5       "&#233;" => "é", 6     "&#x20AC;" => "€", 8
      {"&amp;", "&", 5}, {"&#233;", "é", 6}, {"&#x20AC;", "€", 8},
      // "&#150;"  => "–", 6       "&#0;"   => U+FFFD     "&bogus;"  => 0
      {"&#150;", "–", 6}, {"&#0;", "\xEF\xBF\xBD", 4}, {"&bogus;", "", 0},
      // "&lt"     => "<", 3       "& b"    => 0
      {"&lt", "<", 3}, {"& b", "", 0},
      {"&#99999999999999999999;", "\xEF\xBF\xBD", 23}, {"&#;", "", 0}, {"&", "", 0},
  };
  for (const RefRow& row : rows) {
    SCOPED_TRACE(row.text);
    // out starts empty for each row, so the comparison sees only that row's decoded text.
    std::string out;
    EXPECT_EQ(DecodeCharRef(row.text, 0, out), row.length);
    EXPECT_EQ(out, row.out);
  }
}

}  // namespace
}  // namespace leafpress::search
