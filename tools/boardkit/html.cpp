// boardkit html: one self-contained page that shows a board: its picture,
// zoom and pan with the wheel and the mouse, a checkbox a layer, and a click
// on a pad or a track that lights up its whole net and lists its pads.
#include <CLI/CLI.hpp>

#include <memory>

#include "boardkit/export/board_svg.h"
#include "tools/boardkit/cli.h"
#include "tools/boardkit/picture.h"

namespace {

constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #142018; color: #eee; font: 13px sans-serif; }
#view { position: fixed; inset: 0; }
#view svg { width: 100%; height: 100%; display: block; cursor: grab; }
#panel { position: fixed; top: 8px; left: 8px; max-width: 50ch; padding: 6px 10px; background: rgba(0, 0, 0, .75); border-radius: 4px; }
#panel label { margin-right: 10px; white-space: nowrap; }
#net { margin-top: 4px; }
.hi { color: #ffffff; }
</style>
)";

// Zoom about the pointer with the wheel, pan by dragging, a click that is
// not a drag picks the net of the pad or track under the pointer.
constexpr std::string_view kScript = R"(<script>
"use strict";
(function () {
  const svg = document.querySelector("#view svg");
  const box = svg.viewBox.baseVal;
  const info = document.getElementById("net");
  const at = (e) => new DOMPoint(e.clientX, e.clientY).matrixTransform(svg.getScreenCTM().inverse());
  svg.addEventListener("wheel", (e) => {
    e.preventDefault();
    const p = at(e), k = e.deltaY > 0 ? 1.25 : 0.8;
    box.x = p.x - (p.x - box.x) * k;
    box.y = p.y - (p.y - box.y) * k;
    box.width *= k;
    box.height *= k;
  }, { passive: false });
  let grab = null, moved = false, downX = 0, downY = 0;
  svg.addEventListener("mousedown", (e) => { grab = at(e); moved = false; downX = e.clientX; downY = e.clientY; });
  window.addEventListener("mousemove", (e) => {
    if (!grab) return;
    if (Math.abs(e.clientX - downX) + Math.abs(e.clientY - downY) > 3) moved = true;
    if (!moved) return;
    const p = at(e);
    box.x -= p.x - grab.x;
    box.y -= p.y - grab.y;
  });
  window.addEventListener("mouseup", () => { grab = null; });
  let lit = [];
  function show(item) {
    for (const el of lit) el.classList.remove("hi");
    lit = [];
    info.textContent = "";
    if (!item) return;
    const n = Number(item.getAttribute("data-net"));
    const what = item.querySelector("title");
    const line = document.createElement("div");
    line.textContent = what ? what.textContent : "";
    info.appendChild(line);
    if (n < 0 || n >= nets.length) return;
    lit = Array.from(svg.querySelectorAll('[data-net="' + n + '"]'));
    for (const el of lit) el.classList.add("hi");
    const net = nets[n], pads = [];
    for (let i = 0; i + 1 < net[1].length; i += 2) pads.push(net[1][i] + " " + net[1][i + 1]);
    const head = document.createElement("div");
    head.textContent = "Net " + net[0] + ": " + pads.length + " pads";
    head.id = "net-name";
    const list = document.createElement("div");
    list.textContent = pads.join(", ");
    list.id = "net-pads";
    info.appendChild(head);
    info.appendChild(list);
  }
  svg.addEventListener("click", (e) => { if (!moved) show(e.target.closest("[data-net]")); });
  const boxes = document.getElementById("layers");
  for (const g of svg.querySelectorAll("g[data-layer]")) {
    const label = document.createElement("label");
    const check = document.createElement("input");
    check.type = "checkbox";
    check.checked = true;
    check.id = "show-layer-" + g.getAttribute("data-layer");
    check.addEventListener("change", () => { g.style.display = check.checked ? "" : "none"; });
    label.appendChild(check);
    label.append(" layer " + g.getAttribute("data-layer"));
    label.style.color = g.getAttribute("color");
    boxes.appendChild(label);
  }
})();
</script>
)";

void put(boardkit::ByteWriter& out, std::string_view s) { out.write(s.data(), s.size()); }

struct HtmlArgs {
    std::string board, output;
};

// A JavaScript string literal that is safe inside a <script> element.
void write_js_string(boardkit::ByteWriter& out, std::string_view s) {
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

// Each net: its name and its pads as module reference and pad name, in turn.
void write_nets(const boardkit::BoardModel& board, boardkit::ByteWriter& out) {
    put(out, "<script>\nconst nets = [\n");
    for (const boardkit::ModelNet& net : board.nets) {
        out.put('[');
        write_js_string(out, net.name);
        put(out, ", [");
        bool first = true;
        for (const boardkit::ModelNetPad& p : net.pads) {
            const boardkit::ModelModule& m = board.modules[static_cast<std::size_t>(p.module)];
            if (!first) out.put(',');
            first = false;
            write_js_string(out, m.names.empty() ? std::string_view() : std::string_view(m.names[0].text));
            out.put(',');
            write_js_string(out, m.pads[static_cast<std::size_t>(p.pad)].name);
        }
        put(out, "]],\n");
    }
    put(out, "];\n</script>\n");
}

void run_html(const HtmlArgs& args) {
    const boardkit::BoardModel board = cli::load_board(args.board);
    boardkit::SvgOptions options;
    options.net_marks = true;
    cli::Output out(args.output, {args.board});
    boardkit::ByteWriter& w = out.writer();
    put(w, kHead);
    put(w, "<title>");
    boardkit::write_xml_text(w, board.label.empty() ? std::string_view("board") : std::string_view(board.label));
    put(w, "</title>\n</head>\n<body>\n<div id=\"view\">\n");
    boardkit::write_board_svg(board, options, w);
    constexpr std::string_view kPanel =
            "</div>\n<div id=\"panel\"><div id=\"layers\"></div><div id=\"net\">Click a pad or a track to see its "
            "net.</div></div>\n";
    put(w, kPanel);
    write_nets(board, w);
    put(w, kScript);
    put(w, "</body>\n</html>\n");
    out.commit();
}

}  // namespace

void add_html_command(CLI::App& app) {
    auto args = std::make_shared<HtmlArgs>();
    CLI::App* html = app.add_subcommand("html", "Show a board in a web page of its own.");
    html->add_option("BOARD", args->board, "OrCAD/PCB v2.0x board file")->required();
    html->add_option("-o,--output", args->output, "HTML file to write (\"-\" or none: standard output)");
    html->callback([args] { run_html(*args); });
}
