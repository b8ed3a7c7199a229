// Another site open in the same browser: its page may link to the served
// pages, but it cannot run their scripts, frame them, or have index pages
// built and stored by loading images of made-up paths.
//
//   LEAFPRESS_EXE       the program, started on a scratch folder
//   LEAFPRESS_CHROMIUM  the browser (default: /usr/bin/chromium)
//
// The other site is served here, by Node, on http://localhost:OTHER/: a
// different site from http://127.0.0.1:PORT/ (sites are told apart by host
// name, and these are not the same name).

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
let context;
let page;

const IMAGES = 1000;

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

// The other site: its two pages, on a port of its own.
function startOtherSite(base) {
  const pages = { "/": otherPage(base), "/images": imagesPage(base) };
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
  ({ context, page } = await launchBrowser(scratch));
});

after(async () => {
  await context?.close();
  other?.close();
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
    await page.goto(`${otherBase}images`);
    assert.equal(await page.evaluate(() => window.loaded), true);
  });
  const refused = answers.filter(([, status]) => status === 403).length;
  console.log(`${IMAGES} cross-site images: ${refused} answered 403; stored pages ${stored} before, ` +
    `${filesBelow(server.tmp, ".htm").length} after`);
  assert.equal(refused, IMAGES);
  assert.equal(filesBelow(server.tmp, ".htm").length, stored);
});
