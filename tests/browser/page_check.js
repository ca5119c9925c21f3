// Loads a board's page in headless Chromium and checks it as a user sees it:
//   node page_check.js PAGE.html RENDER.png CASE.json
// RENDER.png is librsvg's picture of the same board at the size of the
// window; CASE.json names a net, a board point on one of its pads and one
// on its copper, the number of items of the net, its pad list, and for
// some layers a board point where only that layer has copper; what the
// pad shows on hover; two pads to measure between and the measure's text;
// a net to search for; and the check finding the page was made with (its
// text and the titles of the items it lights). Prints one line a check;
// exit status 1 when one fails.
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

// The board alone, as wide as the window (no panel, no status line, no
// markers) and fitted, or the whole page again.
async function bare(page, on) {
  await page.evaluate((hide) => {
    for (const id of ["panel", "status", "marks"]) document.getElementById(id).style.display = hide ? "none" : "";
  }, on);
  await settle(page);
  await page.keyboard.press("f");
  await settle(page);
}

// Two frames later: what the last input changed is drawn.
const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

const view = (page) => page.evaluate(() => boardPage.view());
const fitted = (v) => Math.abs(v.s - v.fit) < 1e-9;

// What is lit: each item's title, and whether all of them are in view.
const litItems = (page) => page.evaluate(() => ({ titles: boardPage.lit().titles, inView: boardPage.litInView() }));

const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

// Screen pixel of a board point (mils, Y up).
async function screenPoint(page, x, y) {
  const p = await page.evaluate((bx, by) => boardPage.screen(bx, by), x, y);
  return [Math.round(p[0]), Math.round(p[1])];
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
    // The dark theme, librsvg's colours, for the comparison.
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
    await page.goto("file://" + path.resolve(pagePath), { waitUntil: "load" });
    check(errors.length === 0, "no console error" + (errors.length ? ": " + errors.join("; ") : ""));
    check(requests.length === 1, "the page loads nothing but itself (" + requests.length + " requests)");

    // The same copper where librsvg has it: pixels that are not background in
    // one and are in the other, away from the edges of shapes, are few.
    await bare(page, true);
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
    await bare(page, false);
    const [px, py] = await screenPoint(page, want.pad[0], want.pad[1]);
    await page.mouse.click(px, py);
    const lit = await page.evaluate(() => ({
      titles: boardPage.lit().titles,
      name: (document.getElementById("net-name") || {}).textContent,
      pads: (document.getElementById("net-pads") || {}).textContent,
    }));
    check(lit.titles.length === want.items && lit.titles.every((t) => t.endsWith(" net " + want.net)),
          "a click on a pad of " + want.net + " lights up its " + want.items + " pads and runs: " + JSON.stringify(lit.titles));
    check(lit.name === "Net " + want.net + ": " + want.pads.split(", ").length + " pads", "the panel names the net: " + lit.name);
    check(lit.pads === want.pads, "the panel lists its pads: " + lit.pads);
    await bare(page, true);
    const litShot = await shot(page, profile, "lit.png");
    const [lx, ly] = await screenPoint(page, want.lit[0], want.lit[1]);
    check(!near(litShot.rgb(lx, ly), plain.rgb(lx, ly), 30), "the net is drawn lit at " + want.lit.join(","));
    await bare(page, false);
    const [ex, ey] = await screenPoint(page, want.empty[0], want.empty[1]);
    await page.mouse.click(ex, ey);  // nothing there: the net goes out
    const cleared = await page.evaluate(() => boardPage.lit().titles.length);
    check(cleared === 0, "a click beside the copper puts the net out");

    // A layer's checkbox hides that layer and only it.
    for (const [layer, [x, y]] of Object.entries(want.only)) {
      await bare(page, false);
      await page.click("#show-layer-" + layer);
      await bare(page, true);
      const hidden = await shot(page, profile, "hidden-" + layer + ".png");
      const [sx, sy] = await screenPoint(page, x, y);
      check(!near(plain.rgb(sx, sy), background, 12) && near(hidden.rgb(sx, sy), background, 12),
            "unticking layer " + layer + " hides its copper at " + x + "," + y);
      for (const [other, [ox, oy]] of Object.entries(want.only)) {
        if (other === layer) continue;
        const [tx, ty] = await screenPoint(page, ox, oy);
        check(near(hidden.rgb(tx, ty), plain.rgb(tx, ty), 4), "layer " + other + " stays at " + ox + "," + oy);
      }
      await bare(page, false);
      await page.click("#show-layer-" + layer);
    }
    const layerNames = await page.evaluate(() => Array.from(document.querySelectorAll("#layers label")).map((l) =>
      [l.textContent, l.querySelector(".swatch").style.background]));
    check(JSON.stringify(layerNames.map((l) => l[0])) === JSON.stringify(want.layers) &&
          layerNames.every((l) => l[1] !== ""), "the layers are named, each with its colour: " + JSON.stringify(layerNames));

    // The wheel zooms about the pointer; a drag pans.
    const cx = Math.round(render.width / 2), cy = Math.round(render.height / 2);
    const under = (x, y) => page.evaluate((px, py) => ({ p: boardPage.board(px, py), v: boardPage.view() }), x, y);
    const before = await under(cx, cy);
    await page.mouse.move(cx, cy);
    await page.mouse.wheel({ deltaY: -100 });
    const after = await under(cx, cy);
    check(after.v.width < before.v.width && Math.abs(after.p[0] - before.p[0]) < 2 && Math.abs(after.p[1] - before.p[1]) < 2,
          "the wheel zooms in about the pointer (" + Math.round(before.v.width) + " to " + Math.round(after.v.width) + " mils wide)");
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 60, cy, { steps: 4 });
    await page.mouse.up();
    const panned = await view(page);
    check(panned.cx < after.v.cx, "a drag to the right pans the board to the right");

    // Fit and reset, each by key and by button: the board fitted again;
    // reset also shows every layer and puts out what is lit.
    const home = [want.home[0] + want.home[2] / 2, -(want.home[1] + want.home[3] / 2)];
    const sameBox = (v) => fitted(v) && Math.abs(v.cx - home[0]) < 0.5 && Math.abs(v.cy - home[1]) < 0.5;
    for (const [how, act] of [["key F", () => page.keyboard.press("f")], ["the Fit button", () => page.click("#fit")]]) {
      await page.mouse.move(cx, cy);
      await page.mouse.wheel({ deltaY: -100 });
      await act();
      check(sameBox(await view(page)), how + " fits the board in view");
    }
    for (const [how, act] of [["key R", () => page.keyboard.press("r")], ["the Reset button", () => page.click("#reset")]]) {
      await page.click("#show-layer-1");
      const [rx, ry] = await screenPoint(page, want.pad[0], want.pad[1]);
      await page.mouse.click(rx, ry);
      await page.mouse.wheel({ deltaY: -100 });
      await act();
      const state = await page.evaluate(() => ({
        ticked: document.getElementById("show-layer-1").checked,
        lit: boardPage.lit().titles.length,
      }));
      check(sameBox(await view(page)) && state.ticked && state.lit === 0,
            how + " fits the board, shows every layer and lights nothing (" + JSON.stringify(state) + ")");
    }

    // At the fitted view nothing covers the board, the panel shown or folded.
    const covered = () => page.evaluate(() => {
      const o = boardPage.outline();
      const over = (r) => r.width > 0 && r.left < o.right && r.right > o.left && r.top < o.bottom && r.bottom > o.top;
      const out = o.left < 0 || o.top < 0 || o.right > window.innerWidth || o.bottom > window.innerHeight;
      return ["panel", "status"].filter((id) => over(document.getElementById(id).getBoundingClientRect()))
        .concat(out ? ["the window's edge"] : []);
    });
    let cover = await covered();
    check(cover.length === 0, "the panel and the status line stand beside the board" + (cover.length ? ": " + cover : ""));
    await page.keyboard.press("p");
    cover = await covered();
    const folded = await page.evaluate(() => getComputedStyle(document.getElementById("panel")).display === "none");
    check(folded && cover.length === 0, "key P folds the panel away and the board stays whole in view");
    await page.keyboard.press("p");

    // The pointer's place in the board's own coordinates, in mils and mm.
    const [qx, qy] = await screenPoint(page, want.cursor[0], want.cursor[1]);
    await page.mouse.move(qx, qy);
    const place = await text(page, "cursor");
    const perPixel = 1 / (await view(page)).s;
    const got = /^(-?\d+), (-?\d+) mils \((-?[\d.]+), (-?[\d.]+) mm\)$/.exec(place);
    check(got !== null && Math.abs(got[1] - want.cursor[0]) <= perPixel + 1 && Math.abs(got[2] - want.cursor[1]) <= perPixel + 1 &&
          Math.abs(got[3] - got[1] * 0.0254) < 0.006 && Math.abs(got[4] - got[2] * 0.0254) < 0.006,
          "the pointer at " + want.cursor.join(",") + " reads " + place);

    // Hovering a pad tells what it is.
    const [hx, hy] = await screenPoint(page, want.pad[0], want.pad[1]);
    await page.mouse.move(hx, hy);
    const hovered = await text(page, "hover");
    check(hovered === want.hover, "hovering a pad shows " + hovered);

    // Measuring from pad to pad: pressed near one pad's centre, let go near
    // the other's, the distance is between the centres; the view stays.
    await page.click("#measure");
    const beforeMeasure = await view(page);
    const [ax, ay] = await screenPoint(page, want.measure.from[0], want.measure.from[1]);
    const [bx, by] = await screenPoint(page, want.measure.to[0], want.measure.to[1]);
    await page.mouse.move(ax + 2, ay - 2);
    await page.mouse.down();
    await page.mouse.move(bx - 2, by + 2, { steps: 5 });
    await page.mouse.up();
    const measured = await text(page, "measured");
    const stayed = JSON.stringify(await view(page)) === JSON.stringify(beforeMeasure);
    check(measured === want.measure.text && stayed, "a measure from pad to pad reads " + measured + (stayed ? "" : ", and the view moved"));
    await page.keyboard.press("Escape");
    check(await text(page, "measured") === "", "Escape ends measuring");

    // A net found by name: the list narrows to it with its pad count, Enter
    // lights it and brings all of it into view.
    await page.click("#search");
    await page.keyboard.type(want.search.net.toLowerCase());
    const listed = await page.evaluate(() =>
      Array.from(document.querySelectorAll("#net-list .item")).filter((i) => !i.hidden).map((i) => i.textContent));
    check(JSON.stringify(listed) === JSON.stringify([want.search.item]), "the search lists " + JSON.stringify(listed));
    await page.keyboard.press("Enter");
    const found = await litItems(page);
    check(found.titles.length === want.search.items && found.titles.every((t) => t.endsWith(" net " + want.search.net)) && found.inView,
          "Enter lights the " + want.search.items + " pads and runs of " + want.search.net + " and fits them in view: " +
          JSON.stringify(found.titles));
    await page.keyboard.press("Escape");
    await page.click("#reset");

    // The check's findings: one item and one marker each; choosing the
    // short zooms to it and lights its copper.
    const findings = await page.evaluate(() => ({
      items: Array.from(document.querySelectorAll("#finding-list .item")).map((i) => i.textContent),
      markers: findings.length,
    }));
    const at = findings.items.indexOf(want.short.text);
    check(at >= 0 && findings.markers === findings.items.length,
          "the check's " + findings.items.length + " findings are listed and marked (" + findings.markers + " markers), the short among them");
    if (at >= 0) {
      await page.click("#finding-list .item:nth-child(" + (at + 1) + ")");
      const short = await litItems(page);
      const titles = Array.from(new Set(short.titles)).sort();
      const zoomed = (await view(page)).width < want.home[2];
      check(JSON.stringify(titles) === JSON.stringify(want.short.titles.slice().sort()) && short.inView && zoomed,
            "choosing the short zooms to it and lights its copper: " + JSON.stringify(titles));
    }

    // The theme follows the system's choice until the switch is used.
    const theme = () => page.evaluate(() => [document.documentElement.getAttribute("data-theme"),
      getComputedStyle(document.body).backgroundColor]);
    check((await theme())[0] === "dark", "a system in dark mode gets the dark page");
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
    // The system's change reaches the page a moment later.
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "light", { timeout: 3000 })
      .catch(() => {});
    const light = await theme();
    await page.click("#theme");
    const switched = await theme();
    check(light[0] === "light" && switched[0] === "dark" && light[1] !== switched[1],
          "a system in light mode gets the light page (" + light[1] + "), the switch turns it dark (" + switched[1] + ")");

    check(errors.length === 0, "no console error in use" + (errors.length ? ": " + errors.join("; ") : ""));
    check(requests.length === 1, "nothing loaded in use (" + requests.length + " requests)");

    // The parts list: a row lights its modules' pads and fits them; a
    // module picked on the board, or found by reference or value, is
    // selected and described in the panel.
    await page.click("#reset");
    const rows = await page.evaluate(() => Array.from(document.querySelectorAll("#parts tbody tr"), (r) =>
      Array.from(r.cells, (c) => c.textContent)));
    check(JSON.stringify(rows) === JSON.stringify(want.parts.rows), "the parts list: " + JSON.stringify(rows));
    await page.click("#parts th[data-key=value]");
    const byValue = await page.evaluate(() => Array.from(document.querySelectorAll("#parts tbody tr"), (r) => r.cells[1].textContent));
    check(JSON.stringify(byValue) === JSON.stringify(byValue.slice().sort((a, b) => a.localeCompare(b, undefined, { numeric: true }))),
          "a click on Value sorts the list by value: " + JSON.stringify(byValue));
    const rowAt = await page.evaluate((ref) => Array.from(document.querySelectorAll("#parts tbody tr"))
      .findIndex((r) => r.cells[0].textContent === ref), want.parts.row);
    await page.click("#parts tbody tr:nth-child(" + (rowAt + 1) + ") td:nth-child(2)");
    const row = await litItems(page);
    check(row.titles.length === want.parts.pads && row.titles.every((t) => t.startsWith(want.parts.row + " pad ")) && row.inView &&
          !fitted(await view(page)), "choosing the row of " + want.parts.row + " lights its " + want.parts.pads + " pads and zooms to them");
    await page.click("#reset");
    const [mx, my] = await screenPoint(page, want.parts.module[0], want.parts.module[1]);
    await page.mouse.click(mx, my);
    const picked = await page.evaluate(() => [boardPage.selected(), (document.getElementById("part-name") || {}).textContent,
      (document.getElementById("part-nets") || {}).textContent]);
    check(picked[0] === want.parts.row && picked[1] === want.parts.text && picked[2].startsWith("nets: "),
          "a click on a module selects it: " + JSON.stringify(picked));
    for (const [q, ref] of [[want.parts.row.toLowerCase(), want.parts.row], [want.parts.value, want.parts.valueRef]]) {
      await page.click("#reset");
      await page.click("#search");
      await page.keyboard.type(q);
      await page.keyboard.press("Enter");
      const hit = await page.evaluate(() => [(document.getElementById("part-name") || {}).textContent, boardPage.lit().titles]);
      check(hit[0].includes(ref) && hit[1].length > 0 && hit[1].every((t) => t.startsWith(ref + " pad ")),
            "the search finds " + q + ": " + hit[0]);
    }

    // Placed marks: two ticked in the list, counted, kept over a reload;
    // X on the selected module marks it too.
    await page.click("#reset");
    await page.click("#placed-reset");
    for (const ref of want.parts.placed)
      await page.evaluate((r) => Array.from(document.querySelectorAll("#parts label"))
        .find((l) => l.textContent === r).querySelector("input").click(), ref);
    const count = await text(page, "placed-count");
    check(count === want.parts.placed.length + " of " + want.parts.rows.length + " placed", "the count reads " + count);
    await page.reload({ waitUntil: "load" });
    const kept = await page.evaluate(() => [boardPage.placed(), document.getElementById("placed-count").textContent]);
    check(JSON.stringify(kept[0]) === JSON.stringify(want.parts.placed) && kept[1] === count,
          "after a reload the same parts are placed: " + JSON.stringify(kept));
    await page.evaluate((r) => Array.from(document.querySelectorAll("#parts label span")).find((s) => s.textContent === r).click(),
                        want.parts.row);
    await page.keyboard.press("x");
    const withKey = await page.evaluate(() => boardPage.placed());
    check(withKey.includes(want.parts.row), "key X marks the selected part placed: " + JSON.stringify(withKey));
    await page.click("#placed-reset");
    check(await text(page, "placed-count") === "0 of " + want.parts.rows.length + " placed", "Reset marks clears them");

    // A shared address gives the same view: zoomed, a layer hidden, a net lit.
    await page.click("#reset");
    const [sx, sy] = await screenPoint(page, want.pad[0], want.pad[1]);
    await page.mouse.click(sx, sy);
    await page.mouse.move(sx, sy);
    await page.mouse.wheel({ deltaY: -100 });
    await page.click("#show-layer-2");
    await new Promise((r) => setTimeout(r, 400));
    const shared = await page.evaluate(() => ({ url: location.href, view: boardPage.view(), lit: boardPage.lit().titles,
      layer2: document.getElementById("show-layer-2").checked }));
    const other = await browser.newPage();
    await other.setViewport(page.viewport());
    await other.goto(shared.url, { waitUntil: "load" });
    const opened = await other.evaluate(() => ({ url: location.href, view: boardPage.view(), lit: boardPage.lit().titles,
      layer2: document.getElementById("show-layer-2").checked }));
    const sameView = ["cx", "cy"].every((k) => Math.abs(opened.view[k] - shared.view[k]) < 1.5) &&
      Math.abs(opened.view.s / shared.view.s - 1) < 0.01;
    check(shared.url.includes("#view=") && sameView && JSON.stringify(opened.lit) === JSON.stringify(shared.lit) &&
          opened.layer2 === false, "the address " + shared.url.replace(/^.*#/, "#") + " opens the same view");
    await other.close();

    // ? lists every key; a print is the board alone.
    await page.keyboard.press("?");
    const keyList = await page.evaluate(() => !document.getElementById("keys").hidden &&
      Array.from(document.querySelectorAll("#keys td:first-child"), (td) => td.textContent).join(" "));
    check(typeof keyList === "string" && ["F", "R", "M", "X", "T", "P", "?"].every((k) => keyList.split(" ").includes(k)),
          "? shows the keys: " + keyList);
    await page.keyboard.press("Escape");
    await page.emulateMediaType("print");
    const printed = await page.evaluate(() => ["panel", "status"].map((id) => getComputedStyle(document.getElementById(id)).display));
    check(printed.every((d) => d === "none"), "a print has no panel and no status line");
    await page.emulateMediaType(null);

    check(errors.length === 0, "no console error with the parts" + (errors.length ? ": " + errors.join("; ") : ""));
    check(requests.every((r) => r.startsWith("file://")), "nothing but the page loaded: " + JSON.stringify(requests));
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
