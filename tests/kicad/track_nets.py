"""The net KiCad gives each track as it loads a board.

    /usr/bin/python3 track_nets.py BOARD.kicad_pcb

Prints one line a track or via, in the file's order: its start and end in
mm on the sheet, and the name of its net after loading.
"""

import sys

import pcbnew


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    board = pcbnew.LoadBoard(sys.argv[1])
    for t in board.GetTracks():
        s, e = t.GetStart(), t.GetEnd()
        print(f"{s.x / 1e6:g},{s.y / 1e6:g} {e.x / 1e6:g},{e.y / 1e6:g} {t.GetNetname()}")


if __name__ == "__main__":
    main()
