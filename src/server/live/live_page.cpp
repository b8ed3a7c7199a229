#include "server/live/live_page.hpp"

#include "text/ascii.hpp"

namespace leafpress {

namespace {

// Listens for changes of what this page loaded. A style sheet's change
// re-points its <link> (the page keeps its state); any other change
// reloads. When the server is gone the page stays as it is: the source is
// closed, so the browser neither retries nor reloads.
constexpr std::string_view kScript = R"js((() => {
  "use strict";
  const source = new EventSource("/.leafpress/events?page=" + encodeURIComponent(location.pathname));
  const reload = () => { source.close(); location.reload(); };
  source.addEventListener("reload", reload);
  source.addEventListener("css", (event) => {
    let found = false;
    for (const link of document.querySelectorAll('link[rel~="stylesheet"]')) {
      const url = new URL(link.href, location.href);
      if (url.origin !== location.origin || url.pathname !== event.data) continue;
      url.searchParams.set("leafpress-live", String(Date.now()));
      link.href = url.href;
      found = true;
    }
    if (!found) reload();
  });
  source.addEventListener("error", () => source.close());
})();
)js";

}  // namespace

std::size_t Live_InsertionPoint(std::string_view html) {
  constexpr std::string_view kEnd = "</body";
  // From one "<" back to the one before it: most of a page is passed over
  // by the plain search for the character.
  for (std::size_t start = html.rfind('<'); start != std::string_view::npos;
       start = start == 0 ? std::string_view::npos : html.rfind('<', start - 1)) {
    if (!AsciiStartsNoCase(html.substr(start), kEnd)) continue;
    // "</body>", "</body >", not "</bodyx>"
    const std::size_t at = start + kEnd.size();
    if (at == html.size() || std::string_view(">/ \t\n\f\r").find(html[at]) != std::string_view::npos) {
      return start;
    }
  }
  return html.size();
}

std::string Live_Insert(std::string_view html) {
  const std::size_t at = Live_InsertionPoint(html);
  std::string page;
  page.reserve(html.size() + kLiveScriptTag.size());
  page.append(html.substr(0, at)).append(kLiveScriptTag).append(html.substr(at));
  return page;
}

std::string_view Live_Script() { return kScript; }

std::string Live_ETag(std::string_view file_etag) {
  if (file_etag.size() >= 2 && file_etag.back() == '"') {
    std::string tag(file_etag.substr(0, file_etag.size() - 1));
    return tag.append("-live\"");
  }
  return std::string(file_etag).append("-live");
}

}  // namespace leafpress
