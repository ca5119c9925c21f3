"use strict";
// The board page's behaviour. The board comes as compact arrays (`board`,
// `nets`, `findings`, written before this script) and is drawn on a canvas:
// each copper layer's pads, tracks and texts are paths made once, in board
// mils with Y up; a view is a centre and a scale. A wheel step or a pan
// moves the last full drawing at once and draws the board sharp again when
// the pointer rests. A grid of the pads and segments answers what is under
// the pointer, for hover, clicks and the measuring tool's snapping.
(function () {
  const $ = (id) => document.getElementById(id);
  const B = board;
  const PAD = 9;  // numbers a pad: module, shape, size x, size y, drill, x, y, net, layers
  const padCount = B.pads.length / PAD;
  const runCount = B.runStarts.length - 1;
  const shapes = ["round", "rectangle", "obround", "SMD", "finger"];
  const SMD = 3, OBROUND = 2, ROUND = 0;
  const mm = (mils) => (mils * 0.0254).toFixed(2);
  const milsText = (v) => (Number.isInteger(v) ? String(v) : v.toFixed(1));
  const pad = (i, k) => B.pads[i * PAD + k];
  const padX = (i) => pad(i, 5), padY = (i) => pad(i, 6);
  const ptX = (k) => B.points[4 * k], ptY = (k) => B.points[4 * k + 1];
  const ptW = (k) => B.points[4 * k + 2], ptLayer = (k) => B.points[4 * k + 3] & 31;
  const ptZone = (k) => B.points[4 * k + 3] >= 32;
  const byName = (a, b) => a.localeCompare(b, undefined, { numeric: true });

  // Which run each point is of; each module's pads; each net's pads and runs.
  const runOfPoint = new Int32Array(B.points.length / 4);
  for (let r = 0; r < runCount; ++r) runOfPoint.fill(r, B.runStarts[r], B.runStarts[r + 1]);
  const firstPad = [], padsOfNet = nets.map(() => []), runsOfNet = nets.map(() => []);
  for (let i = 0; i < padCount; ++i) {
    const m = pad(i, 0);
    if (firstPad[m] === undefined) firstPad[m] = i;
    if (pad(i, 7) >= 0) padsOfNet[pad(i, 7)].push(i);
  }
  const padsOf = (m) => {
    const out = [];
    for (let i = firstPad[m]; i !== undefined && i < padCount && pad(i, 0) === m; ++i) out.push(i);
    return out;
  };
  for (let r = 0; r < runCount; ++r) if (B.runNets[r] >= 0) runsOfNet[B.runNets[r]].push(r);
  const reference = (m) => B.modules[m][0] || "#" + (m + 1);
  const padTitle = (i) => {
    const n = pad(i, 7);
    return B.modules[pad(i, 0)][0] + " pad " + B.padNames[i] + " " + (n >= 0 ? "net " + nets[n][0] : "no net");
  };
  const runTitle = (r) => (ptZone(B.runStarts[r]) ? "zone " : "track ") +
    (B.runNets[r] >= 0 ? "net " + nets[B.runNets[r]][0] : "no net");

  // ---- Paths: the stroke font, pads, runs, texts ----
  const fontCell = 6, fontHeight = 6;
  const toward0 = (v) => (v < 0 ? Math.ceil(v) : Math.floor(v));
  // A text's strokes at its place, rounded to whole mils as every other
  // picture of the board rounds them.
  // A mirrored text fills the box it would fill unmirrored (its cells but
  // the last one's blank side), its strokes mirrored across it, then turned.
  function textStrokes(path, text, x, y, h, v, turns, mirrored) {
    const box = text.length === 0 ? 0 : toward0((2 * ((text.length - 1) * fontCell + fontCell - 2) * h + fontCell) /
                                                 (2 * fontCell));
    for (let i = 0; i < text.length; ++i) {
      let c = text.charCodeAt(i);
      if (c < 0x20 || c > 0x7e) c = 0x3f;
      const g = B.font[c - 0x20], cell = i * fontCell;
      let n = 0;
      for (let k = 0; k <= g.length; ++k) {
        if (k === g.length || g[k] === " ") { n = 0; continue; }
        const gx = cell + (g.charCodeAt(k) - 48), gy = g.charCodeAt(k + 1) - 48 - 2;
        ++k;
        const dx = toward0((2 * gx * h + fontCell) / (2 * fontCell));
        const dy = gy >= 0 ? toward0((2 * gy * v + fontHeight) / (2 * fontHeight))
                           : -toward0((-2 * gy * v + fontHeight) / (2 * fontHeight));
        const mx = mirrored ? box - dx : dx;
        let px = mx, py = dy;
        if (turns === 1) { px = -dy; py = mx; }
        if (turns === 2) { px = -mx; py = -dy; }
        if (turns === 3) { px = dy; py = -mx; }
        if (n === 0) path.moveTo(x + px, y + py);
        path.lineTo(x + px, y + py);
        ++n;
      }
    }
  }
  const strokeWidth = (v) => (Math.trunc(v / 8) > 1 ? Math.trunc(v / 8) : 1);
  function addPad(path, i) {
    const x = padX(i), y = padY(i), sx = Math.max(pad(i, 2), 0), sy = Math.max(pad(i, 3), 0), shape = pad(i, 1);
    if (shape === ROUND) {
      path.moveTo(x + sx / 2, y);
      path.ellipse(x, y, sx / 2, sy / 2, 0, 0, 2 * Math.PI);
    } else if (shape === OBROUND) {
      path.roundRect(x - sx / 2, y - sy / 2, sx, sy, Math.min(sx, sy) / 2);
    } else {
      path.rect(x - sx / 2, y - sy / 2, sx, sy);
    }
  }
  // Paths of a few thousand items each, so that a drawing can stop between
  // them and let the pointer in.
  const CHUNK = 2000;
  function chunks() {
    const list = [new Path2D()];
    let n = 0;
    return { list, next: () => { if (++n % CHUNK === 0) list.push(new Path2D()); return list[list.length - 1]; } };
  }
  // Each copper layer's paths of the runs in `runList` (every run when it
  // is null), in one pass over their points: filled (dots) and stroked by
  // width (tracks, zones, and with `withTexts` the layer's texts).
  function runPaths(runList, withTexts) {
    const byLayer = new Map();
    const of = (layer) => {
      let l = byLayer.get(layer);
      if (!l) byLayer.set(layer, (l = { fill: chunks(), strokes: new Map() }));
      return l;
    };
    const strokeOf = (layer, w) => {
      const strokes = of(layer).strokes;
      if (!strokes.has(w)) strokes.set(w, chunks());
      return strokes.get(w).next();
    };
    const count = runList ? runList.length : runCount;
    for (let j = 0; j < count; ++j) {
      const r = runList ? runList[j] : j;
      const a = B.runStarts[r], b = B.runStarts[r + 1];
      if (b - a === 1) {
        const f = of(ptLayer(a)).fill.next();
        f.moveTo(ptX(a) + ptW(a) / 2, ptY(a));
        f.arc(ptX(a), ptY(a), Math.max(ptW(a), 0) / 2, 0, 2 * Math.PI);
        continue;
      }
      // A track goes on while its layer and width stay the same.
      let open = null, openLayer = -1, openW = -1;
      for (let k = a + 1; k < b; ++k) {
        const layer = ptLayer(k), w = Math.max(ptW(k), 0);
        if (open === null || layer !== openLayer || w !== openW) {
          open = strokeOf(layer, w);
          openLayer = layer;
          openW = w;
          open.moveTo(ptX(k - 1), ptY(k - 1));
        }
        open.lineTo(ptX(k), ptY(k));
      }
    }
    if (withTexts)
      for (const t of B.texts) textStrokes(strokeOf(t[0], strokeWidth(t[4])), t[7], t[1], t[2], t[3], t[4], t[5], t[6] === 1);
    const out = new Map();
    for (const [layer, l] of byLayer)
      out.set(layer, { fill: l.fill.list, strokes: new Map(Array.from(l.strokes, ([w, c]) => [w, c.list])) });
    return out;
  }
  const boardRuns = runPaths(null, true);
  const noCopper = { fill: [], strokes: new Map() };
  const layers = B.layers.map(([n, colour]) => ({ n, colour, shown: true, paths: boardRuns.get(n) || noCopper }));
  // The pads in `padList` (every pad when it is null), grouped by the
  // layers they cover: a pad is drawn once, whatever layers it is on, when
  // one of them is shown.
  function padPaths(padList) {
    const groups = new Map();
    const count = padList ? padList.length : padCount;
    for (let j = 0; j < count; ++j) {
      const i = padList ? padList[j] : j, bits = pad(i, 8);
      if (!groups.has(bits)) groups.set(bits, chunks());
      addPad(groups.get(bits).next(), i);
    }
    return Array.from(groups, ([bits, c]) => ({ bits, paths: { fill: c.list, strokes: new Map() } }));
  }
  const boardPads = padPaths(null);
  const outline = new Path2D();
  for (const e of B.outline) {
    for (let k = 0; k < e.length; k += 2) (k === 0 ? outline.moveTo : outline.lineTo).call(outline, e[k], e[k + 1]);
    if (e.length === 2) outline.lineTo(e[0], e[1]);
  }
  const extents = new Path2D(), names = new Path2D(), holes = new Path2D();
  B.modules.forEach((m) => {
    if (m[3]) extents.rect(m[3][0], m[3][1], m[3][2] - m[3][0], m[3][3] - m[3][1]);
    if (m[4]) textStrokes(names, m[0], m[4][0], m[4][1], m[4][2], m[4][3], 0, false);
    else { names.moveTo(m[5] - 9, m[6]); names.lineTo(m[5] + 9, m[6]); names.moveTo(m[5], m[6] - 9); names.lineTo(m[5], m[6] + 9); }
  });
  for (let i = 0; i < padCount; ++i)
    if (pad(i, 4) > 0 && pad(i, 1) !== SMD) {
      holes.moveTo(padX(i) + pad(i, 4) / 2, padY(i));
      holes.arc(padX(i), padY(i), pad(i, 4) / 2, 0, 2 * Math.PI);
    }

  // ---- The grid of pads and segments, for what is under the pointer ----
  const grid = (() => {
    const hx = B.home[0], hy = -(B.home[1] + B.home[3]), hw = Math.max(B.home[2], 1), hh = Math.max(B.home[3], 1);
    const items = padCount + B.points.length / 4;
    const cell = Math.max(20, Math.sqrt((hw * hh) / Math.max(items / 4, 1)));
    const nx = Math.max(1, Math.min(2048, Math.ceil(hw / cell))), ny = Math.max(1, Math.min(2048, Math.ceil(hh / cell)));
    const cw = hw / nx, ch = hh / ny;
    const cells = new Map();
    const cx = (x) => Math.min(nx - 1, Math.max(0, Math.floor((x - hx) / cw)));
    const cy = (y) => Math.min(ny - 1, Math.max(0, Math.floor((y - hy) / ch)));
    const put = (item, x0, y0, x1, y1) => {
      for (let j = cy(y0); j <= cy(y1); ++j)
        for (let i = cx(x0); i <= cx(x1); ++i) {
          const key = j * nx + i;
          let list = cells.get(key);
          if (!list) cells.set(key, (list = []));
          list.push(item);
        }
    };
    for (let i = 0; i < padCount; ++i) {
      const rx = Math.max(pad(i, 2), 0) / 2, ry = Math.max(pad(i, 3), 0) / 2;
      put(i, padX(i) - rx, padY(i) - ry, padX(i) + rx, padY(i) + ry);
    }
    for (let r = 0; r < runCount; ++r) {
      const a = B.runStarts[r], b = B.runStarts[r + 1];
      for (let k = b - a === 1 ? a : a + 1; k < b; ++k) {
        const j = k === a ? a : k - 1, w = Math.max(ptW(k), 0) / 2;
        put(padCount + k, Math.min(ptX(j), ptX(k)) - w, Math.min(ptY(j), ptY(k)) - w,
            Math.max(ptX(j), ptX(k)) + w, Math.max(ptY(j), ptY(k)) + w);
      }
    }
    return { near: (x, y, reach) => {
      const out = new Set();
      for (let j = cy(y - reach); j <= cy(y + reach); ++j)
        for (let i = cx(x - reach); i <= cx(x + reach); ++i) for (const it of cells.get(j * nx + i) || []) out.add(it);
      return out;
    } };
  })();
  const shownBits = () => layers.reduce((bits, l) => (l.shown ? bits | (1 << (l.n - 1)) : bits), 0);
  function segmentDistance(x, y, k) {
    const r = runOfPoint[k], a = B.runStarts[r];
    const j = k === a ? a : k - 1;
    const ax = ptX(j), ay = ptY(j), dx = ptX(k) - ax, dy = ptY(k) - ay, len = dx * dx + dy * dy;
    const t = len > 0 ? Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / len)) : 0;
    return Math.hypot(x - ax - t * dx, y - ay - t * dy);
  }
  // The pad under a board point (the nearest centre where pads overlap), or
  // the segment, on a shown layer; `reach` mils of slack for thin tracks.
  function itemAt(x, y, reach) {
    const bits = shownBits();
    let bestPad = -1, bestD = Infinity, bestRun = -1, bestRunD = Infinity;
    for (const it of grid.near(x, y, reach)) {
      if (it < padCount) {
        if (!(pad(it, 8) & bits)) continue;
        const dx = Math.abs(x - padX(it)), dy = Math.abs(y - padY(it));
        if (dx > pad(it, 2) / 2 || dy > pad(it, 3) / 2 || dx + dy >= bestD) continue;
        bestPad = it; bestD = dx + dy;
      } else {
        const k = it - padCount;
        if (!(bits & (1 << (ptLayer(k) - 1)))) continue;
        const d = segmentDistance(x, y, k) - ptW(k) / 2;
        if (d <= reach && d < bestRunD) { bestRun = runOfPoint[k]; bestRunD = d; }
      }
    }
    if (bestPad >= 0) return { pad: bestPad };
    if (bestRun >= 0) return { run: bestRun };
    return null;
  }
  // The module whose pads' extent or reference holds a board point, the
  // smallest where they overlap.
  function moduleAt(x, y) {
    let best = -1, bestArea = Infinity;
    B.modules.forEach((m, i) => {
      for (const b of [m[3], m[4] && [m[4][0], m[4][1], m[4][0] + m[0].length * m[4][2], m[4][1] + m[4][3]]]) {
        if (!b || x < b[0] || x > b[2] || y < b[1] || y > b[3]) continue;
        const area = (b[2] - b[0]) * (b[3] - b[1]);
        if (area < bestArea) { best = i; bestArea = area; }
      }
    });
    return best;
  }

  // ---- The view: a board point at the middle and pixels per mil ----
  const canvas = $("board"), marks = $("marks"), ctx = canvas.getContext("2d"), mctx = marks.getContext("2d");
  // The last full drawing (`shot`); under it the board without its lit
  // copper, placed marks and names (`base`), and the base being made
  // sharp (`next`); a layer's own canvas while it is drawn.
  const newCanvas = () => document.createElement("canvas");
  const shot = newCanvas(), sctx = shot.getContext("2d");
  let base = newCanvas(), bctx = base.getContext("2d");
  let next = newCanvas(), nctx = next.getContext("2d");
  const scratch = newCanvas(), xctx = scratch.getContext("2d");
  let W = 1, H = 1, dpr = 1;
  const view = { cx: 0, cy: 0, s: 1 };
  let shotView = null, baseView = null;  // the views `shot` and `base` were drawn at
  const toScreen = (x, y) => [(x - view.cx) * view.s + W / 2, (view.cy - y) * view.s + H / 2];
  const toBoard = (px, py) => [(px - W / 2) / view.s + view.cx, view.cy - (py - H / 2) / view.s];
  const local = (e) => { const r = marks.getBoundingClientRect(); return [e.clientX - r.left, e.clientY - r.top]; };
  function fitBox(x0, y0, x1, y1) {
    view.cx = (x0 + x1) / 2; view.cy = (y0 + y1) / 2;
    view.s = Math.min(W / Math.max(x1 - x0, 1), H / Math.max(y1 - y0, 1));
  }
  const homeBox = () => [B.home[0], -(B.home[1] + B.home[3]), B.home[0] + B.home[2], -B.home[1]];
  const fitScale = () => { const h = homeBox(); return Math.min(W / Math.max(h[2] - h[0], 1), H / Math.max(h[3] - h[1], 1)); };
  // Shows a box of the board with a margin, at least `least` mils across.
  function zoomTo(x0, y0, x1, y1, least) {
    const cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const w = Math.max((x1 - x0) * 1.25, least) / 2, h = Math.max((y1 - y0) * 1.25, least) / 2;
    fitBox(cx - w, cy - h, cx + w, cy + h);
    redrawTop();
  }
  function fit() { fitBox(...homeBox()); redraw(); }

  // ---- Drawing ----
  let colours = {};
  const readColours = () => {
    const css = getComputedStyle(document.documentElement);
    for (const k of ["bg", "fg", "outline", "names", "lit", "hover", "error", "notice"]) colours[k] = css.getPropertyValue("--" + k).trim();
  };

  function* paint(c, paths, colour) {
    c.fillStyle = colour; c.strokeStyle = colour;
    for (const p of paths.fill) { c.fill(p); yield; }
    for (const [w, list] of paths.strokes) for (const p of list) { c.lineWidth = w; c.stroke(p); yield; }
  }
  const finish = (steps) => { for (const step of steps) void step; };
  function* paintPads(c, groups, colour) {
    const bits = shownBits();
    for (const g of groups) if (g.bits & bits) yield* paint(c, g.paths, colour);
  }
  const transformTo = (c, v) =>
    c.setTransform(dpr * v.s, 0, 0, -dpr * v.s, dpr * (W / 2 - v.cx * v.s), dpr * (H / 2 + v.cy * v.s));
  // Canvas `c` cleared to the ground, and `image`, drawn at view `from`,
  // moved and scaled to view `to` on it.
  function moveOnto(c, image, from, to) {
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.fillStyle = colours.bg;
    c.fillRect(0, 0, c.canvas.width, c.canvas.height);
    const k = to.s / from.s;
    const dx = (W / 2) * (1 - k) + (from.cx - to.cx) * to.s;
    const dy = (H / 2) * (1 - k) + (to.cy - from.cy) * to.s;
    c.setTransform(k, 0, 0, k, dx * dpr, dy * dpr);
    c.drawImage(image, 0, 0);
  }
  let litPaths = null;  // the lit copper: its runs' paths of each layer, its pads
  // The board without what `drawTop` adds, sharp, at view `v`, onto canvas
  // `c` (its layers through `x`), a chunk of paths a step.
  function* drawBase(c, x, v) {
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.globalAlpha = 1;
    c.fillStyle = colours.bg;
    c.fillRect(0, 0, c.canvas.width, c.canvas.height);
    transformTo(c, v);
    c.lineCap = "round"; c.lineJoin = "round";
    c.strokeStyle = colours.outline; c.lineWidth = 8;
    c.stroke(outline);
    c.globalAlpha = 0.35; c.strokeStyle = colours.names; c.lineWidth = 3;
    c.stroke(extents);
    for (const l of layers) {
      if (!l.shown) continue;
      // A layer is drawn whole, then laid on the board translucent, so that
      // its own overlapping items do not darken one another.
      x.setTransform(1, 0, 0, 1, 0, 0);
      x.clearRect(0, 0, x.canvas.width, x.canvas.height);
      transformTo(x, v);
      x.lineCap = "round"; x.lineJoin = "round";
      yield* paint(x, l.paths, l.colour);
      c.setTransform(1, 0, 0, 1, 0, 0);
      c.globalAlpha = 0.7;
      c.drawImage(x.canvas, 0, 0);
      transformTo(c, v);
    }
    c.globalAlpha = 1;
    yield* paintPads(c, boardPads, B.padColour);
    c.fillStyle = colours.bg;
    c.fill(holes);
  }
  // Over the base, at the transform set: the lit copper, the placed parts
  // and the modules' names. A change to these alone is drawn from the base
  // as it is, the board's copper not drawn again.
  function drawTop(c) {
    c.globalAlpha = 1;
    c.lineCap = "round"; c.lineJoin = "round";
    if (litPaths) {
      for (const l of layers) if (l.shown && litPaths.runs.has(l.n)) finish(paint(c, litPaths.runs.get(l.n), colours.lit));
      finish(paintPads(c, litPaths.pads, colours.lit));
      c.fillStyle = colours.bg;
      c.fill(holes);
    }
    // Placed parts: their pads' extent washed over, dimmed.
    c.globalAlpha = 0.6; c.fillStyle = colours.bg;
    for (const m of placed) { const e = B.modules[m][3]; if (e) c.fillRect(e[0] - 10, e[1] - 10, e[2] - e[0] + 20, e[3] - e[1] + 20); }
    c.globalAlpha = 1;
    c.strokeStyle = colours.names; c.lineWidth = 5;
    c.stroke(names);
  }
  const viewOf = () => ({ cx: view.cx, cy: view.cy, s: view.s });
  const sameView = (a, b) => a && b && a.cx === b.cx && a.cy === b.cy && a.s === b.s;
  // `shot` at view `v`: the base moved to it, the top drawn sharp over it.
  function compose(v) {
    moveOnto(sctx, base, baseView, v);
    transformTo(sctx, v);
    drawTop(sctx);
    shotView = v;
  }
  // At once: the base, then the shot.
  function drawFull() {
    sharpJob++;
    const v = viewOf();
    finish(drawBase(bctx, xctx, v));
    baseView = v;
    compose(v);
  }
  // The base sharp again after a wheel step, a pan or a jump of the view,
  // into a second canvas a chunk at a time between inputs; an input
  // meanwhile drops it (the view moved).
  let sharpJob = 0;
  function drawSharp() {
    const job = ++sharpJob, v = viewOf();
    const steps = drawBase(nctx, xctx, v);
    const more = () => {
      if (job !== sharpJob) return;
      const until = performance.now() + 10;
      while (performance.now() < until)
        if (steps.next().done) {
          [base, next] = [next, base];
          [bctx, nctx] = [nctx, bctx];
          baseView = v;
          compose(v);
          blit();
          drawMarks();
          return;
        }
      setTimeout(more, 0);
    };
    more();
  }
  // The last full drawing moved and scaled to the view: what a wheel step
  // or a pan shows at once.
  const blit = () => moveOnto(ctx, shot, shotView, view);
  let firstFrame = 0;  // when the first drawing was done, from the page's navigation
  let sharpTimer = 0, frameAsked = false, full = true, topChanged = false;
  const pendingInputs = [];
  // For each input drawn: milliseconds from the input's time stamp to the
  // end of its drawing (`input`), and from the page's handling of it (`page`).
  const frames = [];
  function frame() {
    frameAsked = false;
    if (full || !shotView) {
      drawFull();
      full = topChanged = false;
    } else if (topChanged) {
      topChanged = false;
      const v = viewOf();
      compose(v);
      // A jump of the view (to a net, a part, a finding) shows the board
      // moved at once under its sharp lit copper, and sharp right after.
      if (!sameView(v, baseView)) { clearTimeout(sharpTimer); sharpJob++; sharpTimer = setTimeout(drawSharp, 0); }
    }
    blit();
    drawMarks();
    // The first drawing is timed whole: its pixels made, not left to the
    // browser's next commit.
    if (!firstFrame) ctx.getImageData(0, 0, 1, 1);
    const now = drawn();
    if (!firstFrame) firstFrame = now;
    for (const [stamp, start] of pendingInputs) frames.push({ input: now - stamp, page: now - start });
    pendingInputs.length = 0;
    if (frames.length > 1000) frames.splice(0, frames.length - 1000);
  }
  // When timed (the browser checks), the canvases' drawing is done before
  // the clock is read, not left to the browser's next commit.
  let timing = false;
  function drawn() {
    if (timing) { ctx.getImageData(0, 0, 1, 1); mctx.getImageData(0, 0, 1, 1); }
    return performance.now();
  }
  function ask(e) {
    if (e && e.timeStamp) pendingInputs.push([e.timeStamp, performance.now()]);
    if (!frameAsked) { frameAsked = true; requestAnimationFrame(frame); }
  }
  // Everything again: the copper changed (layers, theme, size).
  function redraw() { full = true; ask(); keepView(); }
  // The lit copper or the placed marks changed, or the view jumped: drawn
  // over the base.
  function redrawTop() { topChanged = true; ask(); keepView(); }
  // Moved: at once from the last drawing (input reaches the page once a
  // frame, so this drawing is in the frame of the input), sharp once the
  // pointer rests.
  function moved(e) {
    if (shotView && !full) {
      const start = performance.now();
      blit();
      drawMarks();
      const now = drawn();
      if (e && e.timeStamp) frames.push({ input: now - e.timeStamp, page: now - start });
    } else {
      ask(e);
    }
    clearTimeout(sharpTimer);
    sharpJob++;
    sharpTimer = setTimeout(drawSharp, 180);
    keepView();
  }
  function resize() { sizeCanvases(); full = true; ask(); }
  function sizeCanvases() {
    sharpJob++;
    const r = $("view").getBoundingClientRect();
    const oldW = W, oldH = H;
    dpr = window.devicePixelRatio || 1;
    W = Math.max(1, r.width); H = Math.max(1, r.height);
    for (const c of [canvas, marks, shot, base, next, scratch]) { c.width = Math.round(W * dpr); c.height = Math.round(H * dpr); }
    if (shotView) view.s *= Math.min(W / oldW, H / oldH);
  }

  // ---- Marks over the board: findings, the hovered pad, the measure,
  // the chosen finding's box, the selected and the placed parts ----
  let hovered = -1, chosenFinding = -1, selected = -1;
  let from = null, to = null;
  function padOutline(c, i, grow) {
    const [x, y] = toScreen(padX(i), padY(i));
    const sx = Math.max(pad(i, 2), 0) * view.s + grow, sy = Math.max(pad(i, 3), 0) * view.s + grow;
    c.beginPath();
    if (pad(i, 1) === ROUND) c.ellipse(x, y, sx / 2, sy / 2, 0, 0, 2 * Math.PI);
    else if (pad(i, 1) === OBROUND) c.roundRect(x - sx / 2, y - sy / 2, sx, sy, Math.min(sx, sy) / 2);
    else c.rect(x - sx / 2, y - sy / 2, sx, sy);
    c.stroke();
  }
  function screenBox(b) {
    const [x0, y1] = toScreen(b[0], b[1]), [x1, y0] = toScreen(b[2], b[3]);
    return [x0, y0, x1 - x0, y1 - y0];
  }
  function drawMarks() {
    const c = mctx;
    c.setTransform(dpr, 0, 0, dpr, 0, 0);
    c.clearRect(0, 0, W, H);
    c.lineWidth = 2;
    findings.forEach((f, i) => {
      const [x, y] = toScreen(f.at[0], f.at[1]);
      if (x < -10 || y < -10 || x > W + 10 || y > H + 10) return;
      c.strokeStyle = f.level === "error" ? colours.error : colours.notice;
      c.lineWidth = i === chosenFinding ? 3 : 2;
      c.beginPath(); c.arc(x, y, 9, 0, 2 * Math.PI); c.stroke();
    });
    if (chosenFinding >= 0) {
      c.strokeStyle = colours.fg; c.lineWidth = 1; c.setLineDash([4, 3]);
      c.strokeRect(...screenBox(findings[chosenFinding].box));
      c.setLineDash([]);
    }
    c.font = "bold 14px sans-serif"; c.textAlign = "center"; c.textBaseline = "middle";
    for (const m of placed) {
      const e = B.modules[m][3] || [B.modules[m][5], B.modules[m][6], B.modules[m][5], B.modules[m][6]];
      const [x, y] = toScreen((e[0] + e[2]) / 2, (e[1] + e[3]) / 2);
      c.fillStyle = "#40d060"; c.fillText("\u2713", x, y);
    }
    if (selected >= 0 && B.modules[selected][3]) {
      c.strokeStyle = colours.hover; c.lineWidth = 2; c.setLineDash([6, 3]);
      const b = B.modules[selected][3];
      const [x, y, w, h] = screenBox([b[0] - 15, b[1] - 15, b[2] + 15, b[3] + 15]);
      c.strokeRect(x, y, w, h);
      c.setLineDash([]);
    }
    if (hovered >= 0) {
      c.strokeStyle = colours.hover; c.lineWidth = 2;
      padOutline(c, hovered, 4);
    }
    if (from) {
      const [ax, ay] = toScreen(from.x, from.y), [bx, by] = toScreen(to.x, to.y);
      c.strokeStyle = colours.hover; c.fillStyle = colours.hover; c.lineWidth = 2;
      c.beginPath(); c.moveTo(ax, ay); c.lineTo(bx, by); c.stroke();
      for (const [x, y] of [[ax, ay], [bx, by]]) { c.beginPath(); c.arc(x, y, 3.5, 0, 2 * Math.PI); c.fill(); }
      const d = Math.hypot(to.x - from.x, to.y - from.y);
      const label = milsText(d) + " mils (" + mm(d) + " mm)";
      c.font = "13px sans-serif"; c.textAlign = "left"; c.textBaseline = "bottom";
      const lx = (ax + bx) / 2 + 8, ly = (ay + by) / 2 - 6, tw = c.measureText(label).width;
      c.fillStyle = colours.bg; c.globalAlpha = 0.8; c.fillRect(lx - 3, ly - 16, tw + 6, 18); c.globalAlpha = 1;
      c.fillStyle = colours.fg; c.fillText(label, lx, ly);
    }
  }

  // ---- Lit copper: a net, a part, a finding's ----
  let lit = { pads: [], runs: [] };
  function light(padList, runList) {
    lit = { pads: padList, runs: runList };
    litPaths = padList.length || runList.length ? { runs: runPaths(runList, false), pads: padPaths(padList) } : null;
    redrawTop();
  }
  function boundsOf(padList, runList) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    const add = (x, y, rx, ry) => { x0 = Math.min(x0, x - rx); y0 = Math.min(y0, y - ry); x1 = Math.max(x1, x + rx); y1 = Math.max(y1, y + ry); };
    for (const i of padList) add(padX(i), padY(i), pad(i, 2) / 2, pad(i, 3) / 2);
    for (const r of runList) for (let k = B.runStarts[r]; k < B.runStarts[r + 1]; ++k) add(ptX(k), ptY(k), ptW(k) / 2, ptW(k) / 2);
    return x0 <= x1 ? [x0, y0, x1, y1] : null;
  }
  const info = $("chosen");
  const line = (text, id, into = info) => { const d = document.createElement("div"); d.textContent = text; if (id) d.id = id; into.appendChild(d); return d; };
  // A list of names in the panel: the first hundred at once and the rest
  // on demand, so that a net of thousands of pads is not laid out before
  // the board shows it lit.
  const LISTED = 100;
  function listLine(head, items, sep, id, into = info) {
    if (items.length <= LISTED) return line(head + items.join(sep), id, into);
    const d = line(head + items.slice(0, LISTED).join(sep) + sep + "\u2026 ", id, into);
    const more = document.createElement("button");
    more.className = "more";
    more.textContent = "all " + items.length;
    more.addEventListener("click", () => { d.textContent = head + items.join(sep); });
    d.appendChild(more);
    return d;
  }
  function showNet(n, first) {
    info.replaceChildren();
    if (first) line(first);
    if (n < 0 || n >= nets.length) return;
    const net = nets[n], names = [];
    for (let i = 0; i + 1 < net[1].length; i += 2) names.push(net[1][i] + " " + net[1][i + 1]);
    line("Net " + net[0] + ": " + names.length + " pads", "net-name");
    listLine("", names, ", ", "net-pads");
  }
  function litNet(n) { light(padsOfNet[n] || [], runsOfNet[n] || []); state.net = n; state.part = -1; state.group = -1; }
  function showModule(m) {
    const mod = B.modules[m], ps = padsOf(m);
    const netNames = Array.from(new Set(ps.filter((i) => pad(i, 7) >= 0).map((i) => nets[pad(i, 7)][0]))).sort(byName);
    line("Part " + reference(m) + (mod[1] ? ", " + mod[1] : "") + " (" + mod[2] + "), " + sideOf(m) + ", " + ps.length +
      (ps.length === 1 ? " pad" : " pads") + (placed.has(m) ? ", placed" : ""), "part-name");
    listLine("pads: ", ps.map((i) => B.padNames[i] + (pad(i, 7) >= 0 ? " " + nets[pad(i, 7)][0] : "")), ", ", "part-pads");
    if (netNames.length) listLine("nets: ", netNames, ", ", "part-nets"); else line("nets: none", "part-nets");
  }
  function selectModule(m, fitIt) {
    selected = m;
    info.replaceChildren();
    if (m < 0) { drawMarks(); return; }
    showModule(m);
    const ps = padsOf(m);
    light(ps, []);
    state.part = m; state.net = -1; state.group = -1;
    chooseRow(rowOf.get(m));
    if (fitIt) { const b = boundsOf(ps, []); if (b) zoomTo(b[0], b[1], b[2], b[3], 400); }
  }
  const sideOf = (m) => (padsOf(m).some((i) => pad(i, 1) === SMD) ? "top, SMD" : "top");

  // ---- Pointer: zoom about it with the wheel, a drag pans or measures,
  // a click picks the net of the copper or the part under it ----
  marks.addEventListener("wheel", (e) => {
    e.preventDefault();
    const [px, py] = local(e), [bx, by] = toBoard(px, py), k = e.deltaY > 0 ? 0.8 : 1.25;
    view.s *= k;
    view.cx = bx - (px - W / 2) / view.s;
    view.cy = by + (py - H / 2) / view.s;
    moved(e);
  }, { passive: false });
  let grab = null, wasDrag = false, downX = 0, downY = 0, measureMode = false, dragging = false;
  // A point to measure from or to: the centre of the pad under the pointer,
  // or the pointer's mil.
  function snap(e) {
    const [x, y] = toBoard(...local(e));
    const hit = itemAt(x, y, 0);
    return hit && hit.pad !== undefined ? { x: padX(hit.pad), y: padY(hit.pad) } : { x: Math.round(x), y: Math.round(y) };
  }
  function showMeasure() {
    if (!from) { $("measured").textContent = ""; drawMarks(); return; }
    const dx = to.x - from.x, dy = to.y - from.y, d = Math.hypot(dx, dy);
    $("measured").textContent = "distance " + milsText(d) + " mils (" + mm(d) + " mm), dX " + dx + " dY " + dy +
      " mils (" + mm(dx) + ", " + mm(dy) + " mm)";
    drawMarks();
  }
  function setMeasure(on) {
    measureMode = on;
    document.body.classList.toggle("measuring", on);
    $("measure").classList.toggle("on", on);
    if (!on) { from = null; showMeasure(); }
  }
  marks.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    wasDrag = false; downX = e.clientX; downY = e.clientY;
    if (measureMode || e.shiftKey) {
      e.preventDefault();
      from = to = snap(e);
      dragging = true;
      showMeasure();
      return;
    }
    grab = local(e);
  });
  window.addEventListener("mousemove", (e) => {
    if (!grab && !dragging) return;
    if (Math.abs(e.clientX - downX) + Math.abs(e.clientY - downY) > 3) wasDrag = true;
    if (dragging) { to = snap(e); showMeasure(); return; }
    if (!wasDrag) return;
    const [px, py] = local(e);
    view.cx -= (px - grab[0]) / view.s;
    view.cy += (py - grab[1]) / view.s;
    grab = [px, py];
    moved(e);
  });
  window.addEventListener("mouseup", () => { grab = null; dragging = false; });
  const cursor = $("cursor"), hover = $("hover");
  marks.addEventListener("mousemove", (e) => {
    const [x, y] = toBoard(...local(e)), rx = Math.round(x), ry = Math.round(y);
    cursor.textContent = rx + ", " + ry + " mils (" + mm(rx) + ", " + mm(ry) + " mm)";
    const hit = itemAt(x, y, 2 / view.s);
    const was = hovered;
    hovered = hit && hit.pad !== undefined ? hit.pad : -1;
    hover.textContent = describe(hit, x, y);
    if (was !== hovered) drawMarks();
  });
  marks.addEventListener("mouseleave", () => { hover.textContent = ""; if (hovered >= 0) { hovered = -1; drawMarks(); } });
  function findingAt(px, py) {
    for (let i = findings.length - 1; i >= 0; --i) {
      const [x, y] = toScreen(findings[i].at[0], findings[i].at[1]);
      if (Math.abs(Math.hypot(px - x, py - y) - 9) <= 3) return i;
    }
    return -1;
  }
  function describe(hit, x, y) {
    const f = findingAt(...toScreen(x, y));
    if (f >= 0) return findings[f].text;
    if (!hit) {
      const m = moduleAt(x, y);
      return m >= 0 ? "module " + reference(m) + " " + B.modules[m][2] + (B.modules[m][1] ? " " + B.modules[m][1] : "") : "";
    }
    if (hit.run !== undefined) return runTitle(hit.run);
    const p = hit.pad, n = pad(p, 7), m = B.modules[pad(p, 0)];
    return "module " + m[0] + " (" + m[2] + "), pad " + B.padNames[p] + ", " + (n >= 0 ? "net " + nets[n][0] : "no net") +
      ", " + shapes[pad(p, 1)] + " " + pad(p, 2) + " x " + pad(p, 3) + " mils (" + mm(pad(p, 2)) + " x " + mm(pad(p, 3)) + " mm), " +
      (pad(p, 4) > 0 ? "drill " + pad(p, 4) + " mils (" + mm(pad(p, 4)) + " mm)" : "no drill");
  }
  marks.addEventListener("click", (e) => {
    if (wasDrag || measureMode || e.shiftKey) return;
    const [px, py] = local(e), [x, y] = toBoard(px, py);
    const f = findingAt(px, py);
    if (f >= 0) { chooseFinding(f); return; }
    const hit = itemAt(x, y, 2 / view.s);
    chooseFinding(-1, true);
    choose(null);
    if (hit && hit.pad !== undefined) {
      const n = pad(hit.pad, 7);
      showNet(n, padTitle(hit.pad));
      selected = pad(hit.pad, 0);
      showModule(selected);
      chooseRow(rowOf.get(selected));
      if (n >= 0) litNet(n); else { light([hit.pad], []); state.net = -1; }
      return;
    }
    if (hit) {
      const n = B.runNets[hit.run];
      showNet(n, runTitle(hit.run));
      selected = -1;
      if (n >= 0) litNet(n); else light([], [hit.run]);
      return;
    }
    const m = moduleAt(x, y);
    if (m >= 0) { selectModule(m, false); return; }
    selected = -1; chooseRow(null);
    info.textContent = "";
    state.net = state.part = state.group = -1;
    light([], []);
  });

  // ---- The layers, top first, each with its colour ----
  for (const l of layers.slice().reverse()) {
    const label = document.createElement("label");
    const check = document.createElement("input");
    check.type = "checkbox"; check.checked = true; check.id = "show-layer-" + l.n;
    check.addEventListener("change", () => { l.shown = check.checked; redraw(); });
    l.check = check;
    const swatch = document.createElement("span");
    swatch.className = "swatch"; swatch.style.background = l.colour;
    label.append(check, swatch, l.n === 1 ? "top (1)" : l.n === 2 ? "bottom (2)" : "inner " + l.n);
    $("layers").appendChild(label);
  }

  // ---- Nets by name with their pad counts ----
  let chosen = null;
  function choose(item) {
    if (chosen) chosen.classList.remove("chosen");
    chosen = item;
    if (item) { item.classList.add("chosen"); item.scrollIntoView({ block: "nearest" }); }
  }
  function chooseNet(n, item) {
    choose(item || netItems.find((i) => Number(i.dataset.net) === n) || null);
    chooseFinding(-1, true);
    selected = -1; chooseRow(null);
    showNet(n, "");
    litNet(n);
    const b = boundsOf(lit.pads, lit.runs);
    if (b) zoomTo(b[0], b[1], b[2], b[3], 200);
  }
  const netItems = nets.map((net, n) => {
    const item = document.createElement("div");
    item.className = "item"; item.dataset.net = n;
    const count = document.createElement("span");
    count.className = "count";
    count.textContent = " " + net[1].length / 2 + (net[1].length === 2 ? " pad" : " pads");
    item.append(net[0], count);
    item.addEventListener("click", () => chooseNet(n, item));
    return item;
  });
  netItems.sort((a, b) => byName(nets[a.dataset.net][0], nets[b.dataset.net][0]));
  $("net-list").append(...netItems);

  // ---- Parts: grouped by value and module file name, sortable; each
  // module can be marked placed, the marks kept in the browser ----
  // The marks are the modules' places in the board, which its digest in
  // the key holds fixed (two modules may share a reference).
  const storeKey = "boardkit-placed:" + B.label + ":" + B.key;
  const placed = new Set();
  try {
    for (const m of JSON.parse(localStorage.getItem(storeKey) || "[]"))
      if (Number.isInteger(m) && m >= 0 && m < B.modules.length) placed.add(m);
  } catch (err) { /* no storage for a file page in this browser: marks last the visit */ }
  const groups = B.parts.map(([value, type, mods], g) => ({ g, value, type, mods, side: sideOf(mods[0]) }));
  const rowOf = new Map(), boxOf = new Map();
  let chosenRow = null;
  function chooseRow(row) {
    if (chosenRow) chosenRow.classList.remove("chosen");
    chosenRow = row || null;
    if (chosenRow) { chosenRow.classList.add("chosen"); chosenRow.scrollIntoView({ block: "nearest" }); }
  }
  function savePlaced() {
    try { localStorage.setItem(storeKey, JSON.stringify(Array.from(placed).sort((a, b) => a - b))); } catch (err) { /* as above */ }
    showPlaced();
    redrawTop();
  }
  function showPlaced() {
    const total = B.modules.length;
    $("placed-count").textContent = placed.size + " of " + total + " placed";
    for (const [m, box] of boxOf) { box.checked = placed.has(m); box.parentNode.classList.toggle("placed", box.checked); }
    for (const grp of groups) rowOf.get(grp.mods[0]).classList.toggle("placed", grp.mods.every((m) => placed.has(m)));
  }
  function setPlaced(m, on) {
    if (on) placed.add(m); else placed.delete(m);
    savePlaced();
    if (selected === m) { info.replaceChildren(); showModule(m); }
  }
  function chooseGroup(grp) {
    chooseFinding(-1, true); choose(null);
    selected = -1;
    const ps = grp.mods.flatMap(padsOf);
    light(ps, []);
    state.group = grp.g; state.net = state.part = -1;
    chooseRow(rowOf.get(grp.mods[0]));
    info.replaceChildren();
    line("Parts " + grp.mods.map(reference).join(", ") + ": " + (grp.value || "no value") + " (" + grp.type + "), " +
      grp.mods.length + (grp.mods.length === 1 ? " part" : " parts"), "part-name");
    const b = boundsOf(ps, []);
    if (b) zoomTo(b[0], b[1], b[2], b[3], 400);
  }
  const rows = groups.map((grp) => {
    const tr = document.createElement("tr");
    const refs = document.createElement("td");
    for (const m of grp.mods) {
      const label = document.createElement("label");
      const box = document.createElement("input");
      box.type = "checkbox"; box.title = "placed";
      box.addEventListener("click", (e) => e.stopPropagation());
      box.addEventListener("change", () => setPlaced(m, box.checked));
      const name = document.createElement("span");
      name.textContent = reference(m);
      name.addEventListener("click", (e) => { e.preventDefault(); e.stopPropagation(); choose(null); chooseFinding(-1, true); selectModule(m, true); });
      label.append(box, name);
      refs.appendChild(label);
      boxOf.set(m, box);
      rowOf.set(m, tr);
    }
    const cells = [grp.value, grp.type, String(grp.mods.length), grp.side].map((t) => {
      const td = document.createElement("td"); td.textContent = t; td.title = t; return td;
    });
    tr.append(refs, ...cells);
    tr.addEventListener("click", () => chooseGroup(grp));
    tr.group = grp;
    return tr;
  });
  const sortKeys = {
    refs: (a, b) => byName(reference(a.mods[0]), reference(b.mods[0])),
    value: (a, b) => byName(a.value, b.value) || byName(a.type, b.type),
    type: (a, b) => byName(a.type, b.type) || byName(a.value, b.value),
    count: (a, b) => a.mods.length - b.mods.length || byName(reference(a.mods[0]), reference(b.mods[0])),
    side: (a, b) => byName(a.side, b.side) || byName(reference(a.mods[0]), reference(b.mods[0])),
  };
  let sortKey = "refs", sortUp = true;
  function sortRows() {
    rows.sort((a, b) => (sortUp ? 1 : -1) * sortKeys[sortKey](a.group, b.group));
    $("parts").tBodies[0].append(...rows);
    for (const th of $("parts").tHead.rows[0].cells) {
      th.classList.toggle("up", th.dataset.key === sortKey && sortUp);
      th.classList.toggle("down", th.dataset.key === sortKey && !sortUp);
    }
  }
  for (const th of $("parts").tHead.rows[0].cells)
    th.addEventListener("click", () => { sortUp = sortKey === th.dataset.key ? !sortUp : true; sortKey = th.dataset.key; sortRows(); });
  sortRows();
  $("placed-reset").addEventListener("click", () => { placed.clear(); savePlaced(); });
  function nextUnplaced() {
    const order = rows.flatMap((r) => r.group.mods);
    const start = order.indexOf(selected);
    for (let k = 1; k <= order.length; ++k) {
      const m = order[(start + k) % order.length];
      if (!placed.has(m)) { choose(null); chooseFinding(-1, true); selectModule(m, true); return; }
    }
  }

  // ---- Search: nets, references and values; Enter takes the exact one
  // or the first shown ----
  const search = $("search");
  search.addEventListener("input", () => {
    const q = search.value.trim().toLowerCase();
    for (const item of netItems) item.hidden = q !== "" && !nets[item.dataset.net][0].toLowerCase().includes(q);
    for (const tr of rows) {
      const g = tr.group;
      tr.hidden = q !== "" && !g.value.toLowerCase().includes(q) && !g.type.toLowerCase().includes(q) &&
        !g.mods.some((m) => reference(m).toLowerCase().includes(q));
    }
  });
  search.addEventListener("keydown", (e) => {
    if (e.key !== "Enter") return;
    const q = search.value.trim().toLowerCase();
    if (q === "") return;
    pendingInputs.push([e.timeStamp, performance.now()]);
    const net = netItems.find((i) => nets[i.dataset.net][0].toLowerCase() === q);
    if (net) { chooseNet(Number(net.dataset.net), net); return; }
    const m = B.modules.findIndex((mod, i) => reference(i).toLowerCase() === q);
    if (m >= 0) { choose(null); chooseFinding(-1, true); selectModule(m, true); return; }
    const grp = groups.find((g) => g.value.toLowerCase() === q);
    if (grp) { chooseGroup(grp); return; }
    const firstNet = netItems.find((i) => !i.hidden);
    if (firstNet) { chooseNet(Number(firstNet.dataset.net), firstNet); return; }
    const row = rows.find((r) => !r.hidden);
    if (row) chooseGroup(row.group);
  });

  // ---- The check's findings: a list and a marker each; choosing one
  // lights its copper, lists its pads and runs and zooms to it with some
  // of the board around ----
  const findingItems = findings.map((f, i) => {
    const item = document.createElement("div");
    item.className = "item " + f.level;
    item.textContent = f.text; item.title = f.text;
    item.addEventListener("click", () => chooseFinding(i));
    return item;
  });
  function chooseFinding(i, quiet) {
    if (findingItems[chosenFinding]) findingItems[chosenFinding].classList.remove("chosen");
    chosenFinding = i;
    state.finding = i;
    $("finding-detail").replaceChildren();
    if (i < 0) { if (!quiet) drawMarks(); return; }
    const f = findings[i];
    choose(null); chooseRow(null); selected = -1;
    findingItems[i].classList.add("chosen");
    findingItems[i].scrollIntoView({ block: "nearest" });
    const detail = $("finding-detail");
    line(f.text, "", detail);
    if (f.pads.length) listLine("pads: ", f.pads.map((p) => reference(pad(p, 0)) + "." + B.padNames[p] +
      (pad(p, 7) >= 0 ? " (" + nets[pad(p, 7)][0] + ")" : " (no net)")), ", ", "", detail);
    if (f.runs.length) listLine("runs: ", f.runs.map((r) => {
      const a = B.runStarts[r], b = B.runStarts[r + 1];
      return (r + 1) + " (" + runTitle(r) + ", layer " + ptLayer(Math.min(a + 1, b - 1)) + ", " + (b - a) +
        (b - a === 1 ? " point" : " points") + " from " + ptX(a) + "," + ptY(a) + ")";
    }), "; ", "", detail);
    info.textContent = f.text;
    light(f.pads, f.runs);
    state.net = state.part = state.group = -1;
    state.finding = i;
    zoomTo(f.box[0], f.box[1], f.box[2], f.box[3], 600);
  }
  if (findings.length || findingSummary) {
    $("findings").hidden = false;
    $("finding-sum").textContent = findingSummary;
    $("finding-list").append(...findingItems);
  }

  // ---- Theme: the system's choice until the switch is used ----
  const systemLight = window.matchMedia("(prefers-color-scheme: light)");
  let theme = null;
  function applyTheme(forced) {
    const t = forced || theme || (systemLight.matches ? "light" : "dark");
    document.documentElement.setAttribute("data-theme", t);
    $("theme").textContent = t === "light" ? "Dark" : "Light";
    readColours();
    full = true;
  }
  systemLight.addEventListener("change", () => { applyTheme(); ask(); });
  const switchTheme = () => {
    theme = document.documentElement.getAttribute("data-theme") === "light" ? "dark" : "light";
    applyTheme(); ask();
  };
  // A print is the board alone on a light ground.
  const now = () => { sizeCanvases(); full = true; frame(); };
  window.addEventListener("beforeprint", () => { applyTheme("light"); now(); });
  window.addEventListener("afterprint", () => { applyTheme(); now(); });

  // ---- A view to share: the address's fragment holds the view, the
  // hidden layers, the lit net or part and the chosen finding ----
  const state = { net: -1, part: -1, group: -1, finding: -1 };
  let viewTimer = 0;
  function keepView() {
    clearTimeout(viewTimer);
    viewTimer = setTimeout(() => history.replaceState(null, "", "#" + fragment()), 250);
  }
  function fragment() {
    const zoom = view.s / fitScale();
    const parts = ["view=" + Math.round(view.cx) + "," + Math.round(view.cy) + "," + Number(zoom.toPrecision(4))];
    const hidden = layers.filter((l) => !l.shown).map((l) => l.n);
    if (hidden.length) parts.push("hide=" + hidden.join(","));
    if (state.finding >= 0) parts.push("finding=" + (state.finding + 1));
    else if (state.net >= 0) parts.push("net=" + encodeURIComponent(nets[state.net][0]));
    else if (state.part >= 0) parts.push("part=" + encodeURIComponent(reference(state.part)));
    else if (state.group >= 0) parts.push("group=" + (state.group + 1));
    return parts.join("&");
  }
  function restore() {
    const q = new URLSearchParams(location.hash.slice(1));
    if (!location.hash) return;
    const hide = new Set((q.get("hide") || "").split(",").map(Number));
    for (const l of layers) { l.shown = !hide.has(l.n); l.check.checked = l.shown; }
    const finding = Number(q.get("finding")) - 1, group = Number(q.get("group")) - 1;
    if (q.has("finding") && findings[finding]) chooseFinding(finding);
    else if (q.has("net")) { const n = nets.findIndex((net) => net[0] === q.get("net")); if (n >= 0) { showNet(n, ""); litNet(n); } }
    else if (q.has("part")) { const m = B.modules.findIndex((mod, i) => reference(i) === q.get("part")); if (m >= 0) selectModule(m, false); }
    else if (q.has("group") && groups[group]) chooseGroup(groups[group]);
    const v = (q.get("view") || "").split(",").map(Number);
    if (v.length === 3 && v.every(Number.isFinite) && v[2] > 0) {
      view.cx = v[0]; view.cy = v[1]; view.s = v[2] * fitScale();
    }
    redraw();
  }
  window.addEventListener("hashchange", () => { if (location.hash.slice(1) !== fragment()) restore(); });

  // ---- Buttons and keys ----
  function reset() {
    for (const l of layers) { l.shown = true; l.check.checked = true; }
    setMeasure(false);
    search.value = "";
    search.dispatchEvent(new Event("input"));
    choose(null); chooseRow(null); chooseFinding(-1, true);
    selected = -1;
    state.net = state.part = state.group = -1;
    info.textContent = "Click a pad or a track to see its net, a module to see its part.";
    light([], []);
    fit();
  }
  const fold = () => {
    const folded = document.body.classList.toggle("folded");
    $("fold").textContent = folded ? "Show panel" : "Hide panel";
    resize();
  };
  const keysShown = (on) => { $("keys").hidden = !on; };
  $("fit").addEventListener("click", fit);
  $("reset").addEventListener("click", reset);
  $("measure").addEventListener("click", () => setMeasure(!measureMode));
  $("theme").addEventListener("click", switchTheme);
  $("fold").addEventListener("click", fold);
  $("help").addEventListener("click", () => keysShown(true));
  $("keys-close").addEventListener("click", () => keysShown(false));
  const keys = {
    f: fit, r: reset, m: () => setMeasure(!measureMode), t: switchTheme, p: fold,
    x: () => { if (selected >= 0) setPlaced(selected, !placed.has(selected)); },
    n: nextUnplaced, "?": () => keysShown($("keys").hidden), "/": () => search.focus(),
    Escape: () => { setMeasure(false); keysShown(false); },
  };
  window.addEventListener("keydown", (e) => {
    if (e.target instanceof HTMLInputElement && e.target.type !== "checkbox") return;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const act = keys[e.key.length === 1 ? e.key.toLowerCase() : e.key];
    if (act) { e.preventDefault(); act(); }
  });
  new ResizeObserver(() => resize()).observe($("view"));

  // For scripts and the browser checks: the view, screen points of board
  // points, what is lit, and how long the frames after inputs took.
  window.boardPage = {
    view: () => ({ cx: view.cx, cy: view.cy, s: view.s, fit: fitScale(), width: W / view.s }),
    board: (cx, cy) => { const r = marks.getBoundingClientRect(); return toBoard(cx - r.left, cy - r.top); },
    screen: (x, y) => { const r = marks.getBoundingClientRect(), [px, py] = toScreen(x, y); return [r.left + px, r.top + py]; },
    lit: () => ({ pads: lit.pads.slice(), runs: lit.runs.slice(),
                  titles: lit.pads.map(padTitle).concat(lit.runs.map(runTitle)) }),
    litInView: () => {
      const b = boundsOf(lit.pads, lit.runs);
      if (!b) return true;
      const [x0, y1] = toScreen(b[0], b[1]), [x1, y0] = toScreen(b[2], b[3]);
      return x0 >= -1 && y0 >= -1 && x1 <= W + 1 && y1 <= H + 1;
    },
    outline: () => { const b = homeBox(), r = marks.getBoundingClientRect(), [x0, y1] = toScreen(b[0] + 100, b[1] + 100),
      [x1, y0] = toScreen(b[2] - 100, b[3] - 100); return { left: r.left + x0, top: r.top + y0, right: r.left + x1, bottom: r.top + y1 }; },
    placed: () => Array.from(placed, reference).sort(byName),
    selected: () => (selected >= 0 ? reference(selected) : ""),
    frames,
    firstFrame: () => firstFrame,
    time: (on) => { timing = on; },
  };

  applyTheme();
  sizeCanvases();
  fitBox(...homeBox());
  showPlaced();
  restore();
  full = true;
  ask();
})();
