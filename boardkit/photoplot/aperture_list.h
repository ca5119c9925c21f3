// The aperture list of a photoplot: the sizes behind the plot's D-codes.
//
// Two dialects, told apart line by line, may stand in one list:
// - the list OrCAD/PCB writes while plotting: five header lines, then
//   "size 1, size 2, shape, code" (0.050, 0.080, R, D11), shapes C R O L E;
// - the list TOLUV writes: "code  shape size A [size B] " (D11  Re 0.080
//   0.050 ), shapes Ci Re Ov Li El, size B left out when it equals size A.
// TOLUV's size A is the CAD's size 2, and it is the X size: in the CAD's
// list size 2 is X and size 1 is Y. A line (L) is a round draw aperture of
// size A; an E is the obround A x B, the nearest standard aperture.
#pragma once

#include <map>
#include <string>

#include "boardkit/format/diagnostics.h"
#include "boardkit/photoplot/plot_text.h"

namespace boardkit {

// Aperture codes of a list: D10 (D01 to D03 draw, move and flash) up to a
// bound that holds every mask code (D1nn) and drill tool code (D2nn).
inline constexpr unsigned kFirstApertureCode = 10, kLastApertureCode = 9999;

enum class ApertureShape { round, rectangle, obround };

struct Aperture {
    ApertureShape shape = ApertureShape::round;
    double x = 0, y = 0;  // inches; a round aperture's diameter is x
    long line = 0;        // the line of the definition that counts
    int definitions = 1;  // a code defined again: the later definition wins
};

// By D-code number.
using ApertureList = std::map<unsigned, Aperture>;

// Reads the list at `path`. Answers the error of the first line that is no
// aperture of either dialect (blank lines and the CAD's five header lines
// aside), or of the file when it cannot be read; a code defined more than
// once is warned of to `warn` at its last definition, which counts.
Expected<ApertureList> read_aperture_list(const char* path, const WarningSink& warn);

}  // namespace boardkit
