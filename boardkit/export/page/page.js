"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  const svg = document.querySelector("#view svg");
  const board = svg.querySelector(":scope > g");
  const box = svg.viewBox.baseVal;
  const home = { x: box.x, y: box.y, width: box.width, height: box.height };
  const NS = svg.namespaceURI;
  const shapes = ["round", "rectangle", "obround", "SMD", "finger"];
  const info = $("net");
  const mm = (mils) => (mils * 0.0254).toFixed(2);
  const milsText = (v) => (Number.isInteger(v) ? String(v) : v.toFixed(1));
  const toward = (x, y, el) => new DOMPoint(x, y).matrixTransform(el.getScreenCTM().inverse());
  const at = (e) => toward(e.clientX, e.clientY, svg);      // view box units
  const onBoard = (e) => toward(e.clientX, e.clientY, board);  // board mils, Y up
  const toView = (x, y) =>
    new DOMPoint(x, y).matrixTransform(svg.getScreenCTM().inverse().multiply(board.getScreenCTM()));
  const add = (parent, tag, attrs) => {
    const el = document.createElementNS(NS, tag);
    for (const k in attrs) el.setAttribute(k, attrs[k]);
    parent.appendChild(el);
    return el;
  };
  const overlay = add(board, "g", { id: "markers" });
  const ruler = add(board, "g", { id: "measure-line" });

  // Marks keep their size on the screen.
  function sized() {
    const perPixel = 1 / svg.getScreenCTM().a;
    for (const c of svg.querySelectorAll("#markers circle")) c.setAttribute("r", 9 * perPixel);
    for (const c of ruler.querySelectorAll("circle")) c.setAttribute("r", 3 * perPixel);
  }
  function setBox(b) {
    box.x = b.x; box.y = b.y; box.width = b.width; box.height = b.height;
    sized();
  }
  // Shows a box of the board (mils) with a margin, at least `least` mils across.
  function zoomTo(x0, y0, x1, y1, least) {
    const a = toView(x0, y0), b = toView(x1, y1);
    const w = Math.max(Math.abs(b.x - a.x) * 1.25, least), h = Math.max(Math.abs(b.y - a.y) * 1.25, least);
    const cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
    setBox({ x: cx - w / 2, y: cy - h / 2, width: w, height: h });
  }
  const fit = () => setBox(home);

  // Zoom about the pointer with the wheel; a drag pans, or measures in
  // measure mode or with Shift; a click that is not a drag picks the net
  // of the pad or track under the pointer.
  svg.addEventListener("wheel", (e) => {
    e.preventDefault();
    const p = at(e), k = e.deltaY > 0 ? 1.25 : 0.8;
    setBox({ x: p.x - (p.x - box.x) * k, y: p.y - (p.y - box.y) * k, width: box.width * k, height: box.height * k });
  }, { passive: false });
  let grab = null, moved = false, downX = 0, downY = 0, measureMode = false, from = null, to = null, dragging = false;
  // A point to measure from or to: the centre of the pad under the pointer
  // (the nearest, where pads overlap), or the pointer's mil.
  function snap(e) {
    const p = onBoard(e);
    let best = null, bestD = Infinity;
    for (const q of pads) {
      const dx = Math.abs(p.x - q[6]), dy = Math.abs(p.y - q[7]);
      if (dx > q[3] / 2 || dy > q[4] / 2 || dx + dy >= bestD) continue;
      best = q;
      bestD = dx + dy;
    }
    return best ? { x: best[6], y: best[7] } : { x: Math.round(p.x), y: Math.round(p.y) };
  }
  function drawRuler() {
    ruler.replaceChildren();
    if (!from) { $("measured").textContent = ""; return; }
    add(ruler, "line", { x1: from.x, y1: from.y, x2: to.x, y2: to.y });
    add(ruler, "circle", { cx: from.x, cy: from.y });
    add(ruler, "circle", { cx: to.x, cy: to.y });
    sized();
    const dx = to.x - from.x, dy = to.y - from.y, d = Math.hypot(dx, dy);
    $("measured").textContent = "distance " + milsText(d) + " mils (" + mm(d) + " mm), dX " + dx + " dY " + dy +
      " mils (" + mm(dx) + ", " + mm(dy) + " mm)";
  }
  function setMeasure(on) {
    measureMode = on;
    document.body.classList.toggle("measuring", on);
    $("measure").classList.toggle("on", on);
    if (!on) { from = null; drawRuler(); }
  }
  svg.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    moved = false; downX = e.clientX; downY = e.clientY;
    if (measureMode || e.shiftKey) {
      e.preventDefault();
      from = to = snap(e);
      dragging = true;
      drawRuler();
      return;
    }
    grab = at(e);
  });
  window.addEventListener("mousemove", (e) => {
    if (!grab && !dragging) return;
    if (Math.abs(e.clientX - downX) + Math.abs(e.clientY - downY) > 3) moved = true;
    if (dragging) { to = snap(e); drawRuler(); return; }
    if (!moved) return;
    const p = at(e);
    box.x -= p.x - grab.x;
    box.y -= p.y - grab.y;
  });
  window.addEventListener("mouseup", () => { grab = null; dragging = false; });

  // Where the pointer is on the board, and what is under it.
  const cursor = $("cursor"), hover = $("hover");
  svg.addEventListener("mousemove", (e) => {
    const p = onBoard(e), x = Math.round(p.x), y = Math.round(p.y);
    cursor.textContent = x + ", " + y + " mils (" + mm(x) + ", " + mm(y) + " mm)";
    hover.textContent = describe(e.target);
  });
  svg.addEventListener("mouseleave", () => { hover.textContent = ""; });
  function describe(target) {
    const padEl = target.closest("[data-pad]");
    if (padEl) {
      const p = pads[Number(padEl.getAttribute("data-pad"))];
      const n = Number(padEl.getAttribute("data-net"));
      let s = "module " + modules[p[0]][0] + " (" + modules[p[0]][1] + "), pad " + p[1] + ", " +
        (n >= 0 && n < nets.length ? "net " + nets[n][0] : "no net") + ", " + shapes[p[2]] + " " + p[3] + " x " + p[4] +
        " mils (" + mm(p[3]) + " x " + mm(p[4]) + " mm), ";
      s += p[5] > 0 ? "drill " + p[5] + " mils (" + mm(p[5]) + " mm)" : "no drill";
      return s;
    }
    const el = target.closest("[data-net], #names path, #markers circle");
    const t = el && el.querySelector("title");
    return t ? t.textContent : "";
  }

  // Lit items: a net, or the copper of a finding.
  let lit = [];
  function light(items) {
    for (const el of lit) el.classList.remove("hi");
    lit = Array.from(items);
    for (const el of lit) el.classList.add("hi");
  }
  function boundsOf(items) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const el of items) {
      const b = el.getBBox();
      if (b.width === 0 && b.height === 0 && b.x === 0 && b.y === 0) continue;
      x0 = Math.min(x0, b.x); y0 = Math.min(y0, b.y);
      x1 = Math.max(x1, b.x + b.width); y1 = Math.max(y1, b.y + b.height);
    }
    return x0 <= x1 ? [x0, y0, x1, y1] : null;
  }
  function showNet(n, first) {
    info.replaceChildren();
    if (first) {
      const line = document.createElement("div");
      line.textContent = first;
      info.appendChild(line);
    }
    if (n < 0 || n >= nets.length) { light([]); return []; }
    const items = svg.querySelectorAll('[data-net="' + n + '"]');
    light(items);
    const net = nets[n], names = [];
    for (let i = 0; i + 1 < net[1].length; i += 2) names.push(net[1][i] + " " + net[1][i + 1]);
    const head = document.createElement("div");
    head.textContent = "Net " + net[0] + ": " + names.length + " pads";
    head.id = "net-name";
    const list = document.createElement("div");
    list.textContent = names.join(", ");
    list.id = "net-pads";
    info.appendChild(head);
    info.appendChild(list);
    return items;
  }
  svg.addEventListener("click", (e) => {
    if (moved || measureMode || e.shiftKey) return;
    const item = e.target.closest("[data-net]");
    if (!item) { showNet(-1, ""); choose(null); return; }
    const what = item.querySelector("title");
    showNet(Number(item.getAttribute("data-net")), what ? what.textContent : "");
  });

  // The layers, top first, each with its colour.
  const layerBoxes = [];
  for (const g of Array.from(svg.querySelectorAll("g[data-layer]")).reverse()) {
    const n = Number(g.getAttribute("data-layer"));
    const label = document.createElement("label");
    const check = document.createElement("input");
    check.type = "checkbox";
    check.checked = true;
    check.id = "show-layer-" + n;
    check.addEventListener("change", () => { g.style.display = check.checked ? "" : "none"; });
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = g.getAttribute("color");
    label.append(check, swatch, n === 1 ? "top (1)" : n === 2 ? "bottom (2)" : "inner " + n);
    $("layers").appendChild(label);
    layerBoxes.push(check);
  }

  // The nets by name with their pad counts; the search box narrows them,
  // Enter takes the one of that name or the first shown.
  let chosen = null;
  function choose(item) {
    if (chosen) chosen.classList.remove("chosen");
    chosen = item;
    if (item) { item.classList.add("chosen"); item.scrollIntoView({ block: "nearest" }); }
  }
  function chooseNet(n, item) {
    choose(item);
    const b = boundsOf(showNet(n, ""));
    if (b) zoomTo(b[0], b[1], b[2], b[3], 200);
  }
  const search = $("net-search");
  const netItems = nets.map((net, n) => {
    const item = document.createElement("div");
    item.className = "item";
    item.dataset.net = n;
    const count = document.createElement("span");
    count.className = "count";
    count.textContent = " " + net[1].length / 2 + (net[1].length === 2 ? " pad" : " pads");
    item.append(net[0], count);
    item.addEventListener("click", () => chooseNet(n, item));
    return item;
  });
  netItems.sort((a, b) => nets[a.dataset.net][0].localeCompare(nets[b.dataset.net][0], undefined, { numeric: true }));
  $("net-list").append(...netItems);
  search.addEventListener("input", () => {
    const q = search.value.trim().toLowerCase();
    for (const item of netItems) item.hidden = q !== "" && !nets[item.dataset.net][0].toLowerCase().includes(q);
  });
  search.addEventListener("keydown", (e) => {
    if (e.key !== "Enter") return;
    const q = search.value.trim().toLowerCase();
    const item = netItems.find((i) => nets[i.dataset.net][0].toLowerCase() === q) || netItems.find((i) => !i.hidden);
    if (item) chooseNet(Number(item.dataset.net), item);
  });

  // The check's findings: a list, and a marker at each; choosing one
  // zooms to it and lights its copper.
  let byPad = null, byRun = null;
  function indexItems() {
    byPad = new Map(); byRun = new Map();
    const put = (map, key, el) => { if (!map.has(key)) map.set(key, []); map.get(key).push(el); };
    for (const el of svg.querySelectorAll("[data-pad]")) put(byPad, Number(el.getAttribute("data-pad")), el);
    for (const el of svg.querySelectorAll("[data-run]")) put(byRun, Number(el.getAttribute("data-run")), el);
  }
  const findingItems = findings.map((f, i) => {
    const item = document.createElement("div");
    item.className = "item " + f.level;
    item.textContent = f.text;
    item.title = f.text;
    item.addEventListener("click", () => chooseFinding(i));
    const mark = add(overlay, "circle", { cx: f.at[0], cy: f.at[1], class: f.level });
    add(mark, "title", {}).textContent = f.text;
    mark.addEventListener("click", (e) => { e.stopPropagation(); chooseFinding(i); });
    return item;
  });
  function chooseFinding(i) {
    const f = findings[i];
    if (!byPad) indexItems();
    choose(findingItems[i]);
    const items = [];
    for (const p of f.pads) items.push(...(byPad.get(p) || []));
    for (const r of f.runs) items.push(...(byRun.get(r) || []));
    light(items);
    info.textContent = f.text;
    for (const old of overlay.querySelectorAll("rect")) old.remove();
    add(overlay, "rect", { x: f.box[0], y: f.box[1], width: f.box[2] - f.box[0], height: f.box[3] - f.box[1] });
    zoomTo(f.box[0], f.box[1], f.box[2], f.box[3], 300);
  }
  if (findings.length || findingSummary) {
    $("findings").hidden = false;
    $("finding-sum").textContent = findingSummary;
    $("finding-list").append(...findingItems);
  }

  // Theme: the system's choice until the switch is used.
  const systemLight = window.matchMedia("(prefers-color-scheme: light)");
  let theme = null;
  function applyTheme() {
    const t = theme || (systemLight.matches ? "light" : "dark");
    document.documentElement.setAttribute("data-theme", t);
    $("theme").textContent = t === "light" ? "Dark" : "Light";
  }
  systemLight.addEventListener("change", applyTheme);
  const switchTheme = () => {
    theme = document.documentElement.getAttribute("data-theme") === "light" ? "dark" : "light";
    applyTheme();
  };
  applyTheme();

  function reset() {
    for (const check of layerBoxes) if (!check.checked) check.click();
    setMeasure(false);
    search.value = "";
    search.dispatchEvent(new Event("input"));
    light([]);
    choose(null);
    for (const old of overlay.querySelectorAll("rect")) old.remove();
    info.textContent = "Click a pad or a track to see its net.";
    fit();
  }
  const fold = () => {
    const folded = document.body.classList.toggle("folded");
    $("fold").textContent = folded ? "Show panel" : "Hide panel";
    sized();
  };
  $("fit").addEventListener("click", fit);
  $("reset").addEventListener("click", reset);
  $("measure").addEventListener("click", () => setMeasure(!measureMode));
  $("theme").addEventListener("click", switchTheme);
  $("fold").addEventListener("click", fold);
  const keys = { f: fit, r: reset, m: () => setMeasure(!measureMode), t: switchTheme, p: fold,
                 Escape: () => setMeasure(false) };
  window.addEventListener("keydown", (e) => {
    if (e.target instanceof HTMLInputElement && e.target.type !== "checkbox") return;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const act = keys[e.key.length === 1 ? e.key.toLowerCase() : e.key];
    if (act) { e.preventDefault(); act(); }
  });
  window.addEventListener("resize", sized);
  sized();
})();
