"""A KiCad board through a save and a reload, as a user's first save does it.

    /usr/bin/python3 save_reload.py BOARD.kicad_pcb WORKDIR

Loads the board (with its project file when one stands beside it), runs
KiCad's DRC, saves the board into WORKDIR (KiCad writes the project file
there too, the design rules moving into it), loads the saved board again
and runs the DRC a second time. The design rules and the findings must be
the same both times. Prints the rules, the findings counted by kind, and
each difference; exits 1 on any.
"""

import os
import re
import sys

import pcbnew


def rules(board):
    d = board.GetDesignSettings()
    default = d.GetNetClasses().GetDefault() if hasattr(d, "GetNetClasses") else board.GetNetClasses().GetDefault()
    return {
        "min track width": d.m_TrackMinWidth,
        "min via size": d.m_ViasMinSize,
        "min via annular width": d.m_ViasMinAnnularWidth,
        "min through hole": d.m_MinThroughDrill,
        "min hole to hole": d.m_HoleToHoleMin,
        "min clearance": d.m_MinClearance,
        "copper to edge": d.m_CopperEdgeClearance,
        "copper to hole": d.m_HoleClearance,
        "Default clearance": default.GetClearance(),
        "Default track width": default.GetTrackWidth(),
    }


def findings(board, report_path):
    """KiCad's DRC findings as sorted texts: the kind, the description and
    the items with their positions."""
    if not pcbnew.WriteDRCReport(board, report_path, pcbnew.EDA_UNITS_MILLIMETRES, True):
        sys.exit("KiCad wrote no DRC report")
    found, current = [], None
    with open(report_path) as f:
        for line in f:
            line = line.rstrip("\n")
            if re.match(r"^\[\w+\]: ", line):
                current = [line]
                found.append(current)
            elif current is not None and line.startswith("    @("):
                current.append(line.strip())
            elif not line.startswith("    "):
                current = None
    # Which two items of an open net KiCad names depends on the order it
    # holds them in, which a save changes: the missing connections are
    # counted only.
    return sorted(f[0] if f[0].startswith("[unconnected_items]") else " | ".join(f) for f in found)


def kinds(texts):
    counted = {}
    for t in texts:
        kind = t[1:t.index("]")]
        counted[kind] = counted.get(kind, 0) + 1
    return counted


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    board = pcbnew.LoadBoard(path)
    before_rules, before = rules(board), findings(board, os.path.join(work, "before.drc"))
    saved = os.path.join(work, os.path.basename(path))
    if not pcbnew.SaveBoard(saved, board):
        sys.exit("KiCad did not save the board")
    again = pcbnew.LoadBoard(saved)
    after_rules, after = rules(again), findings(again, os.path.join(work, "after.drc"))
    print(f"{path}: rules {before_rules}")
    print(f"  findings {kinds(before)}")
    problems = []
    for name, value in before_rules.items():
        if after_rules[name] != value:
            problems.append(f"{name} {value} nm, after the save {after_rules[name]} nm")
    for t in sorted(set(before) | set(after)):
        if before.count(t) != after.count(t):
            problems.append(f"{before.count(t)} before the save, {after.count(t)} after: {t}")
    for p in problems:
        print("  DIFFERENCE: " + p)
    if not problems:
        print("  the same rules and findings after a save and a reload")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
