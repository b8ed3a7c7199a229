// Numbers of live mode (leafpress --live) in headless Chromium:
//   - edit-to-paint latency: 20 edits of an open page; from the write to the
//     first frame the reloaded page paints (median and worst);
//   - idle CPU of the server with 10 open live pages and no edits, over 30 s
//     (from /proc/PID/stat: user + system time of the process).
//
//   node bench/live/live_bench.mjs build/release/leafpress
//
// Needs tests/browser's npm package (scripts/bootstrap installs it). The
// machine's other load shows in both numbers.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, startServer, stopServer, waitUntil } from "../../tests/browser/harness.mjs";
import { createRequire } from "node:module";

// playwright-core is the browser test's npm package.
const { chromium } = createRequire(new URL("../../tests/browser/package.json", import.meta.url))("playwright-core");
const chromiumPath = process.env.LEAFPRESS_CHROMIUM ?? "/usr/bin/chromium";

const exe = path.resolve(process.argv[2] ?? "build/release/leafpress");
const EDITS = 20;
const IDLE_PAGES = 10;
const IDLE_SECONDS = 30;

const PAGE = (text) => `<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>Live</title>
<link rel="stylesheet" href="style.css">
<script>requestAnimationFrame(() => { window.paintedAt = performance.timeOrigin + performance.now(); });</script>
</head><body><p id="text">${text}</p></body></html>
`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in ticks of 1/100 s
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "leafpress-live-bench-"));
const folder = path.join(scratch, "site");
fs.mkdirSync(folder);
fs.writeFileSync(path.join(folder, "page.htm"), PAGE("edit 0"));
fs.writeFileSync(path.join(folder, "style.css"), "p { color: green; }\n");
const server = await startServer(exe, folder, scratch, ["--live"]);
const { context, page } = await launchBrowser(scratch, { cacheDisabled: false });
try {
  await page.goto(`${server.base}page.htm`);
  await sleep(500);
  const latencies = [];
  for (let i = 1; i <= EDITS; ++i) {
    const start = Date.now();
    fs.writeFileSync(path.join(folder, "page.htm"), PAGE(`edit ${i}`));
    const shown = await waitUntil(
      async () => (await page.evaluate(() => document.getElementById("text")?.textContent).catch(() => "")) === `edit ${i}` &&
        (await page.evaluate(() => window.paintedAt ?? 0).catch(() => 0)) > start,
      5000, 5);
    if (!shown) throw new Error(`edit ${i} not shown within 5 s`);
    latencies.push((await page.evaluate(() => window.paintedAt)) - start);
    await sleep(300);
  }
  latencies.sort((a, b) => a - b);
  const median = (latencies[EDITS / 2 - 1] + latencies[EDITS / 2]) / 2;
  console.log(`edit-to-paint over ${EDITS} edits: median ${median.toFixed(0)} ms, ` +
    `worst ${latencies.at(-1).toFixed(0)} ms, best ${latencies[0].toFixed(0)} ms`);

  // Each page in a context of its own: a browser keeps at most six
  // connections to one host, and every open live page holds one.
  const browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox", "--disable-gpu"] });
  const pages = [];
  for (let i = 0; i < IDLE_PAGES; ++i) pages.push(await (await browser.newContext()).newPage());
  await Promise.all(pages.map((p) => p.goto(`${server.base}page.htm`)));
  await sleep(2000);
  const before = cpuSeconds(server.child.pid);
  await sleep(IDLE_SECONDS * 1000);
  const used = cpuSeconds(server.child.pid) - before;
  console.log(`idle with ${IDLE_PAGES} open live pages: ${used.toFixed(2)} s CPU in ${IDLE_SECONDS} s ` +
    `(${((100 * used) / IDLE_SECONDS).toFixed(2)} %)`);
  const streams = server.output().split("/.leafpress/events?").length - 1;
  console.log(`event streams asked for: ${streams}`);
  await browser.close();
  const polling = server.output().includes("checked once a second");
  console.log(`polling fallback in use: ${polling ? "yes" : "no"}`);
} finally {
  await context.close();
  await stopServer(server.child);
  fs.rmSync(scratch, { recursive: true, force: true });
}
