// The offline game in headless chromium: the page draws the menu as the desktop app does, a whole
// game runs to its end, and a reload in the middle of a game resumes it from IndexedDB.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  decodePng, launchBrowser, openGame, pageFile, removeDir, runDesktop, serveStatic, startServices,
  tempDir, waitState,
} from "./lib.mjs";

const consent = (shot) => [
  "wait 1500", "tap AcceptPrivacyToggle", "wait 300", "tap ContinuePB", "wait 1500",
  `screenshot ${shot}`,
].join("\n") + "\n";
// Pass at every turn and continue after every round: a player who never exchanges is out soon.
const passing = (seconds) =>
  Array.from({ length: seconds }, () => "wait 1000\ntap SchiebenButton\ntap Continue\n").join("");

const Teal = (c) => c.r < 90 && c.g > 110 && c.b > 120;
const White = (c) => c.r > 215 && c.g > 215 && c.b > 215;
const Light = (c) => c.r > 200 && c.g > 200 && c.b > 200;
// Where the own hand lies on the 1280x720 window.
const hand = [[424, 576], [620, 576], [816, 576]];

let site;
before(async () => { site = await serveStatic(); });
after(async () => { await site.close(); });

// One browser with a profile of its own per test: a fresh IndexedDB, kept across reloads.
async function withBrowser(name, body) {
  const dir = tempDir(name);
  const browser = await launchBrowser(join(dir, "profile"));
  try {
    await body(browser, dir);
  } finally {
    await browser.close();
    removeDir(dir);
  }
}

test("the page draws the menu as the desktop app draws it", async () => {
  await withBrowser("menu", async (browser, dir) => {
    const desktop = await runDesktop(dir, consent("menu.png") + "wait 200\nquit\n");
    assert.equal(desktop.code, 0, desktop.output);
    const page = await openGame(browser, site.origin, { script: consent("/menu.png") });
    assert.equal(await waitState(page, ["running", "failed", "ended"], 30000), "running",
                 page.consoleLines.join("\n"));
    const inPage = await decodePng(page, await pageFile(page, "/menu.png", 30000));
    const shown = await decodePng(page, await page.screenshot({ type: "png" }));
    const reference = await decodePng(page, readFileSync(join(dir, "menu.png")));
    assert.equal(inPage.width, 1280);
    assert.equal(inPage.height, 720);
    // The new-game button: white letters on dark blue, in the page's picture and on its screen.
    for (const [what, p] of [["page's screenshot", inPage], ["browser's screen", shown]]) {
      const text = p.share(640, 198, 300, 36, White);
      assert.ok(text > 0.04 && text < 0.6, `${what}: ${text} of the new-game button is its label`);
    }
    // Every button of the main page and the title as the desktop draws them (the same fonts
    // and art; a few pixels of smoothing may differ).
    const regions = { title: [640, 70, 400, 60], menu: [640, 400, 560, 520], whole: [640, 360, 1280, 720] };
    for (const [name, r] of Object.entries(regions)) {
      const d = inPage.difference(reference, ...r);
      assert.ok(d < 4, `${name}: the page differs from the desktop by ${d.toFixed(2)} on average`);
      const s = shown.difference(reference, ...r);
      assert.ok(s < 6, `${name}: the screen differs from the desktop by ${s.toFixed(2)} on average`);
    }
  });
});

// One whole game serves two checks: the game runs to its end in the page, and the page signed in
// to a real game service (cross-origin, as --allow-origin lets it) reports the achievement of a
// first game's end there.
test("signed in to the game service, a whole offline game runs to its end and unlocks an achievement", async () => {
  await withBrowser("game", async (browser, dir) => {
    const services = await startServices(dir, site.origin);
    try {
      const account = { name: "WebPlayer", password: "a page's password" };
      const script = consent("/menu.png") + [
        "tap ConnectToGoogleB", "wait 500", "tap AccountNameField", `type ${account.name}`,
        "tap PasswordField", `type ${account.password}`, "tap CreateAccountB", "wait 2000",
        "screenshot /signed_in.png", "tap SingelPlayerB",
      ].join("\n") + "\n" + passing(400);
      const page = await openGame(browser, site.origin,
                                  { script, args: ["--seed", "3", "--services", services.url], log: "info" });
      assert.equal(await waitState(page, ["running", "failed", "ended"], 30000), "running");
      await pageFile(page, "/signed_in.png", 30000);
      // The game-over panel: two teal buttons at the lower right (New game, To menu), where a
      // round's end has one (Continue, x 960 to 1196) between them.
      const over = (p) => p.share(925, 665, 30, 24, Teal) > 0.5 && p.share(1230, 665, 30, 24, Teal) > 0.5 &&
                          p.share(1078, 665, 4, 24, Teal) < 0.5;
      let last;
      const deadline = Date.now() + 380000;
      for (;;) {
        last = await decodePng(page, await page.screenshot({ type: "png" }));
        if (over(last)) break;
        assert.equal(await page.evaluate(() => document.body.dataset.state), "running",
                     page.consoleLines.join("\n"));
        assert.ok(Date.now() < deadline, "the game did not end");
        await new Promise((r) => setTimeout(r, 1000));
      }
      assert.ok(last.share(1078, 389, 300, 40, White) > 0.05, "the panel has its title");

      // The service itself says so, asked as that account.
      const session = await fetch(`${services.url}/v1/sessions`, {
        method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(account),
      });
      assert.equal(session.status, 200, "the page created the account");
      const { token } = await session.json();
      const beginner = async () => {
        const r = await fetch(`${services.url}/v1/achievements`, { headers: { Authorization: `Bearer ${token}` } });
        return (await r.json()).achievements.find((a) => a.id === "achievement_beginner");
      };
      const until = Date.now() + 20000;
      while (!(await beginner())?.unlocked) {
        assert.ok(Date.now() < until, `not unlocked: ${JSON.stringify(await beginner())}\n` +
                  page.consoleLines.join("\n"));
        await new Promise((r) => setTimeout(r, 200));
      }
      assert.deepEqual(page.consoleLines.filter((l) => /\[error\]|abort|page error/i.test(l)), []);
    } finally {
      await services.stop();
    }
  });
});

test("a reload in the middle of a game resumes it", async () => {
  await withBrowser("reload", async (browser) => {
    // No seed: a new deal would almost surely show another hand than the resumed one.
    const script = consent("/menu.png") + "tap SingelPlayerB\nwait 9000\nscreenshot /before.png\n";
    const page = await openGame(browser, site.origin, { script });
    const before = await decodePng(page, await pageFile(page, "/before.png", 40000));
    for (const [x, y] of hand) assert.ok(before.share(x, y, 60, 90, Light) > 0.5, "the hand is face up");
    await keptInBrowser(page);
    const resumed = await openGame(browser, site.origin, {
      script: "wait 1500\ntap ResumGameB\nwait 4000\nscreenshot /after.png\n", log: "info",
    });
    await page.close();
    const shot = await decodePng(resumed, await pageFile(resumed, "/after.png", 40000));
    assert.ok(!resumed.consoleLines.some((l) => l.includes('"ResumGameB" is not clickable')),
              "the menu offers to resume");
    for (const [x, y] of hand) {
      const d = shot.difference(before, x, y, 120, 150);
      assert.ok(d < 3, `the own card at ${x} differs by ${d.toFixed(2)} from before the reload`);
    }
  });
});

// Waits until every file of the page's kept folders has its copy in IndexedDB, byte for byte.
async function keptInBrowser(page) {
  await page.waitForFunction(async () => {
    const names = (await indexedDB.databases()).map((d) => d.name);
    for (const name of names) {
      const db = await new Promise((ok, no) => {
        const r = indexedDB.open(name);
        r.onsuccess = () => ok(r.result);
        r.onerror = () => no(r.error);
      });
      if (!db.objectStoreNames.contains("FILE_DATA")) { db.close(); continue; }
      const entries = await new Promise((ok) => {
        const out = [];
        const c = db.transaction("FILE_DATA").objectStore("FILE_DATA").openCursor();
        c.onsuccess = () => {
          const cur = c.result;
          if (!cur) return ok(out);
          out.push([cur.key, cur.value]);
          cur.continue();
        };
      });
      db.close();
      const files = Module.FS.readdir(name).filter((f) => f !== "." && f !== "..");
      if (!files.length) return false;
      for (const f of files) {
        const path = `${name}/${f}`;
        const kept = entries.find(([k]) => k === path);
        if (!kept || !kept[1].contents) return false;
        const here = Module.FS.readFile(path);
        const there = new Uint8Array(kept[1].contents);
        if (here.length !== there.length || here.some((b, i) => b !== there[i])) return false;
      }
      return true;
    }
    return false;
  }, { timeout: 30000, polling: 200 });
}
