"""A KiCad project of boardkit's, as KiCad opens it.

    /usr/bin/python3 project_check.py FOLDER NAME WORKDIR

Loads FOLDER/NAME.kicad_pcb with its project FOLDER/NAME.kicad_pro and
checks:

- the board's design rules and Default net class are the project's;
- fp-lib-table names the library NAME at ${KIPRJMOD}/NAME.pretty, and every
  footprint of the board names an entry NAME:ENTRY that the library holds,
  equal to it in its pads and its drawings;
- the rules and the DRC's findings stay the same through a save and a
  reload (save_reload.py).

Prints what it found and each difference; exits 1 on any.
"""

import json
import os
import re
import sys

import pcbnew

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import save_reload  # noqa: E402

NM_PER_MM = 1e6


def project_rules(path):
    with open(path) as f:
        pro = json.load(f)
    r = pro["board"]["design_settings"]["rules"]
    default = next(c for c in pro["net_settings"]["classes"] if c["name"] == "Default")
    mm = {
        "min track width": r["min_track_width"],
        "min via size": r["min_via_diameter"],
        "min via annular width": r["min_via_annular_width"],
        "min through hole": r["min_through_hole_diameter"],
        "min hole to hole": r["min_hole_to_hole"],
        "min clearance": r["min_clearance"],
        "copper to edge": r["min_copper_edge_clearance"],
        "copper to hole": r["min_hole_clearance"],
        "Default clearance": default["clearance"],
        "Default track width": default["track_width"],
    }
    return {k: round(v * NM_PER_MM) for k, v in mm.items()}


def pad_text(p):
    size, pos, drill = p.GetSize(), p.GetPos0(), p.GetDrillSize()
    return (p.GetNumber(), p.GetAttribute(), p.GetShape(), size.x, size.y, pos.x, pos.y, drill.x, drill.y,
            p.GetLayerSet().FmtHex())


def drawing_text(d):
    s, e = d.GetStart0(), d.GetEnd0()
    return (d.GetLayerName(), s.x, s.y, e.x, e.y, d.GetWidth())


def shape(fp):
    return sorted(pad_text(p) for p in fp.Pads()), sorted(drawing_text(d) for d in fp.GraphicalItems()
                                                          if d.GetClass() == "MGRAPHIC")


def check_library(folder, name, board, problems):
    with open(os.path.join(folder, "fp-lib-table")) as f:
        table = f.read()
    want = f'(lib (name "{name}")(type "KiCad")(uri "${{KIPRJMOD}}/{name}.pretty")'
    if want not in table:
        problems.append(f"fp-lib-table does not name {name} at {name}.pretty: {table}")
    library = os.path.join(folder, name + ".pretty")
    entries, found = {}, 0
    for fp in board.GetFootprints():
        lib_id = fp.GetFPID()
        nickname, entry = str(lib_id.GetLibNickname()), str(lib_id.GetLibItemName())
        if nickname != name:
            problems.append(f"{fp.GetReference()} names library {nickname!r}, not {name!r}")
            continue
        if entry not in entries:
            entries[entry] = pcbnew.FootprintLoad(library, entry)
        lib_fp = entries[entry]
        if lib_fp is None:
            problems.append(f"{fp.GetReference()}: no entry {entry} in {library}")
        elif shape(lib_fp) != shape(fp):
            problems.append(f"{fp.GetReference()} differs from its library entry {entry}: "
                            f"{shape(fp)} / {shape(lib_fp)}")
        else:
            found += 1
    files = sorted(f[:-len(".kicad_mod")] for f in os.listdir(library) if f.endswith(".kicad_mod"))
    if files != sorted(entries):
        problems.append(f"the library holds {files}, the board names {sorted(entries)}")
    print(f"  {found} footprints found in the library and equal to it, {len(files)} entries")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    folder, name, work = sys.argv[1:]
    path = os.path.join(folder, name + ".kicad_pcb")
    board = pcbnew.LoadBoard(path)
    problems = []
    loaded, written = save_reload.rules(board), project_rules(os.path.join(folder, name + ".kicad_pro"))
    for rule, value in written.items():
        if abs(loaded[rule] - value) > 1:
            problems.append(f"{rule}: the project says {value} nm, the board loads {loaded[rule]} nm")
    print(f"{path}: rules as the project has them: {not problems}")
    check_library(folder, name, board, problems)
    for p in problems:
        print("  DIFFERENCE: " + p)
    if problems:
        sys.exit(1)
    sys.argv = [sys.argv[0], path, work]
    save_reload.main()


if __name__ == "__main__":
    main()
