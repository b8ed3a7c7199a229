/*
 * Builds what live mode adds to an HTML page: the script's text, the tag that loads it, the place
 * in the page where that tag goes, and the entity tag of a page that holds it. Finding the place
 * comes down to one search, LastBodyEnd, for the last "</body" in any ASCII case with a fitting
 * byte after it. Live_InsertionPoint runs that search over a whole text in memory, and
 * Live_FileInsertionPoint runs it over blocks read backwards from the end of a file, so a large
 * page is read only as far back as it must be. Live_Insert joins the text and the tag at that
 * place in a new string. The same script runs in the page and, loaded again with "?worker", in the
 * shared worker that holds the event stream.
 */
#include "server/live/live_page.hpp"

#include <algorithm>
#include <string>

#include "text/ascii.hpp"

namespace leafpress {

namespace {

// One script, two roles: in a page it asks the shared worker (or, where
// there is none, its own event stream) to be told of changes; in the shared
// worker it holds the browser's one event stream for all pages and passes
// each event to the tabs of its page. A style sheet's change swaps the
// sheet once the new one has loaded (no flash), whether it is linked or
// imported; any other change reloads, keeping the scroll position. When the
// server is gone the page stays as it is; the stream is tried again later,
// and a page reloads then only if something it loaded changed meanwhile.
constexpr std::string_view kScript = R"js((() => {
  "use strict";
  const EVENTS = "/.leafpress/events";
  const decode = (path) => { try { return decodeURIComponent(path); } catch { return path; } };
  const retryAfter = (ms) => Math.min(ms * 2, 30000);

  // ---- the shared worker: one stream for every tab of this browser ----
  if (typeof SharedWorkerGlobalScope === "function" && self instanceof SharedWorkerGlobalScope) {
    const tabs = new Map();  // id => { port, path, since }
    let source = null, members = new Set(), retry = 1000, timer = 0;
    const connect = () => {
      clearTimeout(timer);
      if (source) source.close();
      source = null;
      if (tabs.size === 0) return;
      // A page's since: the oldest of its tabs'; none when one is new.
      const pages = new Map();
      for (const tab of tabs.values()) {
        const known = pages.get(tab.path);
        pages.set(tab.path, known === undefined ? tab.since : (known && tab.since ? Math.min(known, tab.since) : null));
      }
      const query = [...pages].map(([path, since]) => `page=${encodeURIComponent(path)}&since=${since ?? ""}`);
      const stream = new EventSource(`${EVENTS}?${query.join("&")}`);
      const listening = new Set(tabs.keys());
      source = stream;
      members = listening;
      const tell = (path, message) => {
        for (const id of listening) {
          const tab = tabs.get(id);
          if (tab && decode(tab.path) === decode(path)) tab.port.postMessage(message);
        }
      };
      stream.addEventListener("hello", (event) => {
        retry = 1000;
        for (const id of listening) { const tab = tabs.get(id); if (tab) tab.since = Number(event.data); }
      });
      stream.addEventListener("reload", (event) => tell(event.data, { type: "reload" }));
      stream.addEventListener("css", (event) => {
        const [page, ...sheets] = event.data.split(" ");
        tell(page, { type: "css", sheets });
      });
      stream.addEventListener("error", () => {
        if (source !== stream) return;
        stream.close();
        source = null;
        timer = setTimeout(connect, retry);
        retry = retryAfter(retry);
      });
    };
    // Tabs come and go in bursts (a reload is one of each): one new stream after.
    let rebuild = 0;
    const again = () => { clearTimeout(rebuild); rebuild = setTimeout(connect, 20); };
    const leave = (id) => { if (tabs.delete(id) && members.has(id)) again(); };
    self.addEventListener("connect", (event) => {
      const port = event.ports[0];
      port.addEventListener("message", ({ data }) => {
        if (data.type === "open") {
          tabs.set(data.id, { port, path: data.path, since: null });
          // The tab holds this lock while it lives: granted here, it is gone.
          navigator.locks?.request(`leafpress-live-${data.id}`, () => leave(data.id));
          again();
        } else if (data.type === "close") {
          leave(data.id);
        } else if (data.type === "wake" && !source) {
          connect();
        }
      });
      port.start();
    });
    return;
  }

  // ---- a page ----
  const script = document.currentScript;
  const origin = new URL(script ? script.src : location.href).origin;
  const path = location.pathname;
  const id = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  const SCROLL = "leafpress-live-scroll";
  let leaving = false;

  // The position being restored, while late layout may still move it.
  let restoring = null;
  const reload = () => {
    if (leaving) return;
    leaving = true;
    // A reload before the last one's position came back keeps that position.
    const at = restoring ?? { x: scrollX, y: scrollY };
    try { sessionStorage.setItem(SCROLL, JSON.stringify({ href: location.href, x: at.x, y: at.y })); } catch {}
    location.reload();
  };

  // The scroll position comes back, and stays while late layout (fonts,
  // images, typesetting) moves it, until the reader scrolls.
  const restoreScroll = () => {
    let saved = null;
    try { saved = JSON.parse(sessionStorage.getItem(SCROLL)); sessionStorage.removeItem(SCROLL); } catch {}
    if (!saved || saved.href !== location.href) return;
    const apply = () => { if (scrollX !== saved.x || scrollY !== saved.y) scrollTo(saved.x, saved.y); };
    const observer = new ResizeObserver(apply);
    restoring = saved;
    const stop = () => { restoring = null; observer.disconnect(); };
    observer.observe(document.documentElement);
    for (const type of ["wheel", "touchstart", "keydown", "mousedown"]) {
      addEventListener(type, stop, { once: true, passive: true });
    }
    setTimeout(stop, 10000);
    addEventListener("load", apply);
    document.fonts?.ready.then(apply);
    apply();
  };

  const ours = (href, base) => {
    try {
      const url = new URL(href, base ?? location.href);
      return url.origin === origin ? decode(url.pathname) : null;
    } catch { return null; }
  };
  const fresh = (href, base) => {
    const url = new URL(href, base ?? location.href);
    url.searchParams.set("leafpress-live", String(Date.now()));
    return url.href;
  };

  // A linked sheet: the new <link> goes in beside the old, which leaves once
  // the new one has loaded.
  const swapLink = (link) => {
    const next = link.cloneNode();
    link.dataset.leafpressLeaving = "";
    next.href = fresh(link.href);
    next.addEventListener("load", () => link.remove(), { once: true });
    next.addEventListener("error", () => { next.remove(); delete link.dataset.leafpressLeaving; }, { once: true });
    link.after(next);
  };

  // An imported sheet (in a linked sheet or a <style> block): the new
  // @import goes in before the old, which leaves once the new one has loaded.
  const swapImport = (sheet, rule, href) => {
    const index = [...sheet.cssRules].indexOf(rule);
    const media = rule.media.mediaText;
    sheet.insertRule(`@import url("${fresh(href)}")${media ? ` ${media}` : ""};`, index);
    const added = sheet.cssRules[index];
    const until = Date.now() + 5000;
    const settle = () => {
      let loaded = false;
      try { loaded = added.styleSheet !== null && added.styleSheet.cssRules !== null; } catch {}
      if (!loaded && Date.now() < until) return requestAnimationFrame(settle);
      const old = [...sheet.cssRules].indexOf(rule);
      if (old >= 0) sheet.deleteRule(old);
    };
    requestAnimationFrame(settle);
  };

  const importsOf = (sheet, wanted) => {
    let rules;
    try { rules = sheet.cssRules; } catch { return false; }
    let found = false;
    for (const rule of [...rules]) {
      if (!(rule instanceof CSSImportRule)) continue;
      const href = rule.styleSheet?.href ?? new URL(rule.href, sheet.href ?? document.baseURI).href;
      if (ours(href) === wanted) {
        swapImport(sheet, rule, href);
        found = true;
      } else if (rule.styleSheet) {
        found = importsOf(rule.styleSheet, wanted) || found;
      }
    }
    return found;
  };

  const applySheet = (wanted) => {
    let found = false;
    for (const link of document.querySelectorAll('link[rel~="stylesheet"]:not([data-leafpress-leaving])')) {
      if (ours(link.href) !== wanted) continue;
      swapLink(link);
      found = true;
    }
    for (const sheet of [...document.styleSheets]) {
      if (!sheet.ownerNode?.dataset?.hasOwnProperty("leafpressLeaving")) found = importsOf(sheet, wanted) || found;
    }
    return found;
  };
  const applySheets = (sheets) => {
    try {
      if (!sheets.map((sheet) => applySheet(decode(sheet))).every(Boolean)) reload();
    } catch { reload(); }
  };

  let warned = false;
  const warn = (what) => {
    if (warned) return;
    warned = true;
    console.warn(`Leafpress live: this page's Content-Security-Policy forbids ${what}; ` +
                 "it will not reload when its files change.");
  };
  document.addEventListener("securitypolicyviolation", (event) => {
    if (String(event.blockedURI).startsWith(`${origin}/.leafpress/`)) warn(`the live-mode ${event.effectiveDirective}`);
  });

  const onMessage = (data) => {
    if (data.type === "reload") reload();
    else if (data.type === "css") applySheets(data.sheets);
  };

  // Where there is no shared worker: a visible tab listens for itself; a
  // hidden one closes its stream and catches up when shown.
  const listenAlone = () => {
    let source = null, since = null, retry = 3000, timer = 0;
    const connect = () => {
      clearTimeout(timer);
      if (source || leaving || document.hidden || warned) return;
      const stream = new EventSource(`${origin}${EVENTS}?page=${encodeURIComponent(path)}&since=${since ?? ""}`);
      source = stream;
      stream.addEventListener("hello", (event) => { since = Number(event.data); retry = 3000; });
      stream.addEventListener("reload", reload);
      stream.addEventListener("css", (event) => applySheets(event.data.split(" ").slice(1)));
      stream.addEventListener("error", () => {
        if (source !== stream) return;
        stream.close();
        source = null;
        timer = setTimeout(connect, retry);
        retry = retryAfter(retry);
      });
    };
    document.addEventListener("visibilitychange", () => {
      if (!document.hidden) return connect();
      source?.close();
      source = null;
    });
    connect();
  };

  const listenShared = () => {
    const worker = new SharedWorker(`${origin}/.leafpress/live.js?worker`, { name: "leafpress-live" });
    const port = worker.port;
    port.addEventListener("message", ({ data }) => onMessage(data));
    port.start();
    worker.addEventListener("error", () => { if (!leaving) listenAlone(); });
    const open = () => port.postMessage({ type: "open", id, path });
    if (navigator.locks) {
      navigator.locks.request(`leafpress-live-${id}`, () => { open(); return new Promise(() => {}); });
    } else {
      open();
    }
    addEventListener("pagehide", () => port.postMessage({ type: "close", id }));
    addEventListener("pageshow", (event) => { if (event.persisted) open(); });
    document.addEventListener("visibilitychange", () => { if (!document.hidden) port.postMessage({ type: "wake" }); });
  };

  restoreScroll();
  if (origin !== location.origin || typeof SharedWorker !== "function") return listenAlone();
  try { listenShared(); } catch { listenAlone(); }
})();
)js";

}  // namespace

namespace {

// The name that closes a page's body, compared without regard to ASCII case.
constexpr std::string_view kBodyEnd = "</body";

// The start of the last "</body" that begins before `before` in `text`,
// followed by ">", "/", a blank or, when the text ends the page, nothing;
// npos when there is none.
std::size_t LastBodyEnd(std::string_view text, std::size_t before, bool ends_page) {
  // With nothing before `before` there is nowhere to look; returning here also keeps `before - 1`
  // below from wrapping round to the largest size_t.
  if (before == 0) return std::string_view::npos;
  // From one "<" back to the one before it: most of a page is passed over
  // by the plain search for the character.
  for (std::size_t start = text.rfind('<', before - 1); start != std::string_view::npos;
       start = start == 0 ? std::string_view::npos : text.rfind('<', start - 1)) {
    // Comparing from `start` to the end of the text means a "</bo" cut off by the end of the text
    // never matches.
    if (!AsciiStartsNoCase(text.substr(start), kBodyEnd)) continue;
    // "</body>", "</body >", not "</bodyx>"
    const std::size_t at = start + kBodyEnd.size();
    // The byte after the name decides: ">", "/" or a blank counts, and "</bodyx>" fails on 'x'.
    // When the name ends the text, it counts only if the text ends the page; in a block read from
    // a file, the following byte has always been read unless the block reaches the file's end.
    if (at == text.size() ? ends_page : std::string_view(">/ \t\n\f\r").find(text[at]) != std::string_view::npos) {
      // The first fitting match found going backwards is the last one in the text.
      return start;
    }
  }
  // No "<" before `before` begins a fitting "</body".
  return std::string_view::npos;
}

// Reads `count` bytes from `offset`, all of them or fails.
bool ReadWhole(const platform::FileHandle& file, uint64_t offset, char* into, std::size_t count) {
  // `done` counts the bytes already in `into`; each read asks only for the rest, starting at
  // `offset + done`.
  std::size_t done = 0;
  while (done < count) {
    std::size_t got = 0;
    // Either a failing read (a non-zero result) or a read that returns no bytes fails the whole
    // read; the second case also keeps the loop from spinning for ever.
    if (platform::ReadFilePart(file, offset + done, into + done, count - done, got) != 0 || got == 0) {
      return false;
    }
    done += got;
  }
  return true;
}

}  // namespace

// The search covers all of `html` with ends_page true, so a page ending in a bare "</body" still
// counts; for example "<body>x</BODY >" gives 7.
std::size_t Live_InsertionPoint(std::string_view html) {
  const std::size_t at = LastBodyEnd(html, html.size(), true);
  // When no match is found, the tag goes after the last byte.
  return at == std::string_view::npos ? html.size() : at;
}

std::optional<uint64_t> Live_FileInsertionPoint(const platform::FileHandle& file, uint64_t size,
                                                std::size_t block) {
  // Each block is read with the few bytes after it, so that a "</body" that
  // begins in it is seen whole with the byte that follows.
  const uint64_t overlap = kBodyEnd.size() + 1;
  std::string text;
  // `end` moves from the file's size down to zero, one block per pass. An empty file is never read
  // and gets 0.
  for (uint64_t end = size; end > 0;) {
    // The block's first byte, or 0 for a first part of the file shorter than a block. For size
    // 20000 and block 8192, the blocks are [11808,20000), [3616,11808) and [0,3616).
    const uint64_t start = end > block ? end - block : 0;
    // The read runs `overlap` (seven) bytes past the block but never past the file. For the block
    // [3616,11808), it reads up to 11815, so a "</body" starting at 11806 is seen together with
    // the byte after it.
    const uint64_t read_end = std::min(size, end + overlap);
    // One string is reused for every block; its size is set to each read, at most a block plus the
    // overlap.
    text.resize(static_cast<std::size_t>(read_end - start));
    // Any failed read gives no place at all, and the caller then falls back to reading the whole
    // page.
    if (!ReadWhole(file, start, text.data(), text.size())) return std::nullopt;
    // Only matches that begin before `end` count, because those at or after it belong to the block
    // searched in the pass before. Only the block read to the file's end ends the page.
    const std::size_t found = LastBodyEnd(text, static_cast<std::size_t>(end - start), read_end == size);
    // The offset within the block, plus the block's start, gives the offset in the file.
    if (found != std::string_view::npos) return start + found;
    end = start;
  }
  // With no "</body" anywhere in the file, the tag goes at its end, as Live_InsertionPoint does
  // for text.
  return size;
}

std::string Live_ScriptTag(uint16_t port) {
  std::string tag = "<script src=\"http://127.0.0.1:";
  return tag.append(std::to_string(port)).append("/.leafpress/live.js\"></script>");
}

// The result is one new string with room reserved for both parts, so the three appends do not grow
// it again.
std::string Live_Insert(std::string_view html, uint16_t port) {
  const std::string tag = Live_ScriptTag(port);
  const std::size_t at = Live_InsertionPoint(html);
  std::string page;
  page.reserve(html.size() + tag.size());
  page.append(html.substr(0, at)).append(tag).append(html.substr(at));
  return page;
}

// A view of the constant script, valid for the whole run of the program.
std::string_view Live_Script() { return kScript; }

// A tag of two or more bytes that ends in '"' gets "-live" before its closing quote, so it stays
// quoted: "W/\"x\"" becomes "W/\"x-live\"". Anything else gets "-live" at its end: "abc" becomes
// "abc-live".
std::string Live_ETag(std::string_view file_etag) {
  if (file_etag.size() >= 2 && file_etag.back() == '"') {
    std::string tag(file_etag.substr(0, file_etag.size() - 1));
    return tag.append("-live\"");
  }
  return std::string(file_etag).append("-live");
}

}  // namespace leafpress
