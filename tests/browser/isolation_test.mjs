// Another site open in the same browser: its page may link to the served
// pages, but it cannot run their scripts, frame them, open WebSockets to
// them, or have index pages built and stored by loading images of made-up
// paths; a window it keeps navigating to made-up paths stores a bounded
// number of pages.
//
//   LEAFPRESS_EXE       the program, started on a scratch folder
//   LEAFPRESS_CHROMIUM  the browser (default: /usr/bin/chromium)
//
// The other site is served here, by Node, on http://localhost:OTHER/: a
// different site from http://127.0.0.1:PORT/ (sites are told apart by host
// name, and these are not the same name). The neighbour is a second
// instance of the program on another port of 127.0.0.1, serving a folder
// with a hostile page (an unpacked download): the browser counts it as the
// same site, since a site ignores the port.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {
  filesBelow, launchBrowser, startServer, stopServer, TEST_TIMEOUT_MS,
} from "./harness.mjs";

let scratch;
let server;
let other;
let otherBase;
let neighbour;
let context;
let page;

const IMAGES = 1000;
const SOCKETS = 50;
const NAVIGATIONS = 30;
const BOUND = 10;  // StoreBudget::kPages

function otherPage(base) {
  return `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>Another site</title>
<script src="${base}secret.js"></script>
</head><body>
<h1>Another site</h1>
<img id="made-up" src="${base}made/up/path.png">
<iframe id="framed" src="${base}page.htm"></iframe>
<a id="home" href="${base}">The local files</a>
<script>
  window.fetched = fetch("${base}page.htm", { mode: "no-cors" }).then(
    (r) => "answered " + r.type, (e) => "refused " + e.name);
</script>
</body></html>`;
}

function imagesPage(base) {
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body><script>
  window.loaded = new Promise((resolve) => {
    let left = ${IMAGES};
    for (let i = 0; i < ${IMAGES}; ++i) {
      const img = new Image();
      img.onload = img.onerror = () => { if (--left === 0) resolve(true); };
      img.src = "${base}made/up/" + i + ".png";
    }
  });
</script></body></html>`;
}

// WebSockets to made-up paths: each ends in `close`; resolves to how many
// opened.
function socketsScript(base, count) {
  const ws = base.replace(/^http:/, "ws:");
  return `window.sockets = new Promise((resolve) => {
    let left = ${count}, opened = 0;
    for (let i = 0; i < ${count}; ++i) {
      const socket = new WebSocket("${ws}made/ws/" + i);
      socket.onopen = () => { ++opened; socket.close(); };
      socket.onclose = () => { if (--left === 0) resolve(opened); };
    }
  });`;
}

function socketsPage(base) {
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body><script>
  ${socketsScript(base, SOCKETS)}
</script></body></html>`;
}

// A button that opens a window (a user's click), and a loop that then
// navigates that window to made-up paths, each after the last has loaded.
function loopPage(base) {
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<button id="open" onclick="window.opened = window.open('${base}made/loop/0')">open</button>
</body></html>`;
}

// The neighbour's page: a frame of a served page, images of made-up paths,
// a WebSocket, and a link.
function neighbourPage(base) {
  return `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>Neighbour</title></head><body>
<iframe id="framed" src="${base}page.htm"></iframe>
<a id="home" href="${base}">The local files</a>
<script>
  ${socketsScript(base, 5)}
  window.loaded = new Promise((resolve) => {
    let left = 100;
    for (let i = 0; i < 100; ++i) {
      const img = new Image();
      img.onload = img.onerror = () => { if (--left === 0) resolve(true); };
      img.src = "${base}made/neighbour/" + i + ".png";
    }
  });
</script>
</body></html>`;
}

// The other site: its pages, on a port of its own.
function startOtherSite(base) {
  const pages = {
    "/": otherPage(base), "/images": imagesPage(base), "/sockets": socketsPage(base), "/loop": loopPage(base),
  };
  const site = http.createServer((request, response) => {
    const body = pages[request.url];
    response.writeHead(body ? 200 : 404, { "Content-Type": "text/html" });
    response.end(body ?? "");
  });
  return new Promise((resolve) => site.listen(0, "127.0.0.1", () => resolve(site)));
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "leafpress-isolation-"));
  const folder = path.join(scratch, "site");
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, "secret.js"), "window.localScriptRan = true;\n");
  fs.writeFileSync(path.join(folder, "page.htm"), "<!DOCTYPE html><title>Local</title><h1>Local page</h1>\n");
  assert.ok(process.env.LEAFPRESS_EXE, "LEAFPRESS_EXE names the program to test");
  server = await startServer(process.env.LEAFPRESS_EXE, folder, scratch);
  other = await startOtherSite(server.base);
  otherBase = `http://localhost:${other.address().port}/`;
  const neighbourScratch = path.join(scratch, "neighbour");
  const neighbourFolder = path.join(neighbourScratch, "download");
  fs.mkdirSync(neighbourFolder, { recursive: true });
  fs.writeFileSync(path.join(neighbourFolder, "attack.htm"), neighbourPage(server.base));
  neighbour = await startServer(process.env.LEAFPRESS_EXE, neighbourFolder, neighbourScratch);
  ({ context, page } = await launchBrowser(scratch));
});

after(async () => {
  await context?.close();
  other?.close();
  await stopServer(neighbour?.child);
  await stopServer(server?.child);
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// The statuses the server gave to requests for its URLs while `run` runs,
// as [url, status]. Read from the browser's network log: for answers the
// browser then blocks (no-cors loads refused for their
// Cross-Origin-Resource-Policy) the page sees no response event.
async function answersDuring(run) {
  const devtools = await context.newCDPSession(page);
  await devtools.send("Network.enable");
  const urls = new Map();
  const answers = [];
  devtools.on("Network.requestWillBeSent", ({ requestId, request }) => urls.set(requestId, request.url));
  devtools.on("Network.responseReceivedExtraInfo", ({ requestId, statusCode }) => {
    answers.push([requestId, statusCode]);
  });
  try {
    await run();
    await new Promise((resolve) => setTimeout(resolve, 200));
  } finally {
    await devtools.detach();
  }
  return answers
    .map(([id, status]) => [urls.get(id) ?? "", status])
    .filter(([url]) => url.startsWith(server.base));
}

test("another site's page cannot use local files, but its link opens them", { timeout: TEST_TIMEOUT_MS }, async () => {
  const stored = filesBelow(server.tmp, ".htm").length;
  let fetched;
  const answers = await answersDuring(async () => {
    await page.goto(otherBase);
    await page.waitForLoadState("load");
    fetched = await page.evaluate(() => window.fetched);
  });
  const byPath = Object.fromEntries(answers.map(([url, status]) => [url.slice(server.base.length), status]));
  console.log("answers to the other site's page:", JSON.stringify(answers), "no-cors fetch:", fetched);
  assert.notEqual(fetched, "answered basic");

  assert.equal(await page.evaluate(() => window.localScriptRan), undefined, "the local script did not run");
  for (const [url, status] of answers) assert.equal(status, 403, url);
  assert.equal(byPath["secret.js"], 403);
  assert.equal(byPath["page.htm"], 403);
  assert.equal(byPath["made/up/path.png"], 403);
  assert.equal(await page.$eval("#made-up", (img) => img.naturalWidth), 0);
  const frame = page.frames().find((f) => f.url() === `${server.base}page.htm`);
  assert.ok(frame, "the frame was asked for");
  assert.notEqual(await frame.evaluate(() => document.querySelector("h1")?.textContent ?? null), "Local page");
  // The server saw each refused request; the page's own fetch and frame
  // count too (the browser hides some answers from the page's events).
  const output = server.output();
  for (const target of ["/secret.js", "/made/up/path.png", "/page.htm"]) {
    assert.ok(output.includes(`${target}\n`), `the console shows ${target}`);
  }
  assert.equal(filesBelow(server.tmp, ".htm").length, stored, "no index page stored");

  // A link from the other site still opens the local page.
  await Promise.all([page.waitForURL(server.base), page.click("#home")]);
  assert.ok((await page.$$eval("a", (links) => links.map((a) => a.getAttribute("href")))).includes("page.htm"));
  // (The page's icon, asked for by the browser itself, may add one more.)
  assert.ok(filesBelow(server.tmp, ".htm").length > stored, "the opened index page was stored");
});

test(`${IMAGES} images of another site store no index page`, { timeout: TEST_TIMEOUT_MS }, async () => {
  const stored = filesBelow(server.tmp, ".htm").length;
  const answers = await answersDuring(async () => {
    // The load event waits for every image: wait for the page's own count
    // instead, which the step timeout does not bound.
    await page.goto(`${otherBase}images`, { waitUntil: "domcontentloaded" });
    assert.equal(await page.evaluate(() => window.loaded), true);
  });
  const refused = answers.filter(([, status]) => status === 403).length;
  console.log(`${IMAGES} cross-site images: ${refused} answered 403; stored pages ${stored} before, ` +
    `${filesBelow(server.tmp, ".htm").length} after`);
  assert.equal(refused, IMAGES);
  assert.equal(filesBelow(server.tmp, ".htm").length, stored);
});

// The index pages stored so far, once the store has had a moment.
async function storedPages() {
  await new Promise((resolve) => setTimeout(resolve, 100));
  return filesBelow(server.tmp, ".htm").length;
}

test(`${SOCKETS} WebSockets of another site store nothing`, { timeout: TEST_TIMEOUT_MS }, async () => {
  const stored = await storedPages();
  await page.goto(`${otherBase}sockets`);
  const opened = await page.evaluate(() => window.sockets);
  console.log(`${SOCKETS} WebSockets from ${otherBase}: ${opened} opened; stored pages ${stored} before, ` +
    `${await storedPages()} after`);
  assert.equal(opened, 0);
  assert.ok(server.output().includes("/made/ws/0\n"), "the server saw the handshakes");
  assert.equal(await storedPages(), stored);
});

test("another local server's page cannot frame a served page nor make it store pages, but its link opens them",
  { timeout: TEST_TIMEOUT_MS }, async () => {
    const stored = await storedPages();
    let opened;
    const answers = await answersDuring(async () => {
      await page.goto(`${neighbour.base}attack.htm`, { waitUntil: "domcontentloaded" });
      assert.equal(await page.evaluate(() => window.loaded), true);
      opened = await page.evaluate(() => window.sockets);
    });
    const refused = answers.filter(([, status]) => status === 403).length;
    console.log(`the neighbour's page (${neighbour.base}): ${answers.length} answers seen, ${refused} of them 403; ` +
      `WebSockets opened: ${opened}; stored pages ${stored} before, ${await storedPages()} after`);
    for (const [url, status] of answers) assert.equal(status, 403, url);
    assert.ok(answers.some(([url]) => url === `${server.base}page.htm`), "the frame was answered 403");
    assert.ok(refused >= 100, "the images were answered 403");
    assert.equal(opened, 0);
    const frame = page.frames().find((f) => f.url() === `${server.base}page.htm`);
    assert.ok(frame, "the frame was asked for");
    assert.notEqual(await frame.evaluate(() => document.querySelector("h1")?.textContent ?? null), "Local page");
    assert.ok(server.output().includes("/made/neighbour/99.png\n"), "the server saw the images");
    assert.equal(await storedPages(), stored, "no index page stored");

    // Its link still opens the local page.
    await Promise.all([page.waitForURL(server.base), page.click("#home")]);
    assert.ok((await page.$$eval("a", (links) => links.map((a) => a.getAttribute("href")))).includes("page.htm"));
    assert.ok(await storedPages() > stored, "the opened index page was stored");
  });

test(`a window another site navigates ${NAVIGATIONS} times stores at most ${BOUND} pages`,
  { timeout: TEST_TIMEOUT_MS }, async () => {
    await page.goto(`${otherBase}loop`);
    const stored = await storedPages();
    const [popup] = await Promise.all([context.waitForEvent("page"), page.click("#open")]);
    await popup.waitForLoadState("load");
    const shown = [];
    popup.on("response", (response) => {
      if (response.request().resourceType() === "document") shown.push(response.status());
    });
    for (let i = 1; i < NAVIGATIONS; ++i) {
      const url = `${server.base}made/loop/${i}`;
      await Promise.all([
        popup.waitForURL(url, { waitUntil: "load" }),
        page.evaluate((to) => { window.opened.location = to; }, url),
      ]);
    }
    // The browser asks for each page's icon after the page: give it time.
    await new Promise((resolve) => setTimeout(resolve, 500));
    const added = (await storedPages()) - stored;
    console.log(`${NAVIGATIONS} navigations from ${otherBase}: ${added} pages stored; the console says: ` +
      JSON.stringify(server.output().split("\n").filter((line) => line.startsWith("More than"))));
    assert.deepEqual(shown, Array(NAVIGATIONS - 1).fill(200), "each page was shown");
    assert.ok(added <= BOUND, `${added} pages stored`);
    assert.equal(server.output().split("\n").filter((line) => line.startsWith("More than")).length, 1);
    await popup.close();
  });
