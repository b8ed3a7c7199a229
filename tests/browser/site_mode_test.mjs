// A built site in headless Chromium: the program started with --site (and
// --live, as a site's author runs it), navigated by clicks; and served
// pages cross-origin isolated with --cross-origin-isolated, not without.
//
//   LEAFPRESS_EXE       the program
//   LEAFPRESS_CHROMIUM  the browser (default: /usr/bin/chromium)

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { filesBelow, launchBrowser, startServer, stopServer, TEST_TIMEOUT_MS } from "./harness.mjs";

let scratch;
let servers = {};
let context;
let page;

const PAGE = (title, body) => `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>${title}</title>
<link rel="stylesheet" href="/css/site.css">
</head><body>
<h1>${title}</h1>
${body}
</body></html>
`;

// A site as a generator builds it: folders with index.html, pages linked
// without their extension ("clean URLs"), its own 404 page.
const SITE = {
  "index.html": PAGE("Home", `
<a id="docs" href="docs/">Docs</a>
<a id="docs-no-slash" href="docs">Docs without the slash</a>
<a id="about" href="/about">About</a>
<a id="missing" href="/not/there">A broken link</a>`),
  "about.html": PAGE("About", `<a id="home" href="/">Home</a>`),
  "docs/index.html": PAGE("Docs", `
<a id="guide" href="guide">Guide</a>
<a id="up" href="../">Home</a>`),
  "docs/guide.html": PAGE("Guide", `<a id="docs" href="./">Docs</a>`),
  "css/site.css": "h1 { color: rgb(21, 101, 192); }\n",
  "404.html": PAGE("Lost", `<a id="home" href="/">Home</a>`),
};

// A page that starts a worker with shared memory, as WebAssembly threads
// do, and loads a script of its own folder (which must still load under
// Cross-Origin-Embedder-Policy).
const ISOLATED = {
  "index.html": `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>Threads</title>
<script src="app.js"></script>
</head><body><h1>Threads</h1></body></html>
`,
  "app.js": "window.appRan = true;\n",
};

function writeSite(folder, files) {
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), bytes);
  }
}

async function start(name, files, options) {
  const folder = path.join(scratch, name, "site");
  writeSite(folder, files);
  servers[name] = await startServer(process.env.LEAFPRESS_EXE, folder, path.join(scratch, name), options);
  return servers[name];
}

const heading = () => page.textContent("h1");

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "leafpress-site-mode-"));
  assert.ok(process.env.LEAFPRESS_EXE, "LEAFPRESS_EXE names the program to test");
  await start("site", SITE, ["-s", "--live"]);
  await start("isolated", ISOLATED, ["--cross-origin-isolated"]);
  await start("plain", ISOLATED, []);
  ({ context, page } = await launchBrowser(scratch));
});

after(async () => {
  await context?.close();
  for (const server of Object.values(servers)) await stopServer(server.child);
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test("a built site is navigated by its own links", { timeout: TEST_TIMEOUT_MS }, async () => {
  const base = servers.site.base;
  const first = await page.goto(base);
  assert.equal(first.status(), 200);
  assert.equal(await heading(), "Home");
  assert.equal(await page.$eval("h1", (h) => getComputedStyle(h).color), "rgb(21, 101, 192)");
  assert.ok(await page.$('script[src$="/.leafpress/live.js"]'), "the folder's index.html has the live script");

  await Promise.all([page.waitForURL(`${base}docs/`), page.click("#docs")]);
  assert.equal(await heading(), "Docs");
  await Promise.all([page.waitForURL(`${base}docs/guide`), page.click("#guide")]);
  assert.equal(await heading(), "Guide");
  await Promise.all([page.waitForURL(`${base}docs/`), page.click("#docs")]);
  assert.equal(await heading(), "Docs");
  await Promise.all([page.waitForURL(base), page.click("#up")]);
  assert.equal(await heading(), "Home");

  // "docs" without its slash is sent on to "docs/", whose links then work.
  await Promise.all([page.waitForURL(`${base}docs/`), page.click("#docs-no-slash")]);
  assert.equal(await heading(), "Docs");
  await page.goto(base);
  await Promise.all([page.waitForURL(`${base}about`), page.click("#about")]);
  assert.equal(await heading(), "About");
  await Promise.all([page.waitForURL(base), page.click("#home")]);
});

test("a broken link gets a real 404 with the site's own page", { timeout: TEST_TIMEOUT_MS }, async () => {
  const base = servers.site.base;
  const stored = filesBelow(servers.site.tmp, ".htm").length;
  await page.goto(base);
  const [response] = await Promise.all([
    page.waitForResponse((r) => r.url() === `${base}not/there`),
    page.click("#missing"),
  ]);
  assert.equal(response.status(), 404);
  assert.match(response.headers()["content-type"], /^text\/html/);
  await page.waitForURL(`${base}not/there`);
  assert.equal(await heading(), "Lost");
  assert.equal(await page.$eval("h1", (h) => getComputedStyle(h).color), "rgb(21, 101, 192)");
  assert.equal(filesBelow(servers.site.tmp, ".htm").length, stored, "no index page stored for a 404");
});

test("--cross-origin-isolated gives pages SharedArrayBuffer, without it they have none",
  { timeout: TEST_TIMEOUT_MS }, async () => {
    const seen = {};
    for (const name of ["isolated", "plain"]) {
      await page.goto(`${servers[name].base}index.html`);
      await page.waitForLoadState("load");
      seen[name] = await page.evaluate(() => ({
        isolated: globalThis.crossOriginIsolated,
        shared: typeof SharedArrayBuffer,
        appRan: window.appRan === true,
      }));
    }
    console.log("pages seen:", JSON.stringify(seen));
    assert.deepEqual(seen.isolated, { isolated: true, shared: "function", appRan: true });
    assert.deepEqual(seen.plain, { isolated: false, shared: "undefined", appRan: true });
  });
