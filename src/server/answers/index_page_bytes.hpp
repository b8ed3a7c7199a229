#pragma once
// An index page's bytes as its two pieces, which change for different
// reasons: the head ("<html ...>" to "</head>": the title, from the mapped
// path, and the generator comment, which shows the second) and the body (a
// tab, then "<body ...>" to "</html>": the links, from the folder's listing
// alone). The page is the head followed by the body.
//
// Both pieces are shared, read only, by the cache of pages, the store and
// the answers: a page given again in another second is a new head before
// the very same body, never a copy of it. A page made whole has no head
// piece (null) and all its bytes in the body.

#include <cstddef>
#include <memory>
#include <string>

namespace leafpress {

struct IndexPageBytes {
  std::shared_ptr<const std::string> head;  // null: none
  std::shared_ptr<const std::string> body;

  std::size_t size() const { return (head ? head->size() : 0) + (body ? body->size() : 0); }
  // The whole page in one text (a copy: for what must see it whole).
  std::string Text() const {
    std::string text;
    text.reserve(size());
    if (head) text += *head;
    if (body) text += *body;
    return text;
  }
};

}  // namespace leafpress
