// Browses the example site in headless Chromium, served by the real program.
//
//   LEAFPRESS_EXE          the program; started on LEAFPRESS_SITE, stopped at the end
//   LEAFPRESS_SITE         the folder to serve (default: examples/site)
//   LEAFPRESS_URL          instead of starting the program, use this running server
//   LEAFPRESS_SCREENSHOTS  where the screenshots go (default: build/browser)
//   LEAFPRESS_CHROMIUM     the browser (default: /usr/bin/chromium)
//
// Every wait is bounded, so a hanging server or browser fails the run.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser, startServer, stopServer, TEST_TIMEOUT_MS } from "./harness.mjs";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.LEAFPRESS_SITE ?? path.join(repo, "examples/site");
const screenshots = process.env.LEAFPRESS_SCREENSHOTS ?? path.join(repo, "build/browser");

let scratch;
let server;
let base;
let context;
let page;

async function hrefs() {
  return page.$$eval("a", (links) => links.map((a) => a.getAttribute("href")));
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "leafpress-browser-"));
  fs.mkdirSync(screenshots, { recursive: true });
  if (process.env.LEAFPRESS_URL) {
    base = process.env.LEAFPRESS_URL;
  } else {
    assert.ok(process.env.LEAFPRESS_EXE, "LEAFPRESS_EXE names the program to test");
    server = await startServer(process.env.LEAFPRESS_EXE, site, scratch);
    base = server.base;
  }
  ({ context, page } = await launchBrowser(scratch));
});

after(async () => {
  await context?.close();
  await stopServer(server?.child);
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test("the index page of the site's folder links its folders and pages", { timeout: TEST_TIMEOUT_MS }, async () => {
  const response = await page.goto(base);
  await page.screenshot({ path: path.join(screenshots, "index-page.png"), fullPage: true });
  assert.equal(response.status(), 200);
  assert.match(response.headers()["content-type"], /^text\/html/);
  const links = await hrefs();
  for (const href of ["..", "css/", "docs/", "images/", "js/", "media/", "about.htm", "index.htm"]) {
    assert.ok(links.includes(href), `link ${href} in ${JSON.stringify(links)}`);
  }
});

test("a sub-folder link leads to the sub-folder's index page", { timeout: TEST_TIMEOUT_MS }, async () => {
  await page.goto(base);
  await Promise.all([page.waitForURL(`${base}docs/`), page.click('a[href="docs/"]')]);
  const links = await hrefs();
  for (const href of ["..", "more/", "getting started.htm", "c++ notes.htm"]) {
    assert.ok(links.includes(href), `link ${href} in ${JSON.stringify(links)}`);
  }
  await Promise.all([page.waitForURL(`${base}docs/more/`), page.click('a[href="more/"]')]);
  assert.ok((await hrefs()).includes("deeper.htm"));
});

test('file links work, names with a space and "+" too', { timeout: TEST_TIMEOUT_MS }, async () => {
  const pages = [
    { href: "getting started.htm", path: "docs/getting%20started.htm", heading: "Getting started" },
    { href: "c++ notes.htm", path: "docs/c++%20notes.htm", heading: "C++ notes" },
  ];
  for (const { href, path: target, heading } of pages) {
    // From the generated index page of the folder ...
    await page.goto(`${base}docs/`);
    const [response] = await Promise.all([
      page.waitForResponse((r) => r.url() === `${base}${target}`),
      page.click(`a[href="${href}"]`),
    ]);
    assert.equal(response.status(), 200, target);
    assert.match(response.headers()["content-type"], /^text\/html/);
    assert.equal(await page.textContent("h1"), heading);

    // ... and from the site's own page, whose links are percent-encoded.
    await page.goto(`${base}index.htm`);
    await Promise.all([page.waitForURL(`${base}${target}`), page.click(`#pages a[href="${target}"]`)]);
    assert.equal(await page.textContent("h1"), heading);
  }
});

test("index.htm gets its style sheet, module script and image", { timeout: TEST_TIMEOUT_MS }, async () => {
  // Every answer says it is for this origin only; that changes nothing for
  // the page's own style sheet, module scripts and image.
  const answers = [];
  const listener = (r) => answers.push(r);
  page.on("response", listener);
  const response = await page.goto(`${base}index.htm`);
  assert.equal(response.status(), 200);
  await page.waitForLoadState("load");
  page.off("response", listener);
  for (const r of answers) {
    assert.equal(r.headers()["cross-origin-resource-policy"], "same-site", r.url());
  }
  await page.waitForSelector("html[data-module=ran]");
  assert.match(await page.textContent("#module-status"), /^The module script ran at /);

  const styles = await page.evaluate(() => ({
    border: getComputedStyle(document.querySelector("header")).borderBottomColor,
    heading: getComputedStyle(document.querySelector("h1")).color,
  }));
  assert.deepEqual(styles, { border: "rgb(46, 125, 50)", heading: "rgb(46, 125, 50)" });

  const size = await page.$eval("#leaf", (img) => img.decode().then(() => [img.naturalWidth, img.naturalHeight]));
  assert.deepEqual(size, [96, 96]);
  await page.screenshot({ path: path.join(screenshots, "index-htm.png"), fullPage: true });
});

test("the video loads, and a seek in it is answered with 206", { timeout: TEST_TIMEOUT_MS }, async () => {
  const videoUrl = `${base}media/clip.webm`;
  const videoResponses = [];
  const listener = (r) => {
    if (r.url() === videoUrl) videoResponses.push({ status: r.status(), headers: r.headers() });
  };
  page.on("response", listener);
  try {
    await page.goto(`${base}index.htm`);
    const played = await page.$eval("#clip", async (video) => {
      if (video.readyState < 1) {
        await new Promise((resolve, reject) => {
          video.addEventListener("loadedmetadata", resolve, { once: true });
          video.addEventListener("error", () => reject(new Error(`video error ${video.error?.code}`)), { once: true });
        });
      }
      const duration = video.duration;
      const seeked = new Promise((resolve) => video.addEventListener("seeked", resolve, { once: true }));
      video.currentTime = 3;
      await seeked;
      return { duration, time: video.currentTime, width: video.videoWidth, height: video.videoHeight };
    });
    assert.ok(Math.abs(played.duration - 4) < 0.5, `duration ${played.duration}`);
    assert.ok(Math.abs(played.time - 3) < 0.5, `position after the seek ${played.time}`);
    assert.deepEqual([played.width, played.height], [192, 108]);
  } finally {
    page.off("response", listener);
  }

  // The media element asks in ranges; each answer must be a partial one.
  assert.ok(videoResponses.length > 0, "the video was requested");
  for (const { status, headers } of videoResponses) {
    assert.equal(status, 206);
    assert.match(headers["content-range"], /^bytes \d+-\d+\/\d+$/);
    assert.equal(headers["content-type"], "video/webm");
  }

  // A range in the middle of the file, as a seek asks for it.
  const size = fs.statSync(path.join(site, "media/clip.webm")).size;
  const ranged = await page.evaluate(async (url) => {
    const r = await fetch(url, { headers: { Range: "bytes=100-199" }, cache: "no-store" });
    return { status: r.status, range: r.headers.get("content-range"), length: (await r.arrayBuffer()).byteLength };
  }, videoUrl);
  assert.deepEqual(ranged, { status: 206, range: `bytes 100-199/${size}`, length: 100 });
});
