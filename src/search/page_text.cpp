#include "search/page_text.hpp"

#include <algorithm>
#include <array>

#include "search/char_refs.hpp"
#include "search/page_encoding.hpp"
#include "text/ascii.hpp"

namespace leafpress::search {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Ends a tag or attribute name.
bool EndsName(char c) { return AsciiIsWhitespace(c) || c == '/' || c == '>'; }

template <size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements inside a line of text: they do not part the words around them.
constexpr std::array<std::string_view, 31> kInline = {
    "a",    "abbr", "acronym", "b",    "bdi",  "bdo",  "big",   "cite", "code", "data", "del",
    "dfn",  "em",   "font",    "i",    "ins",  "kbd",  "mark",  "nobr", "q",    "s",    "samp",
    "small", "span", "strike", "strong", "sub", "sup", "time", "tt",   "u"};
// Elements whose content is no text a reader sees, skipped up to their end tag.
constexpr std::array<std::string_view, 6> kHidden = {"script", "style",   "noscript",
                                                     "iframe", "noembed", "noframes"};

// Text as it is added: runs of blanks and control characters become one
// blank, none at either end. A U+0001..U+001F character can never reach the
// index, so callers may mark text with them.
class TextSink {
 public:
  void Add(std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte <= 0x20 || byte == 0x7F) {
        pending_blank_ = true;
        continue;
      }
      if (pending_blank_ && !out_.empty()) out_ += ' ';
      pending_blank_ = false;
      out_ += c;
    }
  }
  void Break() { pending_blank_ = true; }
  bool empty() const { return out_.empty(); }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
  bool pending_blank_ = false;
};

// Adds text in which character references are decoded.
void AddDecoded(TextSink& sink, std::string_view text) {
  std::string decoded;
  for (size_t at = 0; at < text.size();) {
    const size_t amp = text.find('&', at);
    sink.Add(text.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
    if (amp == std::string_view::npos) return;
    decoded.clear();
    const size_t length = DecodeCharRef(text, amp, decoded);
    sink.Add(length > 0 ? std::string_view(decoded) : std::string_view("&"));
    at = amp + std::max<size_t>(length, 1);
  }
}

struct Tag {
  std::string name;  // lower case
  size_t end = 0;    // just past its ">", or the page's end when unclosed
  bool closed = false;
};

class Extractor {
 public:
  explicit Extractor(std::string_view page) : page_(page) {}

  PageText Run() {
    while (at_ < page_.size()) {
      const size_t open = page_.find('<', at_);
      AddDecoded(body_, page_.substr(at_, open == std::string_view::npos ? std::string_view::npos : open - at_));
      if (open == std::string_view::npos) break;
      at_ = Markup(open);
    }
    return {title_.Take(), body_.Take()};
  }

 private:
  bool At(size_t at, std::string_view text) const { return page_.substr(at, text.size()) == text; }

  size_t After(size_t found, size_t length) const {
    return found == std::string_view::npos ? page_.size() : found + length;
  }

  // The mark-up at `open` (a "<"); gives where the text goes on.
  size_t Markup(size_t open) {
    if (At(open, "<!--")) return Comment(open);
    if (At(open, "<![CDATA[")) return After(page_.find("]]>", open + 9), 3);
    if (At(open, "<!") || At(open, "<?")) return After(page_.find('>', open + 2), 1);
    if (At(open, "</") && open + 2 < page_.size() && IsAsciiLetter(page_[open + 2])) return EndTag(open);
    if (open + 1 < page_.size() && IsAsciiLetter(page_[open + 1])) return StartTag(open);
    body_.Add("<");
    return open + 1;
  }

  size_t Comment(size_t open) {
    if (At(open, "<!-->")) return open + 5;
    if (At(open, "<!--->")) return open + 6;
    return After(page_.find("-->", open + 4), 3);
  }

  size_t EndTag(size_t open) {
    size_t at = open + 2;
    const size_t name_start = at;
    while (at < page_.size() && !EndsName(page_[at])) ++at;
    std::string name(page_.substr(name_start, at - name_start));
    std::transform(name.begin(), name.end(), name.begin(), AsciiLower<char>);
    if (!IsOneOf(name, kInline)) body_.Break();
    return After(page_.find('>', at), 1);
  }

  size_t StartTag(size_t open) {
    const Tag tag = ReadTag(open);
    if (!tag.closed) return page_.size();
    if (!IsOneOf(tag.name, kInline)) body_.Break();
    if (IsOneOf(tag.name, kHidden)) return After(FindEndTag(tag.name, tag.end), 0);
    if (tag.name == "template") return SkipTemplate(tag.end);
    if (tag.name == "title" || tag.name == "textarea") return ReadableText(tag, true);
    if (tag.name == "xmp") return ReadableText(tag, false);
    if (tag.name == "plaintext") {
      body_.Add(page_.substr(tag.end));
      return page_.size();
    }
    return tag.end;
  }

  // The text of an element read as characters up to its end tag (a title,
  // a text area, decoded; xmp as written); the first title is the page's.
  size_t ReadableText(const Tag& tag, bool decoded) {
    const size_t end = FindEndTag(tag.name, tag.end);
    const std::string_view text =
        page_.substr(tag.end, (end == std::string_view::npos ? page_.size() : end) - tag.end);
    TextSink& sink = tag.name == "title" && title_.empty() && !title_seen_ ? title_ : body_;
    if (tag.name == "title") title_seen_ = true;
    if (decoded) {
      AddDecoded(sink, text);
    } else {
      sink.Add(text);
    }
    body_.Break();
    return end == std::string_view::npos ? page_.size() : SkipEndTag(end);
  }

  size_t SkipEndTag(size_t open) { return After(page_.find('>', open), 1); }

  // Whether an end (or, with `start`, a start) tag of `name` begins at `at`.
  bool TagOf(size_t at, std::string_view name, bool start) const {
    const size_t name_at = at + (start ? 1 : 2);
    if (!At(at, start ? "<" : "</")) return false;
    if (!AsciiEqualNoCase(page_.substr(name_at, name.size()), name)) return false;
    const size_t after = name_at + name.size();
    return after >= page_.size() || EndsName(page_[after]);
  }

  // Where the end tag of a raw or escapable text element begins, or npos.
  size_t FindEndTag(std::string_view name, size_t from) const {
    for (size_t at = page_.find("</", from); at != std::string_view::npos; at = page_.find("</", at + 2)) {
      if (TagOf(at, name, false)) return at;
    }
    return std::string_view::npos;
  }

  // Past the end tag that closes a template, templates inside it counted.
  size_t SkipTemplate(size_t from) {
    int depth = 1;
    for (size_t at = page_.find('<', from); at != std::string_view::npos; at = page_.find('<', at + 1)) {
      if (TagOf(at, "template", true)) ++depth;
      if (TagOf(at, "template", false) && --depth == 0) return SkipEndTag(at);
    }
    return page_.size();
  }

  Tag ReadTag(size_t open) {
    Tag tag;
    size_t at = open + 1;
    while (at < page_.size() && !EndsName(page_[at])) tag.name += AsciiLower(page_[at++]);
    for (;;) {
      while (at < page_.size() && (AsciiIsWhitespace(page_[at]) || page_[at] == '/')) ++at;
      if (at >= page_.size()) return tag;
      if (page_[at] == '>') break;
      if (!ReadAttribute(at)) return tag;
    }
    tag.end = at + 1;
    tag.closed = true;
    return tag;
  }

  // Reads one attribute at `at`, adding the value of alt and title to the
  // text; false when the page ends inside it.
  bool ReadAttribute(size_t& at) {
    const size_t name_start = at++;  // a first "=" belongs to the name
    while (at < page_.size() && !EndsName(page_[at]) && page_[at] != '=') ++at;
    const std::string_view name = page_.substr(name_start, at - name_start);
    while (at < page_.size() && AsciiIsWhitespace(page_[at])) ++at;
    if (at >= page_.size() || page_[at] != '=') return at < page_.size();
    ++at;
    while (at < page_.size() && AsciiIsWhitespace(page_[at])) ++at;
    if (at >= page_.size()) return false;
    std::string_view value;
    if (page_[at] == '"' || page_[at] == '\'') {
      const size_t close = page_.find(page_[at], at + 1);
      if (close == std::string_view::npos) return false;
      value = page_.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      const size_t value_start = at;
      while (at < page_.size() && !AsciiIsWhitespace(page_[at]) && page_[at] != '>') ++at;
      value = page_.substr(value_start, at - value_start);
    }
    if (AsciiEqualNoCase(name, "alt") || AsciiEqualNoCase(name, "title")) {
      body_.Break();
      AddDecoded(body_, value);
      body_.Break();
    }
    return true;
  }

  std::string_view page_;
  size_t at_ = 0;
  TextSink title_;
  TextSink body_;
  bool title_seen_ = false;
};

}  // namespace

PageText ExtractPageText(std::string_view page) {
  const std::string text = PageToUtf8(page);
  return Extractor(text).Run();
}

}  // namespace leafpress::search
