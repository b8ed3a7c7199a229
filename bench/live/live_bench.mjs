// Numbers of live mode (leafpress --live) in headless Chromium:
//   - edit-to-paint latency: 20 edits of an open page, with 1 and with 10
//     tabs open; from the write to the first frame the last reloaded tab
//     paints (median and worst; goals: median under 150 ms, worst under 500);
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
  // Edit-to-paint with the tabs given open: for each edit, from the write
  // to the first frame the last of the tabs paints.
  let edit = 0;
  const measure = async (tabs) => {
    const latencies = [];
    for (let i = 1; i <= EDITS; ++i) {
      const text = `edit ${++edit}`;
      const start = Date.now();
      fs.writeFileSync(path.join(folder, "page.htm"), PAGE(text));
      const painted = await Promise.all(tabs.map(async (tab) => {
        const shown = await waitUntil(
          async () => (await tab.evaluate(() => document.getElementById("text")?.textContent).catch(() => "")) === text &&
            (await tab.evaluate(() => window.paintedAt ?? 0).catch(() => 0)) > start,
          10000, 5);
        if (!shown) throw new Error(`${text} not shown within 10 s`);
        return (await tab.evaluate(() => window.paintedAt)) - start;
      }));
      latencies.push(Math.max(...painted));
      await sleep(300);
    }
    latencies.sort((a, b) => a - b);
    const median = (latencies[EDITS / 2 - 1] + latencies[EDITS / 2]) / 2;
    console.log(`edit-to-paint with ${tabs.length} tab(s) over ${EDITS} edits: median ${median.toFixed(0)} ms, ` +
      `worst ${latencies.at(-1).toFixed(0)} ms, best ${latencies[0].toFixed(0)} ms`);
  };
  await measure([page]);
  const tabs = [page];
  for (let i = 1; i < 10; ++i) {
    const tab = await context.newPage();
    await tab.goto(`${server.base}page.htm`);
    tabs.push(tab);
  }
  await sleep(500);
  await measure(tabs);

  // The ten tabs stay open, sharing one stream.
  await sleep(2000);
  const before = cpuSeconds(server.child.pid);
  await sleep(IDLE_SECONDS * 1000);
  const used = cpuSeconds(server.child.pid) - before;
  console.log(`idle with ${IDLE_PAGES} open live pages: ${used.toFixed(2)} s CPU in ${IDLE_SECONDS} s ` +
    `(${((100 * used) / IDLE_SECONDS).toFixed(2)} %)`);
  const streams = server.output().split("/.leafpress/events?").length - 1;
  console.log(`event streams asked for: ${streams}`);
  const polling = server.output().includes("checked once a second");
  console.log(`polling fallback in use: ${polling ? "yes" : "no"}`);
} finally {
  await context.close();
  await stopServer(server.child);
  fs.rmSync(scratch, { recursive: true, force: true });
}
