#!/usr/bin/python3
"""A board's assembly files against KiCad's own of the same board.

    assembly_compare.py BOARDKIT BOARD.brd WORKDIR [--drill DRILLFILE] [--tool N=SIZE]... [--outline-margin MILS]

`boardkit fab` writes the set; `boardkit kicad` writes the board for KiCad.
KiCad's PLOT_CONTROLLER plots its top and bottom paste, which gerbv renders
beside the set's paste layers at one scale over one window, a mil a pixel:
their pixels must agree to at least 99% (as the copper's do), and a side
with paste in one must have it in the other. KiCad's PLACE_FILE_EXPORTER
writes its CSV position file in mm against the aux origin (the board's
(0,0)); the set's placement file must hold the same rows, field for field,
in KiCad's seven columns, and its mils columns the same places. KiCad's
EXCELLON_WRITER writes its drill maps and drill report: the set's drill
map must list as many holes of each size.
Exits 1 when anything disagrees.
"""
import argparse
import collections
import csv
import io
import json
import os
import sys

import re

import pcbnew

import plot_compare
from plot_compare import run, GOAL, REACH

MM_PER_MIL = 0.0254
MARGIN = 100  # mils of window around the pads


def paste_window(model):
    """A box (x, y with Y down, width, height, in mils) around the SMD pads:
    the paste lies on them, wherever the board's other things reach."""
    xs, ys = [0], [0]
    for m in model["modules"]:
        for p in (p for p in m["pads"] if p["shape"] == "smd"):
            xs += [p["x"] - p["size_x"], p["x"] + p["size_x"]]
            ys += [p["y"] - p["size_y"], p["y"] + p["size_y"]]
    x0, x1, y0, y1 = min(xs) - MARGIN, max(xs) + MARGIN, min(ys) - MARGIN, max(ys) + MARGIN
    return [x0, -y1, x1 - x0, y1 - y0]


def kicad_paste(board_path, workdir):
    board = pcbnew.LoadBoard(board_path)
    plot = pcbnew.PLOT_CONTROLLER(board)
    options = plot.GetPlotOptions()
    options.SetOutputDirectory(os.path.abspath(workdir))
    options.SetPlotFrameRef(False)
    options.SetUseAuxOrigin(True)
    options.SetScale(1)
    files = {}
    for name, layer in [("top", pcbnew.F_Paste), ("bottom", pcbnew.B_Paste)]:
        plot.SetLayer(layer)
        plot.OpenPlotfile(name, pcbnew.PLOT_FORMAT_GERBER, name)
        if not plot.PlotLayer():
            sys.exit("KiCad could not plot the paste of the " + name)
        files[name] = plot.GetPlotFileName()
    plot.ClosePlot()
    return files


def kicad_positions(board_path):
    board = pcbnew.LoadBoard(board_path)
    # mm, every footprint, both sides, CSV, against the aux origin
    writer = pcbnew.PLACE_FILE_EXPORTER(board, True, False, False, True, True, True, True)
    return list(csv.reader(io.StringIO(writer.GenPositionData())))


def kicad_tools(board_path, workdir):
    """The tools of KiCad's drill report, the plated file's then the
    non-plated file's: (inches, holes)."""
    board = pcbnew.LoadBoard(board_path)
    drill = pcbnew.EXCELLON_WRITER(board)
    drill.SetFormat(False)
    drill.SetOptions(False, False, board.GetDesignSettings().GetAuxOrigin(), False)  # PTH and NPTH apart
    drill.SetMapFileFormat(pcbnew.PLOT_FORMAT_SVG)
    drill.CreateDrillandMapFilesSet(os.path.abspath(workdir), False, True)
    report = os.path.join(workdir, "report.txt")
    drill.GenDrillReportFile(os.path.abspath(report))
    return [(m.group(1), int(m.group(2))) for m in re.finditer(r'T\d+ +[\d.]+mm +([\d.]+)" +\((\d+) holes?\)', open(report).read())]


def map_tools(svg_path):
    """The tools of the set's drill map's table, the plated file's then the
    non-plated file's: (inches, holes)."""
    return [(m.group(1), int(m.group(2))) for m in re.finditer(r">N?PTH +T\d+ +([\d.]+) +[\d.]+ +(\d+)</text>", open(svg_path).read())]


def by_size(tools):
    """(inches, holes) of each size, the tools of a size added up."""
    sizes = collections.Counter()
    for size, holes in tools:
        sizes[size] += holes
    return sorted(sizes.items())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("boardkit")
    parser.add_argument("board")
    parser.add_argument("workdir")
    parser.add_argument("--drill")
    parser.add_argument("--tool", action="append", default=[])
    parser.add_argument("--outline-margin", help="for a board without a closed outline (fab alone)")
    args = parser.parse_args()
    extra = (["--drill", args.drill] if args.drill else []) + sum((["--tool", t] for t in args.tool), [])
    os.makedirs(os.path.join(args.workdir, "kicad"), exist_ok=True)
    work = lambda name: os.path.join(args.workdir, name)
    margin = ["--outline-margin", args.outline_margin] if args.outline_margin else []
    run(args.boardkit, "fab", args.board, "-o", work("set"), "--name", "b", *extra, *margin)
    run(args.boardkit, "kicad", args.board, "-o", work("board.kicad_pcb"), *extra)
    model = json.loads(run(args.boardkit, "json", args.board).stdout)
    box = paste_window(model)
    failed = False

    paste = kicad_paste(work("board.kicad_pcb"), work("kicad"))
    for side, ours in [("top", "b.GTP"), ("bottom", "b.GBP")]:
        plot_compare.gerbv_png([work("set/" + ours)], box, work(side + "-fab.png"))
        plot_compare.gerbv_png([paste[side]], box, work(side + "-kicad.png"))
        fab, kicad = plot_compare.common(plot_compare.copper(work(side + "-fab.png")),
                                         plot_compare.copper(work(side + "-kicad.png")))
        share = plot_compare.agreement(fab, kicad, REACH)
        print("paste %-6s %6.2f%% of %d pixels agree" % (side, 100 * share, fab.sum() + kicad.sum()))
        failed |= share < GOAL or (fab.sum() == 0) != (kicad.sum() == 0)

    with open(work("set/b-pos.csv"), newline="") as f:
        ours = list(csv.reader(f))
    theirs = kicad_positions(work("board.kicad_pcb"))
    print("positions: %d rows here, %d by KiCad" % (len(ours) - 1, len(theirs) - 1))
    if [row[:7] for row in ours] != theirs:
        print("positions differ:\n  here  %s\n  KiCad %s" % (ours, theirs))
        failed = True
    for row in ours[1:]:
        if abs(int(row[7]) * MM_PER_MIL - float(row[3])) > 1e-9 or abs(int(row[8]) * MM_PER_MIL - float(row[4])) > 1e-9:
            print("the mils of %s are not its mm" % row)
            failed = True

    # Holes by size over both files: `boardkit kicad`'s board says which
    # holes are plated in its own way.
    ours, theirs = by_size(map_tools(work("set/b-drl_map.svg"))), by_size(kicad_tools(work("board.kicad_pcb"), work("kicad")))
    print("drill map holes by size: %s here, %s by KiCad" % (ours, theirs))
    failed |= ours != theirs or not any(f.endswith("drl_map.svg") for f in os.listdir(work("kicad")))
    print("KiCad disagrees" if failed else "KiCad agrees")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
