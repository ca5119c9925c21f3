// Times the board page in headless Chromium at 1400x900 with real input
// events (puppeteer's mouse and keyboard):
//   node page_timing.js PAGE.html [STEPS]
// the first frame from the start of navigation, wheel-zoom steps (in and
// out, over the board and zoomed into its copper), pan steps of a drag and
// a net search; and that the panel's list of the net's thousands of pads
// is short with the rest on a button. The page records for each input the
// time from its handler to the end of the drawing it makes (the canvases
// flushed), and from the input event's time stamp; an empty page in the
// same browser gives the browser's own delay from an input to a handler.
// Prints the figures as JSON and one line a goal; exit status 1 when one
// is missed.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const goals = { firstFrame: 500, wheel: 16, pan: 16, search: 100 };
const [pagePath, stepsText] = process.argv.slice(2);
const steps = Number(stepsText || 12);

const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const median = (a) => { const s = a.slice().sort((x, y) => x - y); return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN; };
const highest = (a) => Math.max(...a);
const round = (v) => Math.round(v * 10) / 10;

// The times of the inputs `act` makes, one step at a time.
async function timed(page, count, act, pause = 30) {
  const out = [];
  for (let i = 0; i < count; ++i) {
    await page.evaluate(() => { boardPage.frames.length = 0; });
    await act(i);
    await settle(page);
    out.push(...(await page.evaluate(() => boardPage.frames.slice())));
    // A pause between steps, as between the notches of a wheel.
    await new Promise((r) => setTimeout(r, pause));
  }
  return out;
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "boardkit-chromium-"));
  const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true,
                                           userDataDir: profile, args });
  let failures = 0;
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.setViewport({ width: 1400, height: 900, deviceScaleFactor: 1 });
    await page.goto("file://" + path.resolve(pagePath), { waitUntil: "load" });
    await page.waitForFunction(() => window.boardPage && boardPage.firstFrame() > 0);
    const first = await page.evaluate(() => boardPage.firstFrame());
    await page.evaluate(() => boardPage.time(true));
    await new Promise((r) => setTimeout(r, 300));
    const [cx, cy] = [520, 440];
    await page.mouse.move(cx, cy);
    const wheel = await timed(page, steps, (i) => page.mouse.wheel({ deltaY: i < steps / 2 ? -100 : 100 }));
    // Deep in the copper: eight steps in, then steps there.
    for (let i = 0; i < 8; ++i) await page.mouse.wheel({ deltaY: -100 });
    await new Promise((r) => setTimeout(r, 400));
    const deep = await timed(page, steps, (i) => page.mouse.wheel({ deltaY: i % 2 ? 100 : -100 }));
    // Steps after a rest, once the board is being drawn sharp again.
    const rested = await timed(page, 6, (i) => page.mouse.wheel({ deltaY: i % 2 ? 100 : -100 }), 400);
    await page.mouse.down();
    const pan = await timed(page, steps, (i) => page.mouse.move(cx + 12 * (i + 1), cy + 4 * (i + 1)));
    await page.mouse.up();
    await new Promise((r) => setTimeout(r, 400));
    // Three searches, each from a reset board; the median is judged.
    const search = [];
    for (let i = 0; i < 3; ++i) {
      await page.click("#reset");
      await new Promise((r) => setTimeout(r, 300));
      await page.click("#search");
      await page.keyboard.type("GND");
      search.push(...(await timed(page, 1, () => page.keyboard.press("Enter"))));
    }
    // The panel names the first hundred of GND's pads at once; its button
    // shows them all.
    const padList = await page.evaluate(() => {
      const list = document.getElementById("net-pads"), button = list.querySelector("button");
      const first = list.textContent;
      if (button) button.click();
      return { first, button: button ? button.textContent : "", all: list.textContent };
    });
    const gndPads = (await page.evaluate(() => nets.find((n) => n[0] === "GND")[1].length)) / 2;
    // The browser's own delay from an input to a page's handler: an empty
    // page with the same listeners, in the same browser.
    const blank = await browser.newPage();
    await blank.setViewport({ width: 1400, height: 900, deviceScaleFactor: 1 });
    await blank.setContent("<canvas id=c style='position:fixed;inset:0;width:100%;height:100%'></canvas><script>" +
      "window.lat=[];c.addEventListener('wheel',(e)=>{e.preventDefault();lat.push(performance.now()-e.timeStamp)},{passive:false});" +
      "c.addEventListener('mousemove',(e)=>{if(e.buttons)lat.push(performance.now()-e.timeStamp)});</script>");
    await blank.mouse.move(cx, cy);
    const floorOf = async (act) => {
      await blank.evaluate(() => { lat.length = 0; });
      for (let i = 0; i < steps; ++i) { await act(i); await new Promise((r) => setTimeout(r, 30)); }
      return blank.evaluate(() => lat.slice());
    };
    const wheelFloor = await floorOf((i) => blank.mouse.wheel({ deltaY: i % 2 ? 100 : -100 }));
    await blank.mouse.down();
    const panFloor = await floorOf((i) => blank.mouse.move(cx + 12 * (i + 1), cy));
    await blank.mouse.up();

    const sum = (list, floor) => ({
      page: round(median(list.map((f) => f.page))), pageHighest: round(highest(list.map((f) => f.page))),
      input: round(median(list.map((f) => f.input))), inputHighest: round(highest(list.map((f) => f.input))),
      browser: round(median(floor)), steps: list.length });
    const figures = {
      bytes: fs.statSync(pagePath).size, firstFrame: round(first),
      wheel: sum(wheel, wheelFloor), deepWheel: sum(deep, wheelFloor), restedWheel: sum(rested, wheelFloor),
      pan: sum(pan, panFloor),
      search: round(median(search.map((f) => f.input))), searchHighest: round(highest(search.map((f) => f.input))),
    };
    console.log(JSON.stringify(figures));
    const goal = (ok, what) => { console.log((ok ? "ok: " : "MISSED: ") + what); if (!ok) ++failures; };
    goal(errors.length === 0, "no page error" + (errors.length ? ": " + errors.join("; ") : ""));
    goal(first <= goals.firstFrame, "first frame " + figures.firstFrame + " ms after navigation (goal " + goals.firstFrame + ")");
    // A step's drawing within a frame of 60 a second. The way from the input
    // to the page is the browser's: in headless Chromium a wheel step takes
    // 18 to 33 ms to reach even an empty page, so it is reported, not judged.
    for (const [name, f] of [["wheel step", figures.wheel], ["wheel step in the copper", figures.deepWheel],
                             ["wheel step after a rest", figures.restedWheel], ["pan step", figures.pan]])
      goal(f.steps > 0 && f.page <= goals.wheel,
           name + ": drawn in " + f.page + " ms median (" + f.pageHighest + " at most), " + f.input + " ms from the input (" +
           f.inputHighest + " at most) of which the browser's own delay is " + f.browser + " ms (goal " + goals.wheel + ")");
    const named = (t) => t.split(", ").length;
    goal(named(padList.first) === 101 && padList.first.endsWith("\u2026 all " + gndPads) && padList.button === "all " + gndPads &&
         named(padList.all) === gndPads, "the panel lists GND's first 100 pads and its button all " + gndPads + ": " +
         named(padList.first) + " then " + named(padList.all));
    goal(search.length > 0 && figures.search <= goals.search,
         "search " + figures.search + " ms from Enter, median of three (" + figures.searchHighest + " at most; goal " + goals.search + ")");
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  return failures;
}

main().then((failures) => process.exit(failures === 0 ? 0 : 1), (e) => { console.log("FAILED: " + (e && e.stack ? e.stack : e)); process.exit(1); });
