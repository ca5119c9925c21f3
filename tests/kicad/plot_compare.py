#!/usr/bin/python3
"""Two independent renderers of the same copper: KiCad's plotter against the
board's own picture.

    plot_compare.py BOARDKIT BOARD.brd BOARD.kicad_pcb WORKDIR [--picture FILE.png]

KiCad loads the board file that `boardkit kicad` wrote and its plotter
(PLOT_CONTROLLER) writes a Gerber file of each copper layer and of the
outline (its closed polylines on Edge.Cuts, the open ones on Dwgs.User),
against the aux origin, which stands at the board's (0,0); gerbv renders
each to PNG. `boardkit svg --layers N` draws the same
layer of the original board; its copper alone (outline, holes, module
references and the background taken out, the layer in white) is rendered by
rsvg-convert at the same scale over the same window, a mil a pixel. On each
layer the copper pixels must agree to at least 99%: a pixel agrees when the
other picture has copper within one pixel of it (the two renderers round
edges differently); a pad 10% too large fails. Free texts are drawn in each
renderer's own font, so their boxes are left out of the count and each text
is checked to stand in the same place in both. The outline is compared the
same way, with the tolerance of the two line widths. --picture writes
gerbv's colour picture of the KiCad plot.
Exits 1 when a layer disagrees.
"""
import argparse
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy
import pcbnew
from PIL import Image

DPI = 1000  # a mil a pixel
PICTURE_DPI = 250
MILS_PER_INCH = 1000
SVG = "{http://www.w3.org/2000/svg}"
GOAL = 0.99
REACH = 1  # pixels: the renderers round edges each their own way
TEXT_BOX_GOAL = 0.6
KICAD_EDGE_WIDTH_MILS = 3.94  # 0.1 mm
PICTURE_EDGE_WIDTH_MILS = 8


def run(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s%s" % (command[0], done.returncode, done.stdout, done.stderr))
    return done


def kicad_layer(layer):
    return {1: pcbnew.F_Cu, 2: pcbnew.B_Cu}.get(layer, pcbnew.In1_Cu + layer - 3)


def plot_kicad(board_path, workdir, layers):
    """Gerber files of the copper layers and the outline, by KiCad's plotter."""
    board = pcbnew.LoadBoard(board_path)
    plot = pcbnew.PLOT_CONTROLLER(board)
    options = plot.GetPlotOptions()
    options.SetOutputDirectory(os.path.abspath(workdir))
    options.SetPlotFrameRef(False)
    options.SetUseGerberProtelExtensions(False)
    options.SetUseAuxOrigin(True)  # the board's own coordinates
    options.SetMirror(False)
    options.SetScale(1)
    options.SetDrillMarksType(pcbnew.PCB_PLOT_PARAMS.NO_DRILL_SHAPE)
    files = {}
    for name, layer in [("L%d" % n, kicad_layer(n)) for n in layers] + [("outline", pcbnew.Edge_Cuts),
                                                                      ("drawings", pcbnew.Dwgs_User)]:
        plot.SetLayer(layer)
        plot.OpenPlotfile(name, pcbnew.PLOT_FORMAT_GERBER, name)
        if not plot.PlotLayer():
            sys.exit("KiCad could not plot " + name)
        files[name] = plot.GetPlotFileName()
    plot.ClosePlot()
    return files


def window(svg_path):
    """The picture's view box in mils: x, y (Y down), width, height."""
    box = ET.parse(svg_path).getroot().get("viewBox").split()
    return [int(v) for v in box]


def gerbv_png(gerbers, box, png, colours=None, dpi=DPI):
    x, y, w, h = box
    command = ["gerbv", "-x", "png", "-o", png, "-D", str(dpi), "-B", "0",
               "-O", "%gx%g" % (x / MILS_PER_INCH, -(y + h) / MILS_PER_INCH),
               "-W", "%gx%g" % (w / MILS_PER_INCH, h / MILS_PER_INCH), "-b", "#000000"]
    for colour in colours or ["#ffffffff"] * len(gerbers):
        command += ["-f", colour]
    done = run(*command, *gerbers)
    if "error" in (done.stdout + done.stderr).lower():
        sys.exit("gerbv: " + done.stdout + done.stderr)


def copper_only(svg_path, out_path, keep):
    """The picture with only `keep` ("layer-N" or "outline") left, in white
    on black, fully opaque."""
    ET.register_namespace("", SVG[1:-1])
    tree = ET.parse(svg_path)
    root = tree.getroot()
    for rect in root.findall(SVG + "rect"):
        rect.set("fill", "#000000")
    group = root.find(SVG + "g")
    for g in list(group.findall(SVG + "g")):
        if g.get("id") != keep:
            group.remove(g)
        else:
            g.set("color", "#ffffff")
            g.set("stroke", "#ffffff") if keep == "outline" else None
            g.set("opacity", "1")
    tree.write(out_path)


def rsvg_png(svg_path, png):
    run("rsvg-convert", "-d", str(DPI), "-p", str(DPI), "-b", "#000000", "-o", png, svg_path)


def copper(png):
    return numpy.asarray(Image.open(png).convert("L")) >= 128


def common(a, b):
    """The two pictures over the pixels both have: the renderers round the
    window's size each their own way, by a pixel at most."""
    if abs(a.shape[0] - b.shape[0]) > 1 or abs(a.shape[1] - b.shape[1]) > 1:
        sys.exit("the pictures are %s and %s pixels" % (a.shape, b.shape))
    height, width = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    return a[:height, :width], b[:height, :width]


def near(image, reach):
    """Pixels within `reach` pixels (a square) of copper."""
    grown = image.copy()
    height, width = image.shape
    for dy in range(-reach, reach + 1):
        for dx in range(-reach, reach + 1):
            shifted = numpy.zeros_like(image)
            shifted[max(dy, 0):height + min(dy, 0), max(dx, 0):width + min(dx, 0)] = \
                image[max(-dy, 0):height + min(-dy, 0), max(-dx, 0):width + min(-dx, 0)]
            grown |= shifted
    return grown


def agreement(a, b, reach):
    total = a.sum() + b.sum()
    if total == 0:
        return 1.0
    return ((a & near(b, reach)).sum() + (b & near(a, reach)).sum()) / total


def text_boxes(model, box, shape):
    """Where each free text's copper may lie, per layer, as pixel boxes of
    the window: its cells from the lower left corner, descenders included,
    turned about that corner, with a stroke's width around."""
    x0, y0 = box[0], box[1]
    scale = DPI / MILS_PER_INCH
    boxes = {}
    for t in model["texts"]:
        length = len(t["text"] if "text_hex" not in t else bytes.fromhex(t["text_hex"]))
        pen = max(t["size_v"] // 8, 1)
        corners = [(-pen, -t["size_v"] // 3 - pen), (length * t["size_h"] + pen, t["size_v"] + pen)]
        turned = []
        for cx, cy in [(corners[i][0], corners[j][1]) for i in (0, 1) for j in (0, 1)]:
            for _ in range(t["orient"] % 4):
                cx, cy = -cy, cx
            turned.append((t["x"] + cx, t["y"] + cy))
        xs = [(px - x0) * scale for px, _ in turned]
        ys = [(-py - y0) * scale for _, py in turned]
        pixel_box = (max(int(min(ys)) - 1, 0), min(int(max(ys)) + 2, shape[0]),
                     max(int(min(xs)) - 1, 0), min(int(max(xs)) + 2, shape[1]))
        boxes.setdefault(t["layer"], []).append(pixel_box)
    return boxes


def text_placed(picture, kicad, pixel_box):
    """Both renderers put copper in the text's box, over about the same
    stretch of it: the font is each renderer's own, so its pixels are not
    compared."""
    top, bottom, left, right = pixel_box
    spans = []
    for image in (picture, kicad):
        rows, columns = numpy.nonzero(image[top:bottom, left:right])
        if len(rows) == 0:
            return False
        spans.append((rows.min(), rows.max(), columns.min(), columns.max()))
    (a0, a1, a2, a3), (b0, b1, b2, b3) = spans
    overlap = max(0, min(a1, b1) - max(a0, b0)) * max(0, min(a3, b3) - max(a2, b2))
    union = max(a1, b1) - min(a0, b0)
    union *= max(a3, b3) - min(a2, b2)
    return union > 0 and overlap / union >= TEXT_BOX_GOAL


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("boardkit")
    parser.add_argument("board")
    parser.add_argument("kicad_board")
    parser.add_argument("workdir")
    parser.add_argument("--picture")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    work = lambda name: os.path.join(args.workdir, name)

    run(args.boardkit, "svg", args.board, "-o", work("board.svg"))
    model = json.loads(run(args.boardkit, "json", args.board).stdout)
    root = ET.parse(work("board.svg")).getroot()
    layers = [int(g.get("id")[6:]) for g in root.iter(SVG + "g") if (g.get("id") or "").startswith("layer-")]
    box = window(work("board.svg"))
    gerbers = plot_kicad(args.kicad_board, args.workdir, layers)

    failed = False
    reach_outline = 1 + round((PICTURE_EDGE_WIDTH_MILS - KICAD_EDGE_WIDTH_MILS) / 2 / (MILS_PER_INCH / DPI))
    for name, keep, reach in [("L%d" % n, "layer-%d" % n, REACH) for n in layers] + [("outline", "outline", reach_outline)]:
        copper_only(work("board.svg"), work(name + ".svg"), keep)
        rsvg_png(work(name + ".svg"), work(name + "-picture.png"))
        # The picture's outline is every edge; KiCad's, the closed ones on
        # Edge.Cuts and the open ones on Dwgs.User.
        plotted = [gerbers[name]] + ([gerbers["drawings"]] if name == "outline" else [])
        gerbv_png(plotted, box, work(name + "-kicad.png"))
        picture, kicad = common(copper(work(name + "-picture.png")), copper(work(name + "-kicad.png")))
        texts = text_boxes(model, box, picture.shape).get(int(name[1:]), []) if keep != "outline" else []
        for n, pixel_box in enumerate(texts):
            if not text_placed(picture, kicad, pixel_box):
                print("%-8s text %d: the two renderers put it in different places" % (name, n + 1))
                failed = True
        for top, bottom, left, right in texts:
            picture[top:bottom, left:right] = False
            kicad[top:bottom, left:right] = False
        share = agreement(picture, kicad, reach)
        print("%-8s %6.2f%% of %d copper pixels agree, %d texts in place" % (
            name, 100 * share, picture.sum() + kicad.sum(), len(texts)))
        if picture.sum() == 0 and kicad.sum() == 0 and not texts and name != "outline":
            print("%-8s has no copper in either picture" % name)
            failed = True
        failed |= share < GOAL

    if args.picture:
        colours = {"L1": "#d23c3cff", "L2": "#3c6edcb0", "outline": "#e8d890ff"}
        shown = [n for n in ["outline", "L1", "L2"] if n in gerbers]
        gerbv_png([gerbers[n] for n in shown], box, args.picture, [colours[n] for n in shown], PICTURE_DPI)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
