// Opens the web build in Debian's headless chromium, prints the page's console, waits until
// the game runs (or fails) and saves a screenshot.
//   node look.mjs URL [--size WxH] [--scale DPR] [--shot FILE] [--wait MS] [--lang de] [--touch]
//                     [--profile DIR] [--tap X,Y]  (a touch tap at CSS pixels, after the wait)
//                     [--drag X1,Y1,X2,Y2]  (a finger drawn across, after the tap)
//                     [--probe JS]  (an expression of the page, printed before and after the tap)   (DIR keeps the browser's storage from one run to the next)
import puppeteer from "puppeteer-core";

const args = process.argv.slice(2);
const url = args[0];
const opt = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
if (!url || args.includes("--help")) {
  console.log("usage: node look.mjs URL [--size WxH] [--scale DPR] [--shot FILE] [--wait MS] [--lang LANG]");
  process.exit(url ? 0 : 2);
}
const [width, height] = opt("--size", "1280x720").split("x").map(Number);
const lang = opt("--lang", "en-US");
const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium",
  headless: "new",
  userDataDir: opt("--profile"),
  // As a browser a person uses: sound only after a tap or a key.
  args: ["--no-sandbox", "--autoplay-policy=user-gesture-required", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", `--lang=${lang}`],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: Number(opt("--scale", "1")),
                           hasTouch: args.includes("--touch") });
  // Headless chromium reports en-US whatever --lang says: the page is told the language itself.
  if (args.includes("--lang")) {
    await page.evaluateOnNewDocument((l) => {
      Object.defineProperty(navigator, "languages", { get: () => [l] });
      Object.defineProperty(navigator, "language", { get: () => l });
    }, lang);
  }
  page.on("console", (m) => console.log(`[page ${m.type()}] ${m.text()}`));
  page.on("pageerror", (e) => console.log(`[page error] ${e.message}`));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state !== "loading", { timeout: 30000 });
  await new Promise((r) => setTimeout(r, Number(opt("--wait", "1500"))));
  console.log("state:", await page.evaluate(() => document.body.dataset.state),
              "languages:", await page.evaluate(() => navigator.languages.join(",")),
              );
  const probe = opt("--probe");
  const show = async (when) => {
    if (probe) console.log(`probe ${when}:`, await page.evaluate((e) => String(eval(e)), probe));
  };
  await show("before");
  const tap = opt("--tap");
  if (tap) {
    const [x, y] = tap.split(",").map(Number);
    await page.touchscreen.tap(x, y);
    await new Promise((r) => setTimeout(r, 1500));
    await show("after");
  }
  const drag = opt("--drag");
  if (drag) {
    const [x1, y1, x2, y2] = drag.split(",").map(Number);
    await page.touchscreen.touchStart(x1, y1);
    for (let i = 1; i <= 10; ++i) {
      await page.touchscreen.touchMove(x1 + ((x2 - x1) * i) / 10, y1 + ((y2 - y1) * i) / 10);
      await new Promise((r) => setTimeout(r, 30));
    }
    await page.touchscreen.touchEnd();
    await new Promise((r) => setTimeout(r, 800));
  }
  const tabs = (await browser.pages()).map((p) => p.url()).filter((u) => u !== page.url());
  if (tabs.length) console.log("other tabs:", tabs.join(" "));
  const shot = opt("--shot");
  if (shot) await page.screenshot({ path: shot });
} finally {
  await browser.close();
}
