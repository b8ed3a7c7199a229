// --search in headless Chromium, against the real program: the form of an
// index page submits, and a result's link opens the page scrolled to the
// hit (its text fragment). The stored copy of the index page has no form.
//
//   LEAFPRESS_EXE       the program
//   LEAFPRESS_CHROMIUM  the browser (default: /usr/bin/chromium)

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { filesBelow, launchBrowser, startServer, stopServer, waitUntil, TEST_TIMEOUT_MS } from "./harness.mjs";

let scratch;
let server;
let context;
let page;

// A long page whose one rare word stands far below the first screen.
const filler = Array.from({ length: 200 }, (_, i) => `<p>Paragraph ${i} of ordinary words.</p>`).join("\n");
const PAGES = {
  "guide/long.html": `<!DOCTYPE html><html><head><meta charset="UTF-8"><title>The long guide</title></head>
<body><h1>The long guide</h1>${filler}<p id="hit">Here the pangolin sleeps.</p>${filler}</body></html>`,
  "other.html": `<!DOCTYPE html><html><head><title>Other</title></head><body><p>Nothing rare.</p></body></html>`,
};

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "leafpress-search-"));
  assert.ok(process.env.LEAFPRESS_EXE, "LEAFPRESS_EXE names the program to test");
  const folder = path.join(scratch, "site");
  for (const [name, bytes] of Object.entries(PAGES)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), bytes);
  }
  server = await startServer(process.env.LEAFPRESS_EXE, folder, scratch, ["--search"]);
  ({ context, page } = await launchBrowser(scratch));
});

after(async () => {
  await context?.close();
  await stopServer(server?.child);
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test("the index page's form finds the page and its link scrolls to the hit", { timeout: TEST_TIMEOUT_MS }, async () => {
  const base = server.base;
  // The index is made in the background: wait until it has both pages.
  assert.ok(await waitUntil(async () => {
    const answer = await (await fetch(`${base}.leafpress/search.json?q=pangolin`)).json();
    return answer.results.length === 1;
  }), "the page is indexed");

  await page.goto(base);
  await page.fill('form[action="/.leafpress/search"] input[name="q"]', "pangolin");
  await Promise.all([page.waitForURL(/\/\.leafpress\/search\?q=pangolin$/), page.press('input[name="q"]', "Enter")]);
  const link = page.locator('a[href^="/guide/long.html#:~:text="]');
  assert.equal(await link.count(), 1, await page.content());
  assert.match(await page.textContent("body"), /The long guide/);
  assert.equal(await page.textContent("mark"), "pangolin");

  await Promise.all([page.waitForURL(`${base}guide/long.html#:~:text=pangolin`), link.click()]);
  assert.ok(await waitUntil(() => page.evaluate(() => window.scrollY > 1000)),
    "the page is scrolled down to the hit");
  assert.ok(await page.evaluate(() => {
    const box = document.getElementById("hit").getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight;
  }), "the hit is on screen");

  const stored = filesBelow(server.tmp, ".htm");
  assert.ok(stored.length > 0, "the index page was stored");
  for (const file of stored) assert.doesNotMatch(fs.readFileSync(file, "utf8"), /<form/, file);
});
