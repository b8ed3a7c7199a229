// Live mode in headless Chromium: the program started with --live on a
// scratch folder that the test edits as an editor would.
//
//   LEAFPRESS_EXE       the program
//   LEAFPRESS_CHROMIUM  the browser (default: /usr/bin/chromium)

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, startServer, stopServer, TEST_TIMEOUT_MS, waitUntil } from "./harness.mjs";

let scratch;
let folder;
let server;
let context;
let page;

// The page counts its loads in the tab's session storage and notes when it
// was first painted.
const PAGE = (text) => `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>Live</title>
<link rel="stylesheet" href="css/style.css">
<script>
  sessionStorage.loads = String(Number(sessionStorage.loads ?? 0) + 1);
  requestAnimationFrame(() => { window.paintedAt = performance.timeOrigin + performance.now(); });
</script>
</head><body>
<p id="text">${text}</p>
<input id="field">
</body></html>
`;

const write = (name, bytes) => fs.writeFileSync(path.join(folder, name), bytes);
const loads = () => page.evaluate(() => Number(sessionStorage.loads));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Event streams asked for so far, from the program's console lines.
const streamsAsked = () => server.output().split("/.leafpress/events?").length - 1;

// Opens a page and waits until it is loaded and listening.
async function openLive(url) {
  const asked = streamsAsked();
  await page.goto(url);
  await page.waitForLoadState("load");
  assert.ok(await waitUntil(() => streamsAsked() > asked), "the page listens");
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "leafpress-live-"));
  folder = path.join(scratch, "site");
  fs.mkdirSync(path.join(folder, "css"), { recursive: true });
  fs.mkdirSync(path.join(folder, "list"));
  write("page.htm", PAGE("first"));
  write("css/style.css", "p { color: rgb(200, 0, 0); }\n");
  write("list/one.htm", "<p>one</p>\n");
  assert.ok(process.env.LEAFPRESS_EXE, "LEAFPRESS_EXE names the program to test");
  server = await startServer(process.env.LEAFPRESS_EXE, folder, scratch, ["--live"]);
  ({ context, page } = await launchBrowser(scratch, { cacheDisabled: false }));
});

after(async () => {
  await context?.close();
  await stopServer(server?.child);
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test("an edit of the page shows within a second", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}page.htm`);
  const start = Date.now();
  write("page.htm", PAGE("second"));
  assert.ok(await waitUntil(async () => (await page.textContent("#text").catch(() => "")) === "second", 1000),
    "the new text within 1 s");
  console.log(`edit to new text: ${Date.now() - start} ms`);
});

test("a style sheet's edit applies without a reload", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}page.htm`);
  await page.evaluate(() => { window.before = "kept"; });
  await page.fill("#field", "typed");
  const loaded = await loads();
  const color = () => page.$eval("#text", (p) => getComputedStyle(p).color);
  assert.equal(await color(), "rgb(200, 0, 0)");
  write("css/style.css", "p { color: rgb(0, 0, 200); }\n");
  assert.ok(await waitUntil(async () => (await color()) === "rgb(0, 0, 200)", 2000), "the new colour");
  assert.equal(await page.evaluate(() => window.before), "kept");
  assert.equal(await page.inputValue("#field"), "typed");
  assert.equal(await loads(), loaded, "no reload");
});

test("a save by temporary file and rename reloads once", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}page.htm`);
  const loaded = await loads();
  write(".page.htm.tmp", PAGE("renamed"));
  fs.renameSync(path.join(folder, ".page.htm.tmp"), path.join(folder, "page.htm"));
  assert.ok(await waitUntil(async () => (await page.textContent("#text").catch(() => "")) === "renamed", 2000));
  await sleep(1000);
  assert.equal(await loads(), loaded + 1, "exactly one reload");
});

test("fifty saves in 100 ms reload once or twice", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}page.htm`);
  const loaded = await loads();
  // Fifty saves spread evenly over 100 ms.
  const start = performance.now();
  for (let i = 0; i < 50; ++i) {
    while (performance.now() < start + i * 2) { /* the next save's turn */ }
    write("page.htm", PAGE(`save ${i}`));
  }
  console.log(`50 saves took ${(performance.now() - start).toFixed(1)} ms`);
  assert.ok(await waitUntil(async () => (await page.textContent("#text").catch(() => "")) === "save 49", 3000));
  await sleep(1000);
  const reloads = (await loads()) - loaded;
  console.log(`50 saves: ${reloads} reload(s)`);
  assert.ok(reloads >= 1 && reloads <= 2, `${reloads} reloads`);
});

test("a file created in an open index's folder shows", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}list/`);
  const links = () => page.$$eval("a", (all) => all.map((a) => a.getAttribute("href"))).catch(() => []);
  assert.ok((await links()).includes("one.htm"));
  write("list/two.htm", "<p>two</p>\n");
  assert.ok(await waitUntil(async () => (await links()).includes("two.htm"), 2000), "two.htm listed");
  fs.rmSync(path.join(folder, "list/one.htm"));
  assert.ok(await waitUntil(async () => !(await links()).includes("one.htm"), 2000), "one.htm gone");
});

test("the bytes of a page without --live are the file's; with it, the script is added", { timeout: TEST_TIMEOUT_MS }, async () => {
  const plainScratch = path.join(scratch, "plain");
  fs.mkdirSync(plainScratch);
  const plain = await startServer(process.env.LEAFPRESS_EXE, folder, plainScratch);
  try {
    const file = fs.readFileSync(path.join(folder, "page.htm"));
    const without = Buffer.from(await (await fetch(`${plain.base}page.htm`)).arrayBuffer());
    const withLive = Buffer.from(await (await fetch(`${server.base}page.htm`)).arrayBuffer());
    assert.ok(without.equals(file), "without --live: the file's bytes");
    const tag = '<script src="/.leafpress/live.js"></script>';
    const at = file.lastIndexOf("</body>");
    assert.ok(withLive.equals(Buffer.concat([file.subarray(0, at), Buffer.from(tag), file.subarray(at)])));
  } finally {
    await stopServer(plain.child);
  }
});

test("when the server stops, the page stays as it is", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}page.htm`);
  const loaded = await loads();
  const errors = [];
  page.on("console", (message) => errors.push(message.text()));
  await stopServer(server.child);
  await sleep(4000);
  assert.equal(await loads(), loaded, "no reload");
  const text = await page.textContent("#text");
  await sleep(1000);
  assert.equal(await page.textContent("#text"), text);
  console.log(`console lines after the stop: ${errors.length}`);
  assert.ok(errors.length <= 1, JSON.stringify(errors));
});
