// What the browser tests share: the program started on a folder with a
// private home and temporary folder, and a fresh headless Chromium.
//
//   LEAFPRESS_EXE          the program
//   LEAFPRESS_CHROMIUM     the browser (default: /usr/bin/chromium)
//
// Every wait is bounded, so a hanging server or browser fails the run.

import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";

export const START_TIMEOUT_MS = 20_000;
export const STOP_TIMEOUT_MS = 5_000;
export const STEP_TIMEOUT_MS = 15_000;
export const TEST_TIMEOUT_MS = 60_000;

const chromiumPath = process.env.LEAFPRESS_CHROMIUM ?? "/usr/bin/chromium";

const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Starts the program on `folder` (with `options` before it) with a private
// home and temporary folder below `scratch`, and a browser command that
// does nothing. Resolves to { base, child, tmp, output() } once it prints
// its address; `tmp` holds the work folder where index pages are stored.
export function startServer(exe, folder, scratch, options = []) {
  const home = path.join(scratch, "home");
  const tmp = path.join(scratch, "tmp");
  fs.mkdirSync(path.join(home, ".local/share"), { recursive: true });
  fs.mkdirSync(tmp, { recursive: true });
  const env = {
    ...process.env,
    HOME: home,
    TMPDIR: tmp,
    XDG_DATA_HOME: path.join(home, ".local/share"),
    BROWSER: "true",
  };
  const child = spawn(exe, [...options, folder], { env, stdio: ["ignore", "pipe", "pipe"] });
  let seen = "";
  child.stdout.on("data", (chunk) => (seen += chunk));
  child.stderr.on("data", (chunk) => (seen += chunk));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`no address from the program within ${START_TIMEOUT_MS} ms:\n${seen}`)),
      START_TIMEOUT_MS,
    );
    const look = () => {
      const match = seen.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (!match) return;
      clearTimeout(timer);
      child.stdout.off("data", look);
      resolve({ base: match[0], child, tmp, output: () => seen });
    };
    child.stdout.on("data", look);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`the program ended early (${code ?? signal}):\n${seen}`));
    });
  });
}

export async function stopServer(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), STOP_TIMEOUT_MS);
  await ended;
  clearTimeout(timer);
}

// A fresh browser with its own profile below `scratch`, and its first page.
export async function launchBrowser(scratch, { cacheDisabled = true } = {}) {
  // A persistent context is how a fresh --user-data-dir is given.
  const context = await chromium.launchPersistentContext(path.join(scratch, "profile"), {
    executablePath: chromiumPath,
    headless: true,
    args: chromiumFlags,
    timeout: START_TIMEOUT_MS,
    viewport: { width: 900, height: 700 },
  });
  context.setDefaultTimeout(STEP_TIMEOUT_MS);
  const page = context.pages()[0] ?? (await context.newPage());
  if (cacheDisabled) {
    // Every answer must come from the server: the browser's cache would make
    // up partial answers from a whole one it kept.
    const devtools = await context.newCDPSession(page);
    await devtools.send("Network.enable");
    await devtools.send("Network.setCacheDisabled", { cacheDisabled: true });
  }
  return { context, page };
}

// The files below `folder` whose names end in `suffix`, at any depth.
export function filesBelow(folder, suffix) {
  if (!fs.existsSync(folder)) return [];
  return fs
    .readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && entry.name.endsWith(suffix))
    .map((entry) => path.join(entry.parentPath ?? entry.path, entry.name));
}

// Waits until `check()` is true, up to `ms`; gives whether it became true.
export async function waitUntil(check, ms = STEP_TIMEOUT_MS, every = 10) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return true;
    await new Promise((resolve) => setTimeout(resolve, every));
  }
  return await check();
}
