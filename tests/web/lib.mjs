// What the browser tests share: a static web server for build/web, the native servers and the
// desktop app as child processes, headless chromium, and reading pictures back in the page.
// Everything listens on 127.0.0.1 on a port the system chose and is stopped by its test.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createNetServer } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import puppeteer from "puppeteer-core";

export const sourceDir = resolve(new URL("../..", import.meta.url).pathname);
export const webDir = process.env.MIRVALO_WEB_DIR || join(sourceDir, "build/web");
export const nativeDir = process.env.MIRVALO_NATIVE_DIR || join(sourceDir, "build/release");
export const program = {
  app: join(nativeDir, "app/mirvalo"),
  server: join(nativeDir, "server/mirvalo-server"),
  services: join(nativeDir, "services/mirvalo-services"),
};

export function tempDir(name) {
  return mkdtempSync(join(tmpdir(), `mirvalo-web-${name}-`));
}

export function freePort() {
  return new Promise((done, failed) => {
    const s = createNetServer();
    s.once("error", failed);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => done(port));
    });
  });
}

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".css": "text/css",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

// build/web as any static web server serves it: files only, with their types.
// A whole game's script in the address is longer than the 16 kB of headers node allows by default.
export async function serveStatic(root = webDir) {
  const server = createServer({ maxHeaderSize: 1 << 20 }, (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
    let file = join(root, path);
    if (!file.startsWith(root)) return res.writeHead(403).end();
    try {
      if (statSync(file).isDirectory()) file = join(file, "index.html");
      const body = readFileSync(file);
      res.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}

// A child process whose output is kept; `ready` waits for a line matching a pattern.
// With `group`, the child leads a process group of its own and stop() ends the whole group (a
// wrapper such as xvfb-run and what it started).
export function start(file, args, { group = false, ...options } = {}) {
  const child = spawn(file, args, { stdio: ["ignore", "pipe", "pipe"], detached: group, ...options });
  let output = "";
  const waiters = [];
  const take = (chunk) => {
    output += chunk;
    for (const w of [...waiters]) w.check();
  };
  child.stdout.on("data", take);
  child.stderr.on("data", take);
  const exited = new Promise((done) => child.on("exit", (code, signal) => done({ code, signal })));
  return {
    child,
    exited,
    output: () => output,
    ready(pattern, ms = 20000) {
      return new Promise((done, failed) => {
        const w = {
          check() {
            const m = output.match(pattern);
            if (!m) return;
            waiters.splice(waiters.indexOf(w), 1);
            clearTimeout(w.timer);
            done(m);
          },
        };
        w.timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(w), 1);
          failed(new Error(`${file}: no ${pattern} within ${ms} ms; output:\n${output}`));
        }, ms);
        waiters.push(w);
        exited.then(() => w.check());
        w.check();
      });
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        if (group) process.kill(-child.pid, "SIGTERM");
        else child.kill("SIGTERM");
      }
      return exited;
    },
  };
}

// The room server and the game service, as a player's machine would reach them.
export async function startRoomServer() {
  const port = await freePort();
  const p = start(program.server, ["--listen", `127.0.0.1:${port}`, "--log-level", "warn"]);
  await waitForPort(port, p);
  return { ...p, url: `ws://127.0.0.1:${port}` };
}

export async function startServices(dir, allowOrigin) {
  const p = start(program.services, ["--listen", "127.0.0.1:0", "--db", `sqlite:${dir}/services.db`,
                                     "--pwhash-limits", "min", "--log-level", "warn",
                                     "--allow-origin", allowOrigin]);
  const [, port] = await p.ready(/^listening on .*:(\d+)$/m);
  return { ...p, url: `http://127.0.0.1:${port}` };
}

async function waitForPort(port, p) {
  const { connect } = await import("node:net");
  for (;;) {
    if (p.child.exitCode !== null) throw new Error(`exited early:\n${p.output()}`);
    const open = await new Promise((done) => {
      const s = connect(port, "127.0.0.1", () => { s.end(); done(true); });
      s.on("error", () => done(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Headless chromium with a profile folder of its own (its IndexedDB lives there). Chromium that
// cannot start throws: a failure, never a skip.
export async function launchBrowser(profile) {
  return puppeteer.launch({
    executablePath: process.env.MIRVALO_CHROMIUM || "/usr/bin/chromium",
    headless: "new",
    userDataDir: profile,
    args: ["--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
           "--autoplay-policy=no-user-gesture-required", "--lang=en-US"],
  });
}

// A page of the game at 1280x720 (the game's own size) whose console is kept.
export async function openGame(browser, origin, { script, args = [], log = "warning" } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  const lines = [];
  page.on("console", (m) => lines.push(m.text()));
  page.on("pageerror", (e) => lines.push(`page error: ${e.message}`));
  page.consoleLines = lines;
  await page.goto(gameUrl(origin, { script, args: [...args, "--log-level", log] }));
  return page;
}

export function gameUrl(origin, { script, args = [] }) {
  const q = new URLSearchParams();
  if (args.length) q.set("args", args.join(" "));
  if (script !== undefined) q.set("script", script);
  return `${origin}/index.html?${q}`;
}

export async function waitState(page, states, ms) {
  await page.waitForFunction((s) => s.includes(document.body.dataset.state), { timeout: ms, polling: 100 },
                             states);
  return page.evaluate(() => document.body.dataset.state);
}

// Waits until the script's screenshot FILE exists in the page's file system; its bytes.
export async function pageFile(page, file, ms) {
  await page.waitForFunction((f) => {
    try { return window.Module && Module.FS && Module.FS.stat(f).size > 0; } catch { return false; }
  }, { timeout: ms, polling: 100 }, file);
  // A file just created may still be written by this frame: read it on the next one.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  return Buffer.from(await page.evaluate((f) => Array.from(Module.FS.readFile(f)), file));
}

// RGBA pixels of a PNG, decoded by the browser itself.
export async function decodePng(page, png) {
  const { width, height, data } = await page.evaluate(async (b64) => {
    const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    const d = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let s = "";
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode(...d.subarray(i, i + 0x8000));
    return { width: bitmap.width, height: bitmap.height, data: btoa(s) };
  }, png.toString("base64"));
  return new Picture(width, height, Buffer.from(data, "base64"));
}

export class Picture {
  constructor(width, height, rgba) { Object.assign(this, { width, height, rgba }); }
  at(x, y) {
    const i = (y * this.width + x) * 4;
    return { r: this.rgba[i], g: this.rgba[i + 1], b: this.rgba[i + 2] };
  }
  // The share of the pixels in the rectangle centred at (cx, cy) that pass `test`.
  share(cx, cy, w, h, test) {
    let hits = 0, all = 0;
    for (let y = cy - h / 2; y < cy + h / 2; ++y)
      for (let x = cx - w / 2; x < cx + w / 2; ++x, ++all) if (test(this.at(x, y))) ++hits;
    return all ? hits / all : 0;
  }
  // The mean difference of the channels to another picture in that rectangle (0-255).
  difference(other, cx, cy, w, h) {
    let sum = 0, all = 0;
    for (let y = cy - h / 2; y < cy + h / 2; ++y)
      for (let x = cx - w / 2; x < cx + w / 2; ++x, ++all) {
        const a = this.at(x, y), b = other.at(x, y);
        sum += Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b);
      }
    return all ? sum / all / 3 : 0;
  }
}

// The desktop app headless on the virtual clock, with a script, in a home of its own.
export async function runDesktop(dir, script, args = []) {
  const { writeFileSync, mkdirSync } = await import("node:fs");
  mkdirSync(join(dir, "home"), { recursive: true });
  writeFileSync(join(dir, "script.txt"), script);
  const p = start(program.app, ["--headless", "--home", "home", "--input", "script.txt", ...args],
                  { cwd: dir });
  const { code } = await p.exited;
  return { code, output: p.output() };
}

export function removeDir(dir) {
  rmSync(dir, { recursive: true, force: true });
}
