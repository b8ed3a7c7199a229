#pragma once
// The text of a stored HTML page as a reader sees it: its title, and the
// headings and body text, with the alternative texts of images and the
// title attributes (tool tips). Not indexed: scripts, styles, templates,
// noscript, iframe and noembed contents, comments, CDATA sections, tag
// names and every other attribute value.
//
// A small tokenizer of our own, after HTML's: it never builds a tree and
// reads every byte a bounded number of times, so a page of any size takes
// time in proportion to its size. Mark-up a browser forgives is forgiven
// here too: an unclosed tag, comment or script hides the rest of the page,
// a "<" that starts no tag is text, unknown references stay as written.

#include <string>
#include <string_view>

namespace leafpress::search {

struct PageText {
  std::string title;  // the first <title>, UTF-8, blanks collapsed
  std::string body;   // the rest a reader sees, UTF-8, blanks collapsed
};

// The text of a page given as its stored bytes, in whatever encoding
// search/page_encoding.hpp finds. Runs of blanks and control characters
// become one blank; elements that start a new block ("<p>", "<li>", "<br>")
// part words, inline ones ("<b>", "<a>", "<span>") do not.
//   "<title>A &amp; B</title><h1>Hi</h1><p>w<b>or</b>d"  => title "A & B", body "Hi word"
//   "<script>var x='<p>';</script>kept"                 => body "kept"
//   "<img src=a.png alt=\"a cat\"><!-- note -->"          => body "a cat"
//   "a < b"                                              => body "a < b"
//   ""                                                   => title "", body ""
PageText ExtractPageText(std::string_view page);

}  // namespace leafpress::search
