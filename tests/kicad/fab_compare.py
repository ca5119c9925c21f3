#!/usr/bin/python3
"""A board's fabrication set against KiCad's own of the same board.

    fab_compare.py BOARDKIT BOARD.brd WORKDIR [--drill DRILLFILE] [--tool N=SIZE]...

`boardkit fab` writes the set; `boardkit kicad` writes the board for KiCad,
whose PLOT_CONTROLLER plots each copper layer, whose EXCELLON_WRITER drills
it and whose IPC356D_WRITER writes its netlist. gerbv renders both plots of
each copper layer at one scale over one window, a mil a pixel: their copper
pixels must agree to at least 99% (a pixel agrees when the other picture
has copper within a pixel of it). Free texts are each renderer's own font,
so their boxes are left out and each is checked to stand in the same place.
The hole sets must be equal (place and size), and the netlists' records
must agree on kind, net, reference, pin, place and hole.
Exits 1 when anything disagrees.
"""
import argparse
import collections
import json
import os
import re
import sys

import pcbnew

import plot_compare
from plot_compare import run, GOAL, REACH

MARGIN = 100  # mils of window around the board


def window(model):
    """A box (x, y with Y down, width, height, in mils) around everything."""
    xs, ys = [], []
    for e in model["edges"]:
        for p in e["points"]:
            xs.append(p["x"]), ys.append(p["y"])
    for m in model["modules"]:
        for p in m["pads"]:
            xs += [p["x"] - p["size_x"], p["x"] + p["size_x"]]
            ys += [p["y"] - p["size_y"], p["y"] + p["size_y"]]
    for r in model["runs"]:
        for p in r["points"]:
            xs += [p["x"] - p["width"], p["x"] + p["width"]]
            ys += [p["y"] - p["width"], p["y"] + p["width"]]
    for t in model["texts"]:
        reach = (len(t["text"]) + 1) * max(t["size_h"], t["size_v"])
        xs += [t["x"] - reach, t["x"] + reach]
        ys += [t["y"] - reach, t["y"] + reach]
    x0, x1, y0, y1 = min(xs) - MARGIN, max(xs) + MARGIN, min(ys) - MARGIN, max(ys) + MARGIN
    return [x0, -y1, x1 - x0, y1 - y0]


def text_boxes(model, box, shape):
    """The boxes where the texts' copper may lie, per layer: a bottom text
    runs to the left of its anchor in both sets, so its box is taken on
    both sides."""
    boxes = plot_compare.text_boxes(model, box, shape)
    mirrored = dict(model, texts=[dict(t, x=t["x"] - len(t["text"]) * t["size_h"]) for t in model["texts"]
                                  if t["layer"] == 2])
    boxes.setdefault(2, [])
    for i, extra in enumerate(plot_compare.text_boxes(mirrored, box, shape).get(2, [])):
        top, bottom, left, right = boxes[2][i]
        boxes[2][i] = (min(top, extra[0]), max(bottom, extra[1]), min(left, extra[2]), max(right, extra[3]))
    return boxes


def drill_holes(path):
    """The holes of an Excellon file in decimal inches: (x, y, size) in
    tenths of a mil."""
    sizes, holes, tool, metric = {}, collections.Counter(), None, False
    for line in open(path):
        line = line.strip()
        if line.startswith("METRIC"):
            metric = True
        m = re.match(r"T(\d+)C([\d.]+)$", line)
        if m:
            sizes[int(m.group(1))] = float(m.group(2))
            continue
        m = re.match(r"T(\d+)$", line)
        if m:
            tool = int(m.group(1))
            continue
        m = re.match(r"X([-\d.]+)Y([-\d.]+)$", line)
        if m:
            scale = 10000 / 25.4 if metric else 10000
            holes[(round(float(m.group(1)) * scale), round(float(m.group(2)) * scale),
                   round(sizes[tool] * scale))] += 1
    return holes


def ipc_records(path):
    """The 317 and 327 records: (kind, net, reference, pin, x, y, hole)."""
    records = collections.Counter()
    for line in open(path):
        if not line.startswith(("317", "327")):
            continue
        hole = line[32:37] if line[32] == "D" else ""
        place = re.search(r"A(\d\d)X([-+]\d+)Y([-+]\d+)", line)
        records[(line[:3], line[3:17].strip(), line[20:26].strip(), line[27:31].strip(),
                 int(place.group(2)), int(place.group(3)), hole)] += 1
    return records


def kicad_set(board_path, workdir, layers):
    gerbers = plot_compare.plot_kicad(board_path, workdir, layers)
    board = pcbnew.LoadBoard(board_path)
    drill = pcbnew.EXCELLON_WRITER(board)
    drill.SetFormat(False)  # inches, decimal
    # Against the aux origin, which stands at the board's (0,0).
    drill.SetOptions(False, False, board.GetDesignSettings().GetAuxOrigin(), True)
    drill.CreateDrillandMapFilesSet(os.path.abspath(workdir), True, False)
    drills = [f for f in os.listdir(workdir) if f.endswith(".drl")]
    if len(drills) != 1:
        sys.exit("KiCad wrote the drill files %s" % drills)
    netlist = os.path.join(workdir, "kicad.ipc")
    pcbnew.IPC356D_WRITER(board).Write(netlist)
    if not os.path.exists(netlist):
        sys.exit("KiCad wrote no netlist")
    return gerbers, os.path.join(workdir, drills[0]), netlist


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("boardkit")
    parser.add_argument("board")
    parser.add_argument("workdir")
    parser.add_argument("--drill")
    parser.add_argument("--tool", action="append", default=[])
    args = parser.parse_args()
    os.makedirs(os.path.join(args.workdir, "kicad"), exist_ok=True)
    work = lambda name: os.path.join(args.workdir, name)
    extra = (["--drill", args.drill] if args.drill else []) + sum((["--tool", t] for t in args.tool), [])

    run(args.boardkit, "fab", args.board, "-o", work("set"), "--name", "b", *extra)
    run(args.boardkit, "kicad", args.board, "-o", work("board.kicad_pcb"), *extra)
    model = json.loads(run(args.boardkit, "json", args.board).stdout)
    job = json.load(open(work("set/b.gbrjob")))
    layers = list(range(1, job["GeneralSpecs"]["LayerNumber"] + 1))
    gerbers, kicad_drill, kicad_netlist = kicad_set(work("board.kicad_pcb"), work("kicad"), layers)
    ours = {1: "b.GTL", 2: "b.GBL"}
    box = window(model)

    failed = False
    for n in layers:
        name = "L%d" % n
        plot_compare.gerbv_png([work("set/" + ours.get(n, "b.G%d" % (n - 2)))], box, work(name + "-fab.png"))
        plot_compare.gerbv_png([gerbers[name]], box, work(name + "-kicad.png"))
        fab, kicad = plot_compare.common(plot_compare.copper(work(name + "-fab.png")),
                                         plot_compare.copper(work(name + "-kicad.png")))
        texts = text_boxes(model, box, fab.shape).get(n, [])
        for i, pixel_box in enumerate(texts):
            if not plot_compare.text_placed(fab, kicad, pixel_box):
                print("%-4s text %d: the two sets put it in different places" % (name, i + 1))
                failed = True
        for top, bottom, left, right in texts:
            fab[top:bottom, left:right] = False
            kicad[top:bottom, left:right] = False
        share = plot_compare.agreement(fab, kicad, REACH)
        print("%-4s %6.2f%% of %d copper pixels agree, %d texts in place" % (name, 100 * share, fab.sum() + kicad.sum(), len(texts)))
        failed |= share < GOAL

    # The set drills plated and non-plated holes in two files; KiCad's one file holds both.
    ours_holes = drill_holes(work("set/b-PTH.drl")) + drill_holes(work("set/b-NPTH.drl"))
    kicad_holes = drill_holes(kicad_drill)
    print("holes: %d here, %d by KiCad" % (sum(ours_holes.values()), sum(kicad_holes.values())))
    if ours_holes != kicad_holes:
        print("holes differ: only here %s, only by KiCad %s" % (dict(ours_holes - kicad_holes), dict(kicad_holes - ours_holes)))
        failed = True
    ours_records, kicad_records = ipc_records(work("set/b.ipc")), ipc_records(kicad_netlist)
    print("netlist records: %d here, %d by KiCad" % (sum(ours_records.values()), sum(kicad_records.values())))
    if ours_records != kicad_records:
        print("records differ:\n  only here %s\n  only by KiCad %s" % (
            sorted(ours_records - kicad_records), sorted(kicad_records - ours_records)))
        failed = True
    print("KiCad disagrees" if failed else "KiCad agrees")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
