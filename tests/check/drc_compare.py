"""boardkit check against KiCad's own DRC, item for item.

    /usr/bin/python3 drc_compare.py BOARDKIT BOARD WORKDIR [DRILLFILE]

Writes the KiCad board of BOARD with `boardkit kicad`, runs KiCad's DRC on it
(pcbnew.WriteDRCReport with every track error on) and holds its reports
against `boardkit check --json` of the same board:

- every short of ours is confirmed by a KiCad report of copper touching at
  zero distance (shorting items, or a clearance violation with actual 0)
  between items of that short's island, and every such KiCad report lies in
  one of our shorts or touches a track of one of our track-net mismatches;
- KiCad's unconnected item reports of each open net of ours join all its
  parts, one report fewer than the parts (and the islands of its copper that
  reach none of its pads, which KiCad's ratsnest takes in too), and KiCad
  reports no other;
- the tracks with a dangling end are the same in both.

The board carries its own design rules (its narrowest track, its smallest
gap, ring, hole and hole spacing), so any other KiCad finding on copper
(a clearance above 0, an annular width, a hole size or spacing, a track
width, an outline) is a difference. Silkscreen findings are counted.
Differences that come from rules KiCad applies and the check does not are
left out, each counted under its name:

- "hole clearance": KiCad's distance between copper and drilled holes, a
  figure a KiCad 6 board file cannot carry (its project file does); at a
  touch it comes with the touch's clearance finding;
- "copper to edge": KiCad's distance between copper and the outline, also a
  figure only the project file carries;
- "no outline": a board with no closed edge has no outline in KiCad;
- "copper of no net": KiCad takes a track or via of no net (a route import,
  a cleared net, a NetId naming no pad) as a net of its own, so that it
  shorts whatever net it touches;
- "a track takes the net of the pads it reaches": KiCad gives a track the
  net of the pads its copper reaches, when they are of one net, as it loads
  the board, so a track naming the wrong pad is no fault there;
- "zero-length track": KiCad calls a track of zero length dangling wherever
  it stands; the check takes a one-point run as a dot of copper;
- "via joining one item": KiCad calls a via dangling unless it joins two
  items; the check only asks that it touch something.

Prints the comparison and exits 1 on any other difference.
"""

import json
import math
import os
import re
import subprocess
import sys

import pcbnew

MM_PER_MIL = 0.0254


def run(args):
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode not in (0, 1):
        sys.exit(f"{' '.join(args)} failed ({r.returncode}): {r.stderr}")
    return r.stdout


def mils(mm):
    return round(float(mm) / MM_PER_MIL)


def layer_number(name):
    if name == "F.Cu":
        return 1
    if name == "B.Cu":
        return 2
    m = re.fullmatch(r"In(\d+)\.Cu", name)
    return int(m.group(1)) + 2 if m else None


ITEM = re.compile(r"^    @\((-?[\d.]+) mm, (-?[\d.]+) mm\): (.*)$")
HEAD = re.compile(r"^\[(\w+)\]: (.*)$")


def drc_reports(path, origin):
    """KiCad's reports: (type, description, [(x mils, y mils, item text)]),
    the positions taken from the aux origin (`origin`, in mm), which stands
    at the board's (0,0)."""
    reports = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            h = HEAD.match(line)
            if h:
                reports.append((h.group(1), h.group(2), []))
                continue
            i = ITEM.match(line)
            if i and reports:
                reports[-1][2].append((mils(float(i.group(1)) - origin[0]), -mils(float(i.group(2)) - origin[1]),
                                       i.group(3)))
    return reports


class Board:
    """Our board: its runs (from `boardkit json`) and its check."""

    def __init__(self, model, check):
        self.model = model
        self.check = check
        self.pieces = {}  # (x1, y1, layer, length in 0.1 um) -> [(run, point)]
        for r, run in enumerate(model["runs"], start=1):
            pts = run["points"]
            if len(pts) == 1:
                self.pieces.setdefault(("dot", pts[0]["x"], pts[0]["y"]), []).append((r, 0))
            for k in range(1, len(pts)):
                a, b = pts[k - 1], pts[k]
                self.pieces.setdefault(self.track_key(a["x"], a["y"], b["layer"], a, b), []).append((r, k))

    @staticmethod
    def track_key(x, y, layer, a, b):
        length = math.hypot(b["x"] - a["x"], b["y"] - a["y"]) * MM_PER_MIL
        return ("track", x, y, layer, round(length, 4))

    def item(self, x, y, text):
        """What a KiCad item is here: ("pad", module, pad), ("piece", run, point)s, or a note."""
        m = re.match(r"(?:Through hole pad|SMD pad|Pad|NPTH pad|Connector pad) (\S+) \[(.*?)\] of (\S+)", text)
        if m:
            return [("pad", m.group(3), m.group(1), x, y)], m.group(2)
        m = re.match(r"Track \[(.*?)\] on (\S+), length ([\d.]+) mm", text)
        if m:
            key = ("track", x, y, layer_number(m.group(2)), round(float(m.group(3)), 4))
            found = self.pieces.get(key, [])
            if not found and float(m.group(3)) == 0:
                found = self.pieces.get(("dot", x, y), [])
            return [("piece",) + p for p in found], m.group(1)
        m = re.match(r"Via \[(.*?)\]", text)
        if m:
            return [("piece",) + p for p in self.pieces.get(("dot", x, y), [])], m.group(1)
        return [], None


def closed_edges(model):
    return [e for e in model["edges"] if len(e["points"]) > 2 and
            (e["points"][0]["x"], e["points"][0]["y"]) == (e["points"][-1]["x"], e["points"][-1]["y"])]


def pad_key(p):
    return ("pad", p["module"], p["pad"], p["x"], p["y"])


def compare(board_path, ours, board, reports):
    problems, filtered = [], {}

    def filter_out(rule):
        filtered[rule] = filtered.get(rule, 0) + 1

    def piece(pc):
        return ("piece", pc["run"], pc["point"])

    # Shorts: the items of the islands of our shorts, and our mismatched runs.
    island_of = {}
    for n, s in enumerate(ours["shorts"]):
        for p in s["pads"]:
            island_of[pad_key(p)] = n
        for pc in s["pieces"]:
            island_of[piece(pc)] = n
    mismatched = {m["piece"]["run"] for m in ours["mismatches"]}
    confirmed_shorts, confirmed_mismatches = set(), set()
    unconnected, dangling, silk = [], [], []
    for kind, text, items in reports:
        actual = re.search(r"actual (-?[\d.]+) mm", text)
        if kind in ("shorting_items", "clearance"):
            if kind == "clearance" and actual and float(actual.group(1)) > 0:
                problems.append(f"KiCad clearance finding on copper that does not touch: {text} {items}")
                continue
            resolved = [board.item(*i) for i in items]
            if any(net == "<no net>" and (not found or found[0][0] == "piece") for found, net in resolved):
                filter_out("copper of no net")
                continue
            sides = [{island_of[it] for it in found if it in island_of} for found, _ in resolved]
            runs = {it[1] for found, _ in resolved for it in found if it[0] == "piece"}
            common = sides[0] & sides[1] if len(sides) == 2 else set()
            if common:
                confirmed_shorts |= common
            elif runs & mismatched:
                confirmed_mismatches |= runs & mismatched
            else:
                problems.append(f"KiCad short not found by the check: {items}")
        elif kind == "hole_clearance":
            filter_out("hole clearance" + (" at a touch" if actual and float(actual.group(1)) == 0 else ""))
        elif kind == "unconnected_items":
            unconnected.append(items)
        elif kind in ("track_dangling", "via_dangling"):
            dangling.append((kind, items[0]))
        elif kind == "copper_edge_clearance":
            filter_out("copper to edge")
        elif kind == "invalid_outline" and "no edges found" in text and not closed_edges(board.model):
            filter_out("no outline: the board has no closed edge")
        elif kind in ("silk_overlap", "silk_over_copper"):
            silk.append(items)
        else:
            problems.append(f"KiCad finding of a rule the board's own figures should meet: [{kind}] {text} {items}")
    for n, s in enumerate(ours["shorts"]):
        if n not in confirmed_shorts:
            problems.append(f"short of nets {s['nets']} not reported by KiCad")
    for m in ours["mismatches"]:
        if m["piece"]["run"] not in confirmed_mismatches:
            filter_out("a track takes the net of the pads it reaches")

    # Opens: KiCad's unconnected pairs against our parts.
    part_of = {}
    for o in ours["opens"]:
        for k, part in enumerate(o["parts"]):
            for p in part["pads"]:
                part_of[pad_key(p)] = (o["net"], k)
            for r in part["runs"]:
                part_of[(o["net"], r)] = (o["net"], k)
    short_of_run = {pc["run"]: n for n, s in enumerate(ours["shorts"]) for pc in s["pieces"]}
    # KiCad's ratsnest of a net also reaches the copper that names the net
    # but joins none of its pads (alone, or in a short with other nets):
    # such an island is a node of the net's tree of its own.
    links = {}
    for items in unconnected:
        ends = []
        for x, y, text in items:
            found, net = board.item(x, y, text)
            parts = {part_of.get(it if it[0] == "pad" else (net, it[1])) for it in found} - {None}
            if not parts and found and found[0][0] == "piece":
                run = found[0][1]
                parts = {(net, ("short", short_of_run[run]) if run in short_of_run else ("run", run))}
            ends.append(parts.pop() if len(parts) == 1 else None)
        if len(ends) != 2 or None in ends or ends[0][0] != ends[1][0] or ends[0] == ends[1]:
            problems.append(f"KiCad unconnected items not two parts of one open net of ours: {items}")
        else:
            links.setdefault(ends[0][0], []).append((ends[0][1], ends[1][1]))
    for o in ours["opens"]:
        got = links.pop(o["net"], [])
        nodes = set(range(len(o["parts"]))) | {n for link in got for n in link}
        top = {n: n for n in nodes}

        def find(i):
            while top[i] != i:
                i = top[i]
            return i

        for a, b in got:
            top[find(a)] = find(b)
        if len(got) != len(nodes) - 1 or len({find(n) for n in nodes}) != 1:
            problems.append(f"open net {o['net']} in {len(o['parts'])} parts: KiCad joins them by {got}")
    for net, got in links.items():
        problems.append(f"KiCad unconnected items of net {net}, which the check finds joined: {got}")

    # Dangling ends: the same pieces.
    ours_dangling = {piece(d["piece"]) for d in ours["dangling_ends"]}
    theirs = set()
    for kind, (x, y, text) in dangling:
        found = set(board.item(x, y, text)[0])
        if found & ours_dangling:
            theirs |= found & ours_dangling
        elif kind == "via_dangling":
            filter_out("via joining one item")
        elif "length 0.0000 mm" in text:
            filter_out("zero-length track")
        else:
            problems.append(f"KiCad dangling item that the check finds joined: {text} at {x},{y}")
    for d in ours["dangling_ends"]:
        if piece(d["piece"]) not in theirs:
            problems.append(f"dangling end that KiCad does not report: run {d['piece']['run']} at "
                            f"{d['x']},{d['y']} on layer {d['layer']}")

    print(f"{board_path}: {len(ours['shorts'])} shorts, {len(ours['mismatches'])} track-net mismatches, "
          f"{len(ours['opens'])} open nets, {len(ours['dangling_ends'])} dangling ends; "
          f"KiCad: {len(reports)} reports")
    print(f"  silkscreen findings: {len(silk)}")
    for rule, n in sorted(filtered.items()):
        print(f"  left out, a rule KiCad applies and the check does not ({rule}): {n}")
    for p in problems:
        print("  DIFFERENCE: " + p)
    return not problems


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    boardkit, board_path, work = sys.argv[1:4]
    drill = ["--drill", sys.argv[4]] if len(sys.argv) == 5 else []
    name = os.path.join(work, os.path.basename(board_path))
    kicad_path, report_path = name + ".kicad_pcb", name + ".drc"
    subprocess.run([boardkit, "kicad", board_path, "-o", kicad_path] + drill, check=True, capture_output=True)
    model = json.loads(run([boardkit, "json", board_path]))
    ours = json.loads(run([boardkit, "check", board_path, "--json"] + drill))
    pcb = pcbnew.LoadBoard(kicad_path)
    if not pcbnew.WriteDRCReport(pcb, report_path, pcbnew.EDA_UNITS_MILLIMETRES, True):
        sys.exit("KiCad wrote no DRC report")
    origin = [v / 1e6 for v in pcb.GetDesignSettings().GetAuxOrigin()]
    ok = compare(board_path, ours, Board(model, ours), drc_reports(report_path, origin))
    if not ok:
        print("KiCad's report:")
        with open(report_path) as f:
            print(f.read())
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
