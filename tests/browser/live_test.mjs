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

// A page taller than the window whose height grows after load, as fonts
// and typesetting make it.
const TALL = (text) => `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>Tall</title></head><body>
<div id="late" style="height: 100px"></div>
<p id="text">${text}</p>
${Array.from({ length: 200 }, (_, i) => `<p id="p${i}">paragraph ${i}</p>`).join("\n")}
<script>setTimeout(() => { document.getElementById("late").style.height = "300px"; }, 200);</script>
</body></html>
`;
// A saved page: its links resolve against a remote site.
const BASED = (text) => `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><base href="https://example.invalid/site/"><title>Based</title></head>
<body><p id="text">${text}</p></body></html>
`;
// A page whose policy allows scripts of this server but no connection.
const STRICT = (text) => `<!DOCTYPE html>
<html><head><meta charset="UTF-8">
<meta http-equiv="Content-Security-Policy" content="script-src 'self'; connect-src 'none'; worker-src 'none'">
<title>Strict</title></head><body><p id="text">${text}</p></body></html>
`;
const IMPORTS = `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>Imports</title>
<link rel="stylesheet" href="css/main.css">
<style>@import "css/inline.css";</style>
<script>sessionStorage.loads = String(Number(sessionStorage.loads ?? 0) + 1);</script>
</head><body><p id="text">imports</p><p id="other">other</p></body></html>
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
  write("tall.htm", TALL("first"));
  write("based.htm", BASED("first"));
  write("strict.htm", STRICT("first"));
  write("imports.htm", IMPORTS);
  write("css/main.css", '@import "imported.css";\n');
  write("css/imported.css", "#text { color: rgb(200, 0, 0); }\n");
  write("css/inline.css", "#other { color: rgb(200, 0, 0); }\n");
  assert.ok(process.env.LEAFPRESS_EXE, "LEAFPRESS_EXE names the program to test");
  server = await startServer(process.env.LEAFPRESS_EXE, folder, scratch, ["--live"]);
  ({ context, page } = await launchBrowser(scratch, { cacheDisabled: false }));
});

after(async () => {
  await context?.close();
  await stopServer(server?.child);
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const textOf = (tab) => tab.textContent("#text").catch(() => "");

test("an edit of the page shows", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}page.htm`);
  const start = Date.now();
  write("page.htm", PAGE("second"));
  assert.ok(await waitUntil(async () => (await textOf(page)) === "second"), "the new text");
  console.log(`edit to new text: ${Date.now() - start} ms`);
});

// A browser keeps six connections per server: ten tabs that each held a
// stream would leave the seventh and everything the open pages fetch waiting.
test("ten tabs load, all reload on an edit, and their fetches are answered", { timeout: TEST_TIMEOUT_MS }, async () => {
  const tabs = [];
  try {
    for (let i = 0; i < 10; ++i) {
      const tab = await context.newPage();
      tabs.push(tab);
      await tab.goto(`${server.base}page.htm`, { timeout: 10_000 });
    }
    for (const tab of tabs) assert.equal(await tab.evaluate(() => document.readyState), "complete");
    const answered = await tabs[9].evaluate(async () => {
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), 10_000);
      const reply = await fetch("css/style.css", { cache: "no-store", signal: controller.signal });
      clearTimeout(timer);
      return reply.status;
    });
    assert.equal(answered, 200, "a fetch from an open page");
    // All ten listen: wait until an edit reaches every one.
    let round = 0;
    let all = false;
    while (!all && round < 5) {
      write("page.htm", PAGE(`ten ${++round}`));
      all = await waitUntil(async () => (await Promise.all(tabs.map(textOf))).every((text) => text === `ten ${round}`), 3000);
    }
    assert.ok(all, `all ten reloaded: ${await Promise.all(tabs.map(textOf))}`);
    assert.equal(round, 1, "the first edit reached all ten");
  } finally {
    for (const tab of tabs) await tab.close();
  }
});

test("a reload keeps the scroll position", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}tall.htm`);
  // The page's own late layout first: the browser keeps what is in view
  // where it is when content above it grows, which moves the position.
  assert.ok(await waitUntil(() => page.evaluate(() => document.getElementById("late").offsetHeight === 300)));
  await page.evaluate(() => document.getElementById("p150").scrollIntoView());
  const before = await page.evaluate(() => scrollY);
  assert.ok(before > 1000);
  write("tall.htm", TALL("second"));
  assert.ok(await waitUntil(async () => (await textOf(page)) === "second"), "reloaded");
  // Once the late layout has happened, the position is where it was.
  assert.ok(await waitUntil(() => page.evaluate(() => document.getElementById("late").offsetHeight === 300)));
  assert.ok(await waitUntil(async () => (await page.evaluate(() => scrollY)) === before),
            `the same position: ${before}, now ${await page.evaluate(() => scrollY)}`);
});

test("a page with a base of its own reloads", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}based.htm`);
  write("based.htm", BASED("second"));
  assert.ok(await waitUntil(async () => (await textOf(page)) === "second"), "reloaded");
});

test("a page whose policy forbids the stream says so once", { timeout: TEST_TIMEOUT_MS }, async () => {
  const lines = [];
  const listen = (message) => lines.push(message.text());
  page.on("console", listen);
  try {
    await page.goto(`${server.base}strict.htm`);
    const said = () => lines.filter((line) => line.includes("Leafpress live") && line.includes("Content-Security-Policy"));
    assert.ok(await waitUntil(() => said().length > 0), JSON.stringify(lines));
    await sleep(500);
    assert.equal(said().length, 1, JSON.stringify(lines));
    assert.equal(await textOf(page), "first", "the page is left as it is");
  } finally {
    page.off("console", listen);
  }
});

test("an imported sheet's edit applies without a reload", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}imports.htm`);
  const loaded = await loads();
  const colour = (id) => page.$eval(id, (p) => getComputedStyle(p).color);
  assert.equal(await colour("#text"), "rgb(200, 0, 0)");
  assert.equal(await colour("#other"), "rgb(200, 0, 0)");
  write("css/imported.css", "#text { color: rgb(0, 0, 200); }\n");
  assert.ok(await waitUntil(async () => (await colour("#text")) === "rgb(0, 0, 200)"), "through a linked sheet");
  write("css/inline.css", "#other { color: rgb(0, 0, 200); }\n");
  assert.ok(await waitUntil(async () => (await colour("#other")) === "rgb(0, 0, 200)"), "through a <style> block");
  assert.equal(await loads(), loaded, "no reload");
});

test("a style sheet's edit applies without a reload", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}page.htm`);
  await page.evaluate(() => { window.before = "kept"; });
  await page.fill("#field", "typed");
  const loaded = await loads();
  const color = () => page.$eval("#text", (p) => getComputedStyle(p).color);
  assert.equal(await color(), "rgb(200, 0, 0)");
  write("css/style.css", "p { color: rgb(0, 0, 200); }\n");
  assert.ok(await waitUntil(async () => (await color()) === "rgb(0, 0, 200)"), "the new colour");
  assert.equal(await page.evaluate(() => window.before), "kept");
  assert.equal(await page.inputValue("#field"), "typed");
  assert.equal(await loads(), loaded, "no reload");
});

test("a save by temporary file and rename reloads once", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}page.htm`);
  const loaded = await loads();
  write(".page.htm.tmp", PAGE("renamed"));
  fs.renameSync(path.join(folder, ".page.htm.tmp"), path.join(folder, "page.htm"));
  assert.ok(await waitUntil(async () => (await textOf(page)) === "renamed"));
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
  assert.ok(await waitUntil(async () => (await textOf(page)) === "save 49"));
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
  assert.ok(await waitUntil(async () => (await links()).includes("two.htm")), "two.htm listed");
  fs.rmSync(path.join(folder, "list/one.htm"));
  assert.ok(await waitUntil(async () => !(await links()).includes("one.htm")), "one.htm gone");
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
    const tag = `<script src="${server.base}.leafpress/live.js"></script>`;
    const at = file.lastIndexOf("</body>");
    assert.ok(withLive.equals(Buffer.concat([file.subarray(0, at), Buffer.from(tag), file.subarray(at)])));
  } finally {
    await stopServer(plain.child);
  }
});

// After a break (the machine slept, the program started again), an open
// page catches up: it reloads if a file it loaded changed meanwhile, and
// stays as it is if nothing did.
test("after a restart a page reloads only when something changed meanwhile", { timeout: TEST_TIMEOUT_MS }, async () => {
  await openLive(`${server.base}page.htm`);
  const port = new URL(server.base).port;
  const restart = async (meanwhile) => {
    await stopServer(server.child);
    meanwhile();
    server = await startServer(process.env.LEAFPRESS_EXE, folder, scratch, ["--live", "-p", port]);
    // A tab shown again tries at once.
    await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
    assert.ok(await waitUntil(() => streamsAsked() > 0), "listening again");
  };
  const loaded = await loads();
  await restart(() => {});
  await sleep(500);
  assert.equal(await loads(), loaded, "no reload on a mere reconnect");
  await restart(() => write("page.htm", PAGE("meanwhile")));
  assert.ok(await waitUntil(async () => (await textOf(page)) === "meanwhile"), "caught up");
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
