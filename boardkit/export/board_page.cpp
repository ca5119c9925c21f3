#include "boardkit/export/board_page.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "boardkit/export/board_svg.h"

namespace boardkit {

namespace {

// The light theme takes its colours from the variables; the picture's own
// colours (background, holes, outline, names) follow them through CSS,
// which outranks the picture's attributes.
constexpr std::string_view kHead = R"page(<!DOCTYPE html>
<html lang="en" data-theme="dark">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<style>
:root { --bg: #142018; --fg: #eeeeee; --dim: #9aa59e; --panel: #1b2a21; --edge: #2f4537; --outline: #e8d890;
        --names: #f0f0f0; --lit: #ffffff; --chosen: #2e4a3a; --error: #ff5050; --notice: #ffb030; color-scheme: dark; }
:root[data-theme="light"] { --bg: #f6f6f0; --fg: #1e1e1e; --dim: #5f6660; --panel: #e8eae2; --edge: #c4c9bd;
        --outline: #8a7420; --names: #303030; --lit: #000000; --chosen: #c9dccf; --error: #d01010; --notice: #b86a00;
        color-scheme: light; }
html, body { margin: 0; height: 100%; overflow: hidden; background: var(--bg); color: var(--fg); font: 13px sans-serif; }
body { display: flex; flex-direction: column; }
#main { flex: 1; display: flex; min-height: 0; }
#view { flex: 1; min-width: 0; position: relative; }
#view svg { position: absolute; inset: 0; width: 100%; height: 100%; display: block; cursor: grab; }
body.measuring #view svg { cursor: crosshair; }
#view svg > rect { fill: var(--bg); }
#holes { stroke: var(--bg); }
#outline { stroke: var(--outline); }
#names, #modules { stroke: var(--names); }
#panel { width: 300px; flex: none; overflow-y: auto; padding: 6px 10px; box-sizing: border-box; background: var(--panel);
         border-left: 1px solid var(--edge); }
body.folded #panel { display: none; }
#panel h2 { font-size: 13px; margin: 10px 0 4px; }
#panel button, #status button { font: inherit; color: inherit; background: var(--bg); border: 1px solid var(--edge);
         border-radius: 3px; padding: 2px 7px; margin: 0 4px 4px 0; cursor: pointer; }
#panel button.on { background: var(--chosen); }
#layers label { display: inline-block; margin-right: 10px; white-space: nowrap; }
.swatch { display: inline-block; width: 10px; height: 10px; margin: 0 3px 0 2px; vertical-align: -1px; }
#net-search { width: 100%; box-sizing: border-box; font: inherit; color: inherit; background: var(--bg);
         border: 1px solid var(--edge); padding: 3px; }
#net-list, #finding-list { max-height: 30vh; overflow-y: auto; margin-top: 4px; }
.item { padding: 1px 4px; cursor: pointer; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.item:hover, .item.chosen { background: var(--chosen); }
.count { color: var(--dim); }
.item.error::before { content: "\25cf  "; color: var(--error); }
.item.notice::before { content: "\25cf  "; color: var(--notice); }
#net { margin-top: 6px; overflow-wrap: anywhere; }
#status { flex: none; display: flex; gap: 18px; align-items: center; height: 24px; padding: 0 8px; white-space: nowrap;
          overflow: hidden; background: var(--panel); border-top: 1px solid var(--edge); font-variant-numeric: tabular-nums; }
#status button { margin: 0; padding: 0 6px; flex: none; }
#cursor { flex: none; min-width: 30ch; }
#measured { flex: none; }
#hover { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; }
.hi { color: var(--lit); }
#markers circle { fill: none; stroke-width: 2; vector-effect: non-scaling-stroke; pointer-events: stroke; cursor: pointer; }
#markers .error { stroke: var(--error); }
#markers .notice { stroke: var(--notice); }
#markers rect { fill: none; stroke: var(--fg); stroke-width: 1; stroke-dasharray: 4 3; vector-effect: non-scaling-stroke;
                pointer-events: none; }
#measure-line { stroke: var(--fg); stroke-width: 1.5; vector-effect: non-scaling-stroke; pointer-events: none; }
#measure-line circle { fill: var(--fg); }
</style>
)page";

// The panel and the status line, after the picture.
constexpr std::string_view kPanel = R"page(</div>
<div id="panel">
<div><button id="fit" title="F">Fit</button><button id="reset" title="R">Reset</button><button id="measure" title="M: drag from point to point (or Shift and drag)">Measure</button><button id="theme" title="T">Light</button></div>
<h2>Layers</h2><div id="layers"></div>
<div id="findings" hidden><h2>Check</h2><div id="finding-sum"></div><div id="finding-list"></div></div>
<h2>Nets</h2><input id="net-search" type="search" placeholder="Find a net by name" autocomplete="off"><div id="net-list"></div>
<div id="net">Click a pad or a track to see its net.</div>
</div>
</div>
<div id="status"><span id="cursor">Point at the board</span><span id="measured"></span><span id="hover"></span><button id="fold" title="P">Hide panel</button></div>
)page";

// The page's behaviour. The picture's outer group holds the board in mils
// with Y up; the view box is what is shown.
constexpr std::string_view kScript = R"page(<script>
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
</script>
)page";

void put(ByteWriter& out, std::string_view s) { out.write(s.data(), s.size()); }

void put_number(ByteWriter& out, long v) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.write(digits, static_cast<std::size_t>(end - digits));
}

// A JavaScript string literal that is safe inside a <script> element.
void write_js_string(ByteWriter& out, std::string_view s) {
    constexpr char kHex[] = "0123456789abcdef";
    out.put('"');
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
            const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.write(esc, sizeof esc);
        } else {
            out.put(c);
        }
    }
    out.put('"');
}

std::string_view reference(const ModelModule& m) {
    return m.names.empty() ? std::string_view() : std::string_view(m.names[0].text);
}

// Each net: its name and its pads as module reference and pad name, in turn.
void write_nets(const BoardModel& board, ByteWriter& out) {
    put(out, "const nets = [\n");
    for (const ModelNet& net : board.nets) {
        out.put('[');
        write_js_string(out, net.name);
        put(out, ", [");
        bool first = true;
        for (const ModelNetPad& p : net.pads) {
            const ModelModule& m = board.modules[static_cast<std::size_t>(p.module)];
            if (!first) out.put(',');
            first = false;
            write_js_string(out, reference(m));
            out.put(',');
            write_js_string(out, m.pads[static_cast<std::size_t>(p.pad)].name);
        }
        put(out, "]],\n");
    }
    put(out, "];\n");
}

// Each module's reference and type; each pad, numbered as the picture
// numbers them: its module, name, shape, sizes, drill and centre.
void write_pads(const BoardModel& board, ByteWriter& out) {
    put(out, "const modules = [");
    for (const ModelModule& m : board.modules) {
        out.put('[');
        write_js_string(out, reference(m));
        out.put(',');
        write_js_string(out, m.type);
        put(out, "],");
    }
    put(out, "];\nconst pads = [\n");
    for (std::size_t mi = 0; mi < board.modules.size(); ++mi)
        for (const ModelPad& p : board.modules[mi].pads) {
            out.put('[');
            put_number(out, static_cast<long>(mi));
            out.put(',');
            write_js_string(out, p.name);
            for (const long v : {static_cast<long>(p.shape), long{p.size_x}, long{p.size_y}, long{p.drill}, long{p.x},
                                 long{p.y}}) {
                out.put(',');
                put_number(out, v);
            }
            put(out, "],\n");
        }
    put(out, "];\n");
}

// What a board check found, as the page lists and marks it.
class Findings {
public:
    Findings(const BoardModel& board, const BoardCheck& check) : board_(board), check_(check) {
        int pads = 0;
        for (const ModelModule& m : board.modules) {
            first_pad_.push_back(pads);
            pads += static_cast<int>(m.pads.size());
        }
    }

    void write(ByteWriter& out) {
        out_ = &out;
        put(out, "const findingSummary = ");
        write_js_string(out, findings_text(counts_of(check_)));
        put(out, ";\nconst findings = [\n");
        for (const ShortFinding& f : check_.shorts) {
            Extent e;
            std::vector<int> runs;
            for (const ModelNetPad& p : f.pads) add_pad(e, p);
            for (const RunPiece& piece : f.pieces) {
                add_piece(e, piece);
                if (runs.empty() || runs.back() != piece.run) runs.push_back(piece.run);
            }
            finding("error", "short between " + net_list(f.nets), e, e.centre(), f.pads, runs);
        }
        for (const MismatchFinding& f : check_.mismatches) {
            Extent e;
            add_piece(e, f.piece);
            const ModelTrackPoint& p = piece_point(board_, f.piece);
            finding("error",
                    "track-net mismatch: " + run_at(f.piece.run, p) + " names " + pad(f.named).net + " (pad " +
                            pad_name(f.named) + "), its copper reaches " + net_list(f.island_nets),
                    e, e.centre(), {}, {f.piece.run});
        }
        for (const UnknownNetIdFinding& f : check_.unknown_ids) {
            const ModelTrackPoint& p = piece_point(board_, f.first);
            Extent e;
            e.add(p.x, p.y, p.width / 2, p.width / 2);
            char id[8];
            std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(f.id));
            finding("error", std::string("NetId ") + id + " names no pad: " + std::to_string(f.points) +
                                     (f.points == 1 ? " point" : " points") + ", the first at " + point_text(p),
                    e, {p.x, p.y}, {}, f.runs);
        }
        for (const OpenFinding& f : check_.opens) {
            Extent e;
            std::vector<ModelNetPad> all;
            std::vector<int> runs;
            for (std::size_t i = 0; i < f.parts.size(); ++i) {
                for (const ModelNetPad& p : f.parts[i]) add_pad(e, p);
                all.insert(all.end(), f.parts[i].begin(), f.parts[i].end());
                if (i < f.part_runs.size()) runs.insert(runs.end(), f.part_runs[i].begin(), f.part_runs[i].end());
                // A part may be copper alone, with no pad: where its runs start.
                if (f.parts[i].empty() && i < f.part_runs.size())
                    for (const int run : f.part_runs[i]) add_run_start(e, run);
            }
            finding("notice", "open net " + f.net + " in " + std::to_string(f.parts.size()) + " parts", e,
                    open_marker(f, e), all, runs);
        }
        for (const DanglingFinding& f : check_.dangling) {
            const ModelTrackPoint& p = point(f.piece.run, f.point);
            Extent e;  // the loose end, not the whole segment: a zone's may cross the board
            e.add(p.x, p.y, p.width / 2, p.width / 2);
            finding("notice", "dangling end: " + run_at(f.piece.run, p) + (p.zone ? " (zone)" : ""), e, {p.x, p.y}, {},
                    {f.piece.run});
        }
        put(out, "];\n");
    }

private:
    struct Extent {
        long x0 = LONG_MAX, y0 = LONG_MAX, x1 = LONG_MIN, y1 = LONG_MIN;
        void add(long x, long y, long rx, long ry) {
            x0 = std::min(x0, x - rx);
            y0 = std::min(y0, y - ry);
            x1 = std::max(x1, x + rx);
            y1 = std::max(y1, y + ry);
        }
        ModelPoint centre() const { return {static_cast<int>((x0 + x1) / 2), static_cast<int>((y0 + y1) / 2)}; }
    };

    const ModelPad& pad(const ModelNetPad& p) const {
        return board_.modules[static_cast<std::size_t>(p.module)].pads[static_cast<std::size_t>(p.pad)];
    }
    const ModelTrackPoint& point(int run, int index) const {
        return board_.runs[static_cast<std::size_t>(run)].points[static_cast<std::size_t>(index)];
    }
    // A module without a reference: its place among the modules.
    std::string pad_name(const ModelNetPad& p) const {
        const std::string_view ref = reference(board_.modules[static_cast<std::size_t>(p.module)]);
        std::string name(ref);
        if (ref.empty()) name.append("#").append(std::to_string(p.module + 1));
        return name.append(".").append(pad(p).name);
    }
    static std::string net_list(const std::vector<std::string>& nets) {
        std::string s;
        for (std::size_t i = 0; i < nets.size(); ++i) s += (i ? ", " : "") + (nets[i].empty() ? "(no net)" : nets[i]);
        return s;
    }
    static std::string point_text(const ModelTrackPoint& p) {
        return std::to_string(p.x) + "," + std::to_string(p.y) + " on layer " + std::to_string(p.layer);
    }
    static std::string run_at(int run, const ModelTrackPoint& p) {
        return "run " + std::to_string(run + 1) + " at " + point_text(p);
    }
    void add_pad(Extent& e, const ModelNetPad& p) const {
        const ModelPad& q = pad(p);
        e.add(q.x, q.y, std::max(q.size_x, 0) / 2, std::max(q.size_y, 0) / 2);
    }
    void add_run_start(Extent& e, int run) const {
        const auto& points = board_.runs[static_cast<std::size_t>(run)].points;
        if (points.empty()) return;
        const long reach = std::max<int>(points.front().width, 0) / 2;
        e.add(points.front().x, points.front().y, reach, reach);
    }
    // An open net's marker: a pad of its smallest part that has pads (the
    // piece cut off), else the start of the first run, else the middle.
    ModelPoint open_marker(const OpenFinding& f, const Extent& e) const {
        const std::vector<ModelNetPad>* smallest = nullptr;
        for (const std::vector<ModelNetPad>& part : f.parts)
            if (!part.empty() && (!smallest || part.size() < smallest->size())) smallest = &part;
        if (smallest) {
            const ModelPad& cut = pad(smallest->front());
            return {cut.x, cut.y};
        }
        for (const std::vector<int>& runs : f.part_runs)
            for (const int run : runs) {
                const auto& points = board_.runs[static_cast<std::size_t>(run)].points;
                if (!points.empty()) return {points.front().x, points.front().y};
            }
        return e.x0 <= e.x1 ? e.centre() : ModelPoint{0, 0};
    }
    void add_piece(Extent& e, const RunPiece& piece) const {
        const ModelTrackPoint& to = point(piece.run, piece.point);
        const ModelTrackPoint& from = point(piece.run, piece.point == 0 ? 0 : piece.point - 1);
        const long reach = std::max<int>(to.width, 0) / 2;
        e.add(to.x, to.y, reach, reach);
        e.add(from.x, from.y, reach, reach);
    }
    // One finding: its level (error or notice), its text, the box it
    // zooms to, its marker, and the pads and runs whose copper it lights.
    void finding(const char* level, const std::string& text, const Extent& e, ModelPoint marker,
                 const std::vector<ModelNetPad>& pads, const std::vector<int>& runs) {
        ByteWriter& out = *out_;
        put(out, "{level:\"");
        put(out, level);
        put(out, "\",text:");
        write_js_string(out, text);
        put(out, ",at:[");
        put_number(out, marker.x);
        out.put(',');
        put_number(out, marker.y);
        put(out, "],box:[");
        put_number(out, e.x0);
        for (const long v : {e.y0, e.x1, e.y1}) {
            out.put(',');
            put_number(out, v);
        }
        put(out, "],pads:[");
        for (std::size_t i = 0; i < pads.size(); ++i) {
            if (i) out.put(',');
            put_number(out, first_pad_[static_cast<std::size_t>(pads[i].module)] + pads[i].pad);
        }
        put(out, "],runs:[");
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i) out.put(',');
            put_number(out, runs[i]);
        }
        put(out, "]},\n");
    }

    const BoardModel& board_;
    const BoardCheck& check_;
    std::vector<int> first_pad_;
    ByteWriter* out_ = nullptr;
};

}  // namespace

void write_board_page(const BoardModel& board, const BoardCheck* check, ByteWriter& out) {
    SvgOptions options;
    options.net_marks = true;
    put(out, kHead);
    put(out, "<title>");
    write_xml_text(out, board.label.empty() ? std::string_view("board") : std::string_view(board.label));
    put(out, "</title>\n</head>\n<body>\n<div id=\"main\">\n<div id=\"view\">\n");
    write_board_svg(board, options, out);
    put(out, kPanel);
    put(out, "<script>\n");
    write_nets(board, out);
    write_pads(board, out);
    if (check) {
        Findings(board, *check).write(out);
    } else {
        put(out, "const findingSummary = \"\";\nconst findings = [];\n");
    }
    put(out, "</script>\n");
    put(out, kScript);
    put(out, "</body>\n</html>\n");
}

}  // namespace boardkit
