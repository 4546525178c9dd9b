// A browser peer and a desktop peer (the real app, in a window on a virtual X display, on the
// real clock as the page is) meet in a private room of a real mirvalo-server and play a round:
// both value the same table at its end.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  launchBrowser, openGame, program, removeDir, serveStatic, start, startRoomServer, tempDir,
  waitState,
} from "./lib.mjs";

// Both peers the same way through the menu: consent, the online page, a private room, ready.
const joinRoom = (nickname, room, readyAt) => [
  "wait 1500", "tap AcceptPrivacyToggle", "wait 300", "tap ContinuePB", "wait 1500",
  "tap MultiplayerB", "wait 2500", "tap NickNameField", `type ${nickname}`,
  "tap PrivateLobbyToggel", "wait 300", "tap RoomNameField", `type ${room}`, "wait 300",
  "tap SearchGame", `at ${readyAt}`, "tap WantSart",
].join("\n") + "\n";
// From a time when the game scene is there on both: a turn a second, passing (the desktop) or
// knocking where a knock is allowed (the page), so that the round comes to its end.
const turns = (from, seconds, moves) =>
  `at ${from}\n` + Array.from({ length: seconds }, () => `wait 1000\n${moves}\n`).join("");
const passing = "tap SchiebenButton";
const knocking = "tap KlopfenButton\ntap SchiebenButton";

const tableLine = /EndRound: table (round \d+ .*)$/m;

test("a browser peer and a desktop peer play a round in a private room with equal tables", async (t) => {
  const dir = tempDir("online");
  const site = await serveStatic();
  const server = await startRoomServer();
  let desktop, browser;
  try {
    // The desktop peer opens the room; the page, started a little later, joins it.
    writeFileSync(join(dir, "desktop.txt"), joinRoom("Desk", "webroom", 16000) + turns(30000, 120, passing) + "quit\n");
    desktop = start("xvfb-run", ["-a", "-s", "-screen 0 1280x720x24", program.app, "--software",
                                 "--home", join(dir, "home"), "--server", server.url,
                                 "--input", join(dir, "desktop.txt"), "--log-level", "info"],
                    { cwd: dir, group: true });
    browser = await launchBrowser(join(dir, "profile"));
    const page = await openGame(browser, site.origin, {
      script: "wait 1500\n" + joinRoom("Page", "webroom", 15000) + turns(30000, 120, knocking),
      args: ["--server", server.url], log: "info",
    });
    assert.equal(await waitState(page, ["running", "failed", "ended"], 30000), "running");
    const pageLine = () => page.consoleLines.map((l) => l.match(tableLine)).find((m) => m)?.[1];
    const deadline = Date.now() + 150000;
    while (!(pageLine() && desktop.output().match(tableLine))) {
      assert.ok(Date.now() < deadline, "no round end on both peers:\npage:\n" +
                page.consoleLines.filter((l) => !/PlayAnim|Bewegte/.test(l)).join("\n") +
                "\ndesktop:\n" + desktop.output());
      assert.equal(desktop.child.exitCode, null, `the desktop peer ended:\n${desktop.output()}`);
      await new Promise((r) => setTimeout(r, 500));
    }
    const onDesktop = desktop.output().match(tableLine)[1];
    assert.match(onDesktop, /hands (\d+,\d+,\d+ ){2}/, "two seats hold cards");
    assert.equal(pageLine(), onDesktop);
    t.diagnostic(`both peers: ${onDesktop}`);
  } finally {
    await browser?.close();
    await desktop?.stop();
    await server.stop();
    await site.close();
    removeDir(dir);
  }
});
