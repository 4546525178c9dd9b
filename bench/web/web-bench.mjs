// The web build's figures in Debian's headless chromium: the first menu frame after the page
// starts loading, what a visitor downloads (gzip), and the CPU per frame of the game scene while
// the cards move (the deal and the computer players' turns), beside the desktop's figure of the
// same scene (bench/sdl/game_bench). A benchmark: it prints figures and checks nothing.
//   node bench/web/web-bench.mjs [--loads N] [--seconds S]
// Needs `make web` and `npm ci` in tests/web.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import {
  gameUrl, launchBrowser, removeDir, serveStatic, tempDir, waitState, webDir,
} from "../../tests/web/lib.mjs";

const args = process.argv.slice(2);
if (args.includes("--help")) {
  console.log("usage: node bench/web/web-bench.mjs [--loads N] [--seconds S]");
  process.exit(0);
}
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const loads = opt("--loads", 5);
const seconds = opt("--seconds", 20);

// What a visitor downloads, each file as a server sends it with gzip.
let raw = 0, packed = 0;
const rows = [];
for (const f of readdirSync(webDir).filter((f) => /\.(html|js|wasm|data)$/.test(f))) {
  const body = readFileSync(join(webDir, f));
  const z = gzipSync(body, { level: 9 }).length;
  raw += body.length;
  packed += z;
  rows.push(`${f} ${(body.length / 1e6).toFixed(2)} MB, gzip ${(z / 1e6).toFixed(2)} MB`);
}
console.log(`download: ${(raw / 1e6).toFixed(2)} MB, gzip ${(packed / 1e6).toFixed(2)} MB (${rows.join("; ")})`);

// The CPU time of a process and its descendants so far, in ms (Linux /proc).
function treeCpuMs(root) {
  const parents = new Map();
  const cpu = new Map();
  for (const d of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(d), Number(f[1]));
      cpu.set(Number(d), Number(f[11]) + Number(f[12]));
    } catch { /* gone meanwhile */ }
  }
  let ticks = 0;
  for (const [pid, t] of cpu) {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0)
      if (p === root) { ticks += t; break; }
  }
  return (ticks * 1000) / 100; // USER_HZ
}

const site = await serveStatic();
const dir = tempDir("bench");
try {
  // The first frame of the menu: from the start of the page's navigation to the first frame
  // the browser shows after the game has started. A fresh profile each time (nothing cached).
  const firsts = [];
  for (let i = 0; i < loads; ++i) {
    const browser = await launchBrowser(join(dir, `profile-${i}`));
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    await page.evaluateOnNewDocument(() => {
      // Each frame looks whether the game runs; the frame after that one shows its first picture.
      const look = () => {
        if (document.body?.dataset.state !== "running") return requestAnimationFrame(look);
        requestAnimationFrame(() => { window.firstFrameAt = performance.now(); });
      };
      requestAnimationFrame(look);
    });
    await page.goto(gameUrl(site.origin, { args: [] }));
    await page.waitForFunction(() => window.firstFrameAt, { timeout: 60000, polling: 20 });
    firsts.push(await page.evaluate(() => window.firstFrameAt));
    await browser.close();
  }
  firsts.sort((a, b) => a - b);
  console.log(`first menu frame: median ${firsts[firsts.length >> 1].toFixed(0)} ms, ` +
              `best ${firsts[0].toFixed(0)} ms, worst ${firsts[firsts.length - 1].toFixed(0)} ms (${loads} loads)`);

  // The game scene: a new game against three computer players; the player passes every turn,
  // so that cards move all the time.
  const browser = await launchBrowser(join(dir, "profile-game"));
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  const turns = Array.from({ length: seconds + 10 }, () => "wait 1000\ntap SchiebenButton\ntap Continue\n").join("");
  const script = "wait 1500\ntap AcceptPrivacyToggle\nwait 300\ntap ContinuePB\nwait 1500\ntap SingelPlayerB\n" + turns;
  await page.goto(gameUrl(site.origin, { script, args: ["--seed", "2"] }));
  await waitState(page, ["running"], 60000);
  await new Promise((r) => setTimeout(r, 3300 + 3000)); // into the game scene, the deal running
  await page.evaluate(() => {
    window.frames_ = 0;
    const count = () => { ++window.frames_; requestAnimationFrame(count); };
    requestAnimationFrame(count);
  });
  const m0 = await page.metrics();
  const c0 = treeCpuMs(browser.process().pid);
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const m1 = await page.metrics();
  const c1 = treeCpuMs(browser.process().pid);
  const wall = Date.now() - t0;
  const frames = await page.evaluate(() => window.frames_);
  const main = ((m1.TaskDuration - m0.TaskDuration) * 1000) / frames;
  const all = (c1 - c0) / frames;
  console.log(`game scene, cards moving: ${frames} frames in ${(wall / 1000).toFixed(1)} s ` +
              `(${((frames * 1000) / wall).toFixed(1)} a second); CPU per frame: page's main thread ` +
              `${main.toFixed(2)} ms, all of chromium (GPU process with its software GL included) ` +
              `${all.toFixed(2)} ms`);
  await browser.close();
} finally {
  await site.close();
  removeDir(dir);
}
