/*
 * Turns a search's URL query part into a SearchRequest, and SearchResults into the JSON answer,
 * the HTML results page and the bare form. Pager links are built with FormEncode, which FormDecode
 * reverses, so previous and next carry the same text back. Snippets arrive with kHitStart and
 * kHitEnd markers; SnippetHtml turns them into <mark> for both the page and the JSON, and
 * HitFragment turns the first hit into a text fragment on each result link.
 */
#include "search/search_render.hpp"

#include <algorithm>

namespace leafpress::search {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

void AppendPercent(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Letters, digits, '.', '_' and '~' only; '-' is left out here, so FormEncode keeps it itself
// while HitFragment percent-encodes it.
bool IsUnreserved(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '_' || c == '~';
}

// The value of one hex digit in either case, or -1, which FormDecode takes as a sign to keep the
// '%' as it stands.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FormDecode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // A '%' is decoded only when two hex digits follow it; "%4" at the end or "%zz" is copied
  // unchanged, so a malformed value loses no bytes.
  for (size_t at = 0; at < value.size(); ++at) {
    if (value[at] == '+') {
      out += ' ';
    } else if (value[at] == '%' && at + 2 < value.size() && HexValue(value[at + 1]) >= 0 &&
               HexValue(value[at + 2]) >= 0) {
      out += static_cast<char>(HexValue(value[at + 1]) * 16 + HexValue(value[at + 2]));
      at += 2;
    } else {
      out += value[at];
    }
  }
  return out;
}

// A text as a form sends it: blanks as "+", all else but letters, digits
// and . _ ~ as %XX.
std::string FormEncode(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ') {
      out += '+';
    } else if (IsUnreserved(c) || c == '-') {
      out += c;
    } else {
      AppendPercent(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::size_t ReadOffset(std::string_view value) {
  std::size_t offset = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return 0;
    // Any non-digit makes the whole value 0, and so does an empty value; clamping at every digit
    // keeps offset*10 far from overflow however many digits come.
    offset = std::min<std::size_t>(offset * 10 + static_cast<std::size_t>(c - '0'), kMaxCountedMatches);
  }
  return offset;
}

std::string PageLink(std::string_view text, std::size_t offset) {
  std::string link = std::string(kSearchPagePath) + "?q=" + FormEncode(text);
  // The first page leaves start out, so its link matches what the form itself sends.
  if (offset > 0) link += "&start=" + std::to_string(offset);
  return link;
}

std::string CountLine(const SearchResults& results) {
  if (results.matches == 0) return "No page holds every word searched for.";
  const std::string count = std::to_string(results.matches);
  if (results.more_matches) return "More than " + count + " pages found.";
  return results.matches == 1 ? "1 page found." : count + " pages found.";
}

void AppendHit(std::string& page, const SearchHit& hit) {
  // An untitled page shows its path instead; the href is escaped as a whole, fragment included,
  // because it sits in a quoted attribute.
  const std::string& title = hit.title.empty() ? hit.path : hit.title;
  page += "<li><a href=\"" + EscapeHtml(hit.path + HitFragment(hit.snippet)) + "\">" + EscapeHtml(title) +
          "</a><br><small>" + EscapeHtml(hit.path) + "</small><p>" + SnippetHtml(hit.snippet) + "</p></li>";
}

void AppendPager(std::string& page, const SearchResults& results) {
  const bool previous = results.offset > 0;
  // Next shows while matches remain past this page: offset 20 with 10 hits and 35 matches gives 30
  // < 35.
  const bool next = results.offset + results.hits.size() < results.matches;
  if (!previous && !next) return;
  page += "<nav>";
  if (previous) {
    // Steps back one page but never below 0, so a start typed by hand that is not a multiple of
    // the page size still reaches the first result.
    const std::size_t back = results.offset > kResultsPerPage ? results.offset - kResultsPerPage : 0;
    page += "<a rel=\"prev\" href=\"" + EscapeHtml(PageLink(results.query, back)) + "\">Previous</a> ";
  }
  if (next) {
    page += "<a rel=\"next\" href=\"" +
            EscapeHtml(PageLink(results.query, results.offset + kResultsPerPage)) + "\">Next</a>";
  }
  page += "</nav>";
}

std::string FormHolding(std::string_view text) {
  return "<form action=\"" + std::string(kSearchPagePath) +
         "\" role=\"search\"><input type=\"search\" name=\"q\" value=\"" + EscapeHtml(text) +
         "\" maxlength=\"300\" aria-label=\"Search the pages\" placeholder=\"Search\"> "
         "<button type=\"submit\">Search</button></form>";
}

}  // namespace

SearchRequest ParseSearchRequest(std::string_view query) {
  SearchRequest request;
  bool text_seen = false;
  bool offset_seen = false;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Pairs are split on every '&'; a pair without '=' gives an empty value, and names are
    // compared undecoded, so only a literal q or start counts.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t equals = pair.find('=');
    const std::string_view name = pair.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    if (name == "q" && !text_seen) {
      request.text = FormDecode(value);
      text_seen = true;
    } else if (name == "start" && !offset_seen) {
      request.offset = ReadOffset(value);
      offset_seen = true;
    }
  }
  return request;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string SnippetHtml(std::string_view snippet) {
  std::string out;
  bool marked = false;
  size_t start = 0;
  // The loop runs one past the end so the text after the last marker is flushed; each marker ends
  // the plain run before it.
  for (size_t at = 0; at <= snippet.size(); ++at) {
    if (at < snippet.size() && snippet[at] != kHitStart && snippet[at] != kHitEnd) continue;
    out += EscapeHtml(snippet.substr(start, at - start));
    start = at + 1;
    if (at == snippet.size()) break;
    // A start inside an open mark and an end with none open are dropped, so tags always nest:
    // start, a, start, b, end gives <mark>ab</mark>; one left open is closed after the loop.
    if (snippet[at] == kHitStart && !marked) out += "<mark>";
    if (snippet[at] == kHitEnd && marked) out += "</mark>";
    marked = snippet[at] == kHitStart ? true : snippet[at] == kHitEnd ? false : marked;
  }
  if (marked) out += "</mark>";
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          out += kLowerHex[byte >> 4];
          out += kLowerHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string HitFragment(std::string_view snippet) {
  const size_t start = snippet.find(kHitStart);
  if (start == std::string_view::npos) return {};
  const size_t end = snippet.find(kHitEnd, start + 1);
  // The hit runs to the first end marker after the start, or to the snippet's end when there is
  // none.
  const std::string_view hit = snippet.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
  if (hit.empty()) return {};
  std::string fragment = "#:~:text=";
  for (const char c : hit) {
    // A dash in the hit becomes %2D, since a bare dash in a text fragment marks a prefix or
    // suffix.
    if (IsUnreserved(c)) {
      fragment += c;
    } else {
      AppendPercent(fragment, static_cast<unsigned char>(c));
    }
  }
  return fragment;
}

std::string Search_Json(const SearchResults& results) {
  std::string json = "{\"query\": " + JsonString(results.query) + ", \"indexed\": " +
                     std::to_string(results.indexed) + ", \"total\": " + std::to_string(results.total);
  if (!results.error.empty()) json += ", \"error\": " + JsonString(results.error);
  json += ", \"results\": [";
  for (size_t i = 0; i < results.hits.size(); ++i) {
    const SearchHit& hit = results.hits[i];
    if (i > 0) json += ", ";
    json += "{\"path\": " + JsonString(hit.path) + ", \"title\": " + JsonString(hit.title) +
            ", \"snippet\": " + JsonString(SnippetHtml(hit.snippet)) + "}";
  }
  return json + "]}";
}

std::string Search_Page(const SearchResults& results) {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"UTF-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1.0\"><title>Search: " +
      EscapeHtml(results.query) +
      "</title><style>body{font-family:sans-serif;max-width:50em;margin:1em auto;padding:0 1em}"
      "li{margin-bottom:1em}small{color:#555}mark{background:#ff6}.error{color:#a00}</style></head><body>";
  page += FormHolding(results.query);
  if (results.indexing) {
    page += "<p>" + std::to_string(results.indexed) + " of " + std::to_string(results.total) +
            " pages indexed.</p>";
  }
  // An error replaces the count, the list and the pager; the indexing line above still shows.
  if (!results.error.empty()) {
    page += "<p class=\"error\">" + EscapeHtml(results.error) + "</p>";
  } else {
    page += "<p>" + CountLine(results) + "</p>";
    if (!results.hits.empty()) {
      // Numbering starts at offset+1, so a later page goes on from where the one before stopped.
      page += "<ol start=\"" + std::to_string(results.offset + 1) + "\">";
      for (const SearchHit& hit : results.hits) AppendHit(page, hit);
      page += "</ol>";
    }
    AppendPager(page, results);
  }
  return page + "</body></html>\n";
}

std::string Search_Form() { return FormHolding(""); }

}  // namespace leafpress::search
