#!/usr/bin/python3
"""Opens a board file written by `boardkit kicad` with KiCad's own loader and
compares what KiCad read with the board model's JSON (`boardkit json`).

    check_board.py BOARD.kicad_pcb BOARD.json [--vias N]

Checks that everything lies within the page and that the aux and grid
origins stand at one place, the board's (0,0), from which every position
below is taken; the footprint, pad, net, segment, via, outline and text counts; every
footprint's place and names; every pad's position, shape, size, drill, side
and net; every segment's ends, width, layer, net and zone group; every
outline line's ends; every text's place, size, turn and side. A one-point run
is a via (there must be N of them) or a zero-length segment. Prints each
difference and exits 1 when there is one; exits 2 when KiCad cannot load the
board.
"""
import argparse
import json
import re
import sys

import pcbnew

NM_PER_MIL = 25400
SHAPES = {"round": "circle", "rectangle": "rect", "obround": "oval", "smd": "rect", "finger": "rect"}
KICAD_SHAPES = {pcbnew.PAD_SHAPE_CIRCLE: "circle", pcbnew.PAD_SHAPE_RECT: "rect", pcbnew.PAD_SHAPE_OVAL: "oval"}
REFUSED_IN_FOOTPRINT_NAMES = set('"/:<>\\') | {chr(c) for c in range(0x20)} | {"\x7f"}


def board_text(item, key):
    """A text field of the JSON as KiCad must show it: the record's bytes
    read in the DOS character set (code page 437)."""
    if key + "_hex" in item:
        raw = bytes.fromhex(item[key + "_hex"])
    elif item.get(key) is None:
        return ""
    else:
        raw = item[key].encode("utf-8")
    return raw.decode("cp437")


ORIGIN = [0, 0]  # the aux origin: the board's (0,0) on the sheet


def point(x, y):
    return (ORIGIN[0] + x * NM_PER_MIL, ORIGIN[1] - y * NM_PER_MIL)


def layer_name(layer):
    return {1: "F.Cu", 2: "B.Cu"}.get(layer, "In%d.Cu" % (layer - 2))


COPPER = [layer_name(n) for n in range(1, 17)]


def copper_of(item):
    """The board copper layers (up to 16) an item is on."""
    on = [pcbnew.F_Cu, pcbnew.B_Cu] + [pcbnew.In1_Cu + n for n in range(14)]
    return [layer_name(n + 1) for n, layer in enumerate(on) if item.GetLayerSet().Contains(layer)]


class Checker:
    def __init__(self):
        self.faults = []

    def same(self, what, got, want):
        if got != want:
            self.faults.append("%s: KiCad has %r, the board %r" % (what, got, want))
        return got == want


def check_footprints(c, board, model):
    footprints = list(board.GetFootprints())
    c.same("footprints", len(footprints), len(model["modules"]))
    pads = 0
    for m, (fp, module) in enumerate(zip(footprints, model["modules"])):
        where = "footprint %d" % (m + 1)
        c.same(where + " position", tuple(fp.GetPosition()), point(module["x"], module["y"]))
        name = "".join("_" if ch in REFUSED_IN_FOOTPRINT_NAMES else ch for ch in board_text(module, "type"))
        c.same(where + " name", str(fp.GetFPID().GetLibItemName()), name)
        c.same(where + " timestamp", fp.GetProperties().get("Timestamp"), board_text(module, "timestamp"))
        names = [board_text(n, "text") for n in module["names"]]
        if names:
            c.same(where + " reference", fp.GetReference(), names[0])
        if len(names) > 1:
            c.same(where + " value", fp.GetValue(), names[1])
        users = [t.GetText() for t in fp.GraphicalItems() if isinstance(t, pcbnew.FP_TEXT)]
        c.same(where + " further names", users, names[2:])
        kicad_pads = list(fp.Pads())
        c.same(where + " pads", len(kicad_pads), len(module["pads"]))
        pads += len(kicad_pads)
        for p, (pad, want) in enumerate(zip(kicad_pads, module["pads"])):
            check_pad(c, "%s pad %d" % (where, p + 1), pad, want)
    c.same("pads", pads, sum(len(m["pads"]) for m in model["modules"]))


def check_pad(c, where, pad, want):
    c.same(where + " name", pad.GetName(), board_text(want, "name"))
    c.same(where + " position", tuple(pad.GetPosition()), point(want["x"], want["y"]))
    shape = SHAPES[want["shape"]]
    if shape == "circle" and want["size_x"] != want["size_y"]:
        shape = "oval"
    c.same(where + " shape", KICAD_SHAPES.get(pad.GetShape()), shape)
    size_y = want["size_x"] if shape == "circle" else want["size_y"]
    # KiCad pins a pad of no size to 1 um.
    size = tuple(max(v * NM_PER_MIL, 1000) for v in (want["size_x"], size_y))
    c.same(where + " size", tuple(pad.GetSize()), size)
    drill = want["drill"] * NM_PER_MIL if want["plated_hole"] else 0
    c.same(where + " drill", tuple(pad.GetDrillSize()), (drill, drill))
    attribute = pcbnew.PAD_ATTRIB_PTH if want["plated_hole"] else pcbnew.PAD_ATTRIB_SMD
    c.same(where + " kind", pad.GetAttribute(), attribute)
    c.same(where + " copper layers", copper_of(pad), COPPER if want["plated_hole"] else ["F.Cu"])
    c.same(where + " net", pad.GetNetname(), board_text(want, "net"))


def check_nets(c, board, model):
    kicad = {n.GetNetCode(): n.GetNetname() for n in board.GetNetInfo().NetsByNetcode().values()}
    kicad.pop(0, None)
    want = {i + 1: board_text(n, "name") for i, n in enumerate(model["nets"])}
    c.same("nets", kicad, want)


def check_tracks(c, board, model, vias):
    tracks = list(board.GetTracks())
    expected = []  # (start, end, width, layer, net, zone, one point)
    for run in model["runs"]:
        pts = run["points"]
        if len(pts) == 1:
            p = pts[0]
            expected.append((p, p, True))
        for a, b in zip(pts, pts[1:]):
            expected.append((a, b, False))
    c.same("tracks and vias", len(tracks), len(expected))
    found_vias = 0
    for i, (track, (a, b, lone)) in enumerate(zip(tracks, expected)):
        where = "track %d" % (i + 1)
        net = board_text(b, "net")
        c.same(where + " net", track.GetNetname(), net)
        if track.GetClass() == "PCB_VIA":
            found_vias += 1
            c.same(where + " is a one-point run", True, lone)
            c.same(where + " via position", tuple(track.GetPosition()), point(b["x"], b["y"]))
            c.same(where + " via size", track.GetWidth(), b["width"] * NM_PER_MIL)
            c.same(where + " via copper", copper_of(track), COPPER)
            continue
        c.same(where + " start", tuple(track.GetStart()), point(a["x"], a["y"]))
        c.same(where + " end", tuple(track.GetEnd()), point(b["x"], b["y"]))
        c.same(where + " width", track.GetWidth(), b["width"] * NM_PER_MIL)
        c.same(where + " layer", track.GetLayerName(), layer_name(b["layer"]))
        group = track.GetParentGroup()
        group = group.GetName() if group else None
        zone = "zone " + layer_name(b["layer"]) + (" " + net if net else "")
        c.same(where + " group", group, zone if b["zone"] else None)
    c.same("vias", found_vias, vias)


def check_outline(c, board, model):
    """Closed edge polylines on Edge.Cuts, open ones on Dwgs.User."""
    def closed(e):
        pts = e["points"]
        return len(pts) > 2 and (pts[0]["x"], pts[0]["y"]) == (pts[-1]["x"], pts[-1]["y"])

    for layer, number, edges in [("Edge.Cuts", pcbnew.Edge_Cuts, [e for e in model["edges"] if closed(e)]),
                                 ("Dwgs.User", pcbnew.Dwgs_User, [e for e in model["edges"] if not closed(e)])]:
        lines = [d for d in board.GetDrawings() if d.GetLayer() == number]
        want = [(a, b) for e in edges for a, b in zip(e["points"], e["points"][1:])]
        c.same(layer + " lines", len(lines), len(want))
        for i, (line, (a, b)) in enumerate(zip(lines, want)):
            c.same("%s line %d" % (layer, i + 1), (tuple(line.GetStart()), tuple(line.GetEnd())),
                   (point(a["x"], a["y"]), point(b["x"], b["y"])))


PAGES_MM = {"A4": (297, 210), "A3": (420, 297), "A2": (594, 420), "A1": (841, 594), "A0": (1189, 841)}


def page_size(path):
    """The page of the file's (paper ...), in nm (KiCad's Python does not
    show it): landscape unless "portrait"."""
    with open(path, encoding="utf-8") as f:
        words = re.search(r"^  \(paper (.*)\)$", f.read(), re.M).group(1).replace('"', "").split()
    if words[0] == "User":
        return words[0], float(words[1]) * 1e6, float(words[2]) * 1e6
    across, down = PAGES_MM[words[0]]
    if words[1:] == ["portrait"]:
        across, down = down, across
    return words[0], across * 1e6, down * 1e6


def check_sheet(c, board, path):
    """Every footprint, track and drawing within the page; A4 when the
    board fits on it."""
    name, width, height = page_size(path)
    box = board.ComputeBoundingBox(False)
    for fp in board.GetFootprints():
        box.Merge(fp.GetBoundingBox())
    inside = box.GetLeft() >= 0 and box.GetTop() >= 0 and box.GetRight() <= width and box.GetBottom() <= height
    c.same("everything within the %s page" % name, inside, True)
    margins = 2 * 25.4e6
    long_side, short_side = sorted([box.GetWidth() + margins, box.GetHeight() + margins], reverse=True)
    fits_a4 = long_side <= 297e6 and short_side <= 210e6
    if fits_a4:
        c.same("the page of a board that fits on A4", name, "A4")


def check_texts(c, board, model):
    texts = [d for d in board.GetDrawings() if isinstance(d, pcbnew.PCB_TEXT)]
    c.same("texts", len(texts), len(model["texts"]))
    for i, (text, want) in enumerate(zip(texts, model["texts"])):
        where = "text %d" % (i + 1)
        c.same(where, text.GetText(), board_text(want, "text"))
        c.same(where + " position", tuple(text.GetPosition()), point(want["x"], want["y"]))
        c.same(where + " layer", text.GetLayerName(), layer_name(want["layer"]))
        c.same(where + " turn", text.GetTextAngle(), want["orient"] % 4 * 900.0)
        c.same(where + " mirrored", text.IsMirrored(), want["layer"] == 2)
        size = tuple(max(v * NM_PER_MIL, 1) for v in (want["size_h"], want["size_v"]))
        c.same(where + " size", (text.GetTextWidth(), text.GetTextHeight()), size)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kicad_board")
    parser.add_argument("model_json")
    parser.add_argument("--vias", type=int, default=0)
    args = parser.parse_args()
    with open(args.model_json, encoding="utf-8") as f:
        model = json.load(f)
    try:
        pcbnew.LoadBoard(args.kicad_board)
        # The file as KiCad's parser read it: LoadBoard goes on to give tracks
        # without a net the net of the copper they touch.
        board = pcbnew.IO_MGR.Load(pcbnew.IO_MGR.KICAD_SEXP, args.kicad_board)
    except Exception as e:  # KiCad's parse errors come as IOError or RuntimeError
        print("KiCad cannot load %s: %s" % (args.kicad_board, e))
        return 2
    c = Checker()
    settings = board.GetDesignSettings()
    ORIGIN[:] = list(settings.GetAuxOrigin())
    c.same("grid origin", tuple(settings.GetGridOrigin()), tuple(ORIGIN))
    check_sheet(c, board, args.kicad_board)
    used = [p["layer"] for r in model["runs"] for p in r["points"]] + [t["layer"] for t in model["texts"]]
    copper = max([min(max(model["header"]["layers"], 2), 16)] + used)
    c.same("copper layers", board.GetCopperLayerCount(), copper + copper % 2)
    check_footprints(c, board, model)
    check_nets(c, board, model)
    check_tracks(c, board, model, args.vias)
    check_outline(c, board, model)
    check_texts(c, board, model)
    for fault in c.faults[:50]:
        print(fault)
    if c.faults:
        print("%d differences" % len(c.faults))
        return 1
    print("KiCad agrees: %d footprints, %d nets, %d tracks, %d outline lines, %d texts" % (
        len(model["modules"]), len(model["nets"]), len(list(board.GetTracks())),
        sum(max(len(e["points"]) - 1, 0) for e in model["edges"]), len(model["texts"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
