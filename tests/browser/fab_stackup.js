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

// The set's files and their layers, as its job file lists them: each
// image's layer as whats-that-gerber must name it from the file's name.
const job = JSON.parse(fs.readFileSync(path.join(dir, base + ".gbrjob"), "utf8"));
function layerOf(fileFunction) {
  const [kind, , side] = fileFunction.split(",");
  const sides = { Top: "top", Bot: "bottom", Inr: "inner" };
  if (kind === "Copper") return ["copper", sides[side]];
  if (kind === "Soldermask") return ["soldermask", fileFunction.endsWith(",Top") ? "top" : "bottom"];
  if (kind === "Legend") return ["silkscreen", fileFunction.endsWith(",Top") ? "top" : "bottom"];
  if (kind === "Paste") return ["solderpaste", fileFunction.endsWith(",Top") ? "top" : "bottom"];
  if (kind === "Profile") return ["outline", "all"];
  if (kind === "Plated" || kind === "NonPlated") return ["drill", "all"];
  return null;  // no image: the netlist, the assembly files
}
const layers = {};
for (const f of job.FilesAttributes) {
  const layer = layerOf(f.FileFunction);
  if (layer) layers[f.Path] = layer;
}
const files = Object.keys(layers).sort();
const named = whatsThatGerber(files);
for (const f of files) {
  const want = layers[f];
  const got = named[f] || {};
  check(got.type === want[0] && got.side === want[1], `${f} is ${got.type} ${got.side}, as a ${want[0]} ${want[1]} layer`);
}
const listed = new Set(job.FilesAttributes.map((f) => f.Path).concat([base + ".gbrjob"]));
const unlisted = fs.readdirSync(dir).filter((f) => !listed.has(f));
check(unlisted.length === 0, "the job file lists every file of the set" + (unlisted.length ? ", not " + unlisted : ""));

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
