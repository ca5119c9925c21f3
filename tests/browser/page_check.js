// Loads a board's page in headless Chromium and checks it as a user sees it:
//   node page_check.js PAGE.html RENDER.png CASE.json
// RENDER.png is librsvg's picture of the same board at the size of the
// window; CASE.json names a net, a board point on one of its pads and one
// on its copper, the number of items of the net, its pad list, and for
// some layers a board
// point where only that layer has copper. Prints one line a check; exit
// status 1 when one fails.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");
const { readPng } = require("./png");

const [pagePath, renderPath, casePath] = process.argv.slice(2);
const want = JSON.parse(fs.readFileSync(casePath, "utf8"));
const background = [0x14, 0x20, 0x18];
let failures = 0;

function check(ok, what) {
  console.log((ok ? "ok: " : "FAILED: ") + what);
  if (!ok) ++failures;
}

const near = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

// Screen pixel of a board point (mils, Y up).
async function screenPoint(page, x, y) {
  return page.evaluate((bx, by) => {
    const g = document.querySelector("#view svg > g");
    const p = new DOMPoint(bx, by).matrixTransform(g.getScreenCTM());
    return [Math.round(p.x), Math.round(p.y)];
  }, x, y);
}

async function shot(page, dir, name) {
  const file = path.join(dir, name);
  await page.screenshot({ path: file });
  return readPng(file);
}

async function main() {
  const render = readPng(renderPath);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "boardkit-chromium-"));
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    args,
  });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
    page.on("pageerror", (e) => errors.push(String(e)));
    page.on("requestfailed", (r) => errors.push("request failed: " + r.url()));
    const requests = [];
    page.on("request", (r) => requests.push(r.url()));
    await page.setViewport({ width: render.width, height: render.height, deviceScaleFactor: 1 });
    await page.goto("file://" + path.resolve(pagePath), { waitUntil: "load" });
    check(errors.length === 0, "no console error" + (errors.length ? ": " + errors.join("; ") : ""));
    check(requests.length === 1, "the page loads nothing but itself (" + requests.length + " requests)");

    // The same copper where librsvg has it: pixels that are not background in
    // one and are in the other, away from the edges of shapes, are few.
    await page.evaluate(() => { document.getElementById("panel").style.display = "none"; });
    const plain = await shot(page, profile, "plain.png");
    let ink = 0, disagree = 0, off = 0;
    for (let y = 0; y < render.height; ++y)
      for (let x = 0; x < render.width; ++x) {
        const a = render.rgb(x, y), b = plain.rgb(x, y);
        const inkA = !near(a, background, 12), inkB = !near(b, background, 12);
        if (inkA) ++ink;
        if (inkA !== inkB) ++disagree;
        else if (inkA && !near(a, b, 40)) ++off;
      }
    check(ink > 1000, "the render has copper (" + ink + " pixels)");
    check(disagree <= ink * 0.03, "copper pixels agree with librsvg: " + disagree + " of " + ink + " differ in place");
    check(off <= ink * 0.03, "copper colours agree with librsvg: " + off + " of " + ink + " differ in colour");

    // A click on a pad lights up exactly the items of its net.
    await page.evaluate(() => { document.getElementById("panel").style.display = ""; });
    const [px, py] = await screenPoint(page, want.pad[0], want.pad[1]);
    await page.mouse.click(px, py);
    const lit = await page.evaluate((net) => {
      const all = Array.from(document.querySelectorAll("#view svg [data-net]"));
      const ofNet = (el) => {
        const t = el.querySelector("title");
        return t !== null && t.textContent.endsWith(" net " + net);
      };
      return {
        lit: all.filter((el) => el.classList.contains("hi")).length,
        litOfNet: all.filter((el) => el.classList.contains("hi") && ofNet(el)).length,
        ofNet: all.filter(ofNet).length,
        name: (document.getElementById("net-name") || {}).textContent,
        pads: (document.getElementById("net-pads") || {}).textContent,
      };
    }, want.net);
    check(lit.lit === want.items && lit.litOfNet === want.items && lit.ofNet === want.items,
          "a click on a pad of " + want.net + " lights up its " + want.items + " items (lit " + lit.lit + ", of the net " +
          lit.litOfNet + " of " + lit.ofNet + ")");
    check(lit.name === "Net " + want.net + ": " + want.pads.split(", ").length + " pads", "the panel names the net: " + lit.name);
    check(lit.pads === want.pads, "the panel lists its pads: " + lit.pads);
    await page.evaluate(() => { document.getElementById("panel").style.display = "none"; });
    const litShot = await shot(page, profile, "lit.png");
    const [lx, ly] = await screenPoint(page, want.lit[0], want.lit[1]);
    check(!near(litShot.rgb(lx, ly), plain.rgb(lx, ly), 30), "the net is drawn lit at " + want.lit.join(","));
    await page.mouse.click(1, render.height - 2);  // nothing there: the net goes out
    const cleared = await page.evaluate(() => document.querySelectorAll("#view svg .hi").length);
    check(cleared === 0, "a click beside the copper puts the net out");

    // A layer's checkbox hides that layer and only it.
    for (const [layer, [x, y]] of Object.entries(want.only)) {
      await page.evaluate(() => { document.getElementById("panel").style.display = ""; });
      await page.click("#show-layer-" + layer);
      await page.evaluate(() => { document.getElementById("panel").style.display = "none"; });
      const hidden = await shot(page, profile, "hidden-" + layer + ".png");
      const [sx, sy] = await screenPoint(page, x, y);
      check(!near(plain.rgb(sx, sy), background, 12) && near(hidden.rgb(sx, sy), background, 12),
            "unticking layer " + layer + " hides its copper at " + x + "," + y);
      for (const [other, [ox, oy]] of Object.entries(want.only)) {
        if (other === layer) continue;
        const [tx, ty] = await screenPoint(page, ox, oy);
        check(near(hidden.rgb(tx, ty), plain.rgb(tx, ty), 4), "layer " + other + " stays at " + ox + "," + oy);
      }
      await page.evaluate(() => { document.getElementById("panel").style.display = ""; });
      await page.click("#show-layer-" + layer);
    }

    // The wheel zooms about the pointer; a drag pans.
    const cx = Math.round(render.width / 2), cy = Math.round(render.height / 2);
    const before = await page.evaluate((x, y) => {
      const svg = document.querySelector("#view svg");
      const p = new DOMPoint(x, y).matrixTransform(svg.getScreenCTM().inverse());
      return { w: svg.viewBox.baseVal.width, x: p.x, y: p.y };
    }, cx, cy);
    await page.mouse.move(cx, cy);
    await page.mouse.wheel({ deltaY: -100 });
    const after = await page.evaluate((x, y) => {
      const svg = document.querySelector("#view svg");
      const p = new DOMPoint(x, y).matrixTransform(svg.getScreenCTM().inverse());
      return { w: svg.viewBox.baseVal.width, x: p.x, y: p.y, left: svg.viewBox.baseVal.x };
    }, cx, cy);
    check(after.w < before.w && Math.abs(after.x - before.x) < 2 && Math.abs(after.y - before.y) < 2,
          "the wheel zooms in about the pointer (" + before.w + " to " + after.w + " mils wide)");
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 60, cy, { steps: 4 });
    await page.mouse.up();
    const panned = await page.evaluate(() => document.querySelector("#view svg").viewBox.baseVal.x);
    check(panned < after.left, "a drag to the right pans the board to the right");
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then(
  () => {
    console.log(failures === 0 ? "page checks passed" : failures + " page checks failed");
    process.exit(failures === 0 ? 0 : 1);
  },
  (e) => {
    console.log("FAILED: " + (e && e.stack ? e.stack : e));
    process.exit(1);
  });
