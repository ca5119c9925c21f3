// A board's fabrication set as a board house's online viewer takes it:
//   node fab_stackup.js DIR BASE TOP.svg BOTTOM.svg
// whats-that-gerber names each file's layer from its name, which must be
// the layer it is; pcb-stackup renders the whole set as the board's top
// and bottom. Prints one line a check; exit status 1 when one fails.
"use strict";
const fs = require("fs");
const path = require("path");
const whatsThatGerber = require("whats-that-gerber");
const pcbStackup = require("pcb-stackup");
const gerberToSvg = require("gerber-to-svg");

const [dir, base, topPath, bottomPath] = process.argv.slice(2);
let failures = 0;

function check(ok, what) {
  console.log((ok ? "ok: " : "FAILED: ") + what);
  if (!ok) ++failures;
}

// Each file's layer, as its extension says.
const layers = {
  ".GTL": ["copper", "top"], ".GBL": ["copper", "bottom"], ".GTS": ["soldermask", "top"],
  ".GBS": ["soldermask", "bottom"], ".GTO": ["silkscreen", "top"], ".GKO": ["outline", "all"],
  ".GTP": ["solderpaste", "top"], ".GBP": ["solderpaste", "bottom"], ".DRL": ["drill", "all"],
};
const files = fs.readdirSync(dir).filter((f) => f.startsWith(base + ".") && !/\.(ipc|gbrjob)$/.test(f)).sort();
const named = whatsThatGerber(files);
for (const f of files) {
  const ext = f.slice(base.length);
  const want = layers[ext] || (/^\.G\d+$/.test(ext) ? ["copper", "inner"] : null);
  const got = named[f] || {};
  check(want && got.type === want[0] && got.side === want[1],
        `${f} is ${got.type} ${got.side}` + (want ? `, as a ${want[0]} ${want[1]} layer` : ", a file of no known layer"));
}

// Each file is converted first with its warnings listened to (gerber-to-svg,
// the converter pcb-stackup itself uses), then the converted layers are
// stacked.
function convert(f) {
  return new Promise((resolve, reject) => {
    const converter = gerberToSvg(fs.createReadStream(path.join(dir, f)), { id: f.replace(/\W/g, "_") }, (error) =>
      error ? reject(new Error(f + ": " + error.message)) : resolve({ filename: f, converter }));
    converter.on("warning", (w) => check(false, `${f}: ${w.message} (line ${w.line})`));
  });
}

Promise.all(files.map(convert))
  .then((converted) => pcbStackup(converted))
  .then((stackup) => {
    for (const side of ["top", "bottom"]) {
      const svg = stackup[side].svg;
      check(typeof svg === "string" && svg.startsWith("<svg") && stackup[side].width > 0,
            `the ${side} renders, ${stackup[side].width} by ${stackup[side].height} ${stackup[side].units}`);
      fs.writeFileSync(side === "top" ? topPath : bottomPath, svg);
    }
    process.exit(failures ? 1 : 0);
  })
  .catch((e) => {
    check(false, "pcb-stackup: " + e.message);
    process.exit(1);
  });
