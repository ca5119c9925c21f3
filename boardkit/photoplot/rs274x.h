// An aperture list and an RS-274-D plot (the CAD's mask or copper plot,
// YUNDRA's or BELOTIM's output) folded into one self-contained RS-274-X
// file: format and unit parameters, one aperture definition for each
// aperture the plot selects, then the plot one block a line.
#pragma once

#include <map>
#include <string>

#include "boardkit/format/failure.h"
#include "boardkit/format/parked_body.h"
#include "boardkit/photoplot/aperture_list.h"
#include "boardkit/photoplot/drill_file.h"

namespace boardkit {

// BELOTIM's drill plot: drill tool n is aperture D(200 + n).
inline constexpr unsigned kToolCodeBase = 200;
inline constexpr unsigned kLastPlotTool = kLastApertureCode - kToolCodeBase;

// The apertures a plot selects, each with the line of its first selection.
using ApertureSelections = std::map<unsigned, long>;

// Reads the RS-274-D plot at `path` and writes its blocks to `body`, one a
// line, as the body of the RS-274-X file. The flashes of a drill tool's
// aperture that `list` does not define go to `tools` when it is given.
// Answers the selections, or the error of a plot that cannot be opened,
// read or taken (at the plot's line) or of a body that cannot be parked.
Expected<ApertureSelections> fold_plot_body(const std::string& path, const ApertureList& list, ToolSizes* tools,
                                            ParkedBody& body);

// The head of the RS-274-X file: format and units, the X2 file function
// when `file_function` is not empty, then the definition of each selected
// aperture, which `list` must define.
std::string rs274x_head(const std::string& file_function, const ApertureSelections& selected,
                        const ApertureList& list);
inline constexpr char kRs274xEnd[] = "M02*\n";

// Whether `s` may stand as an X2 file function: letters, digits and , . - +.
bool is_file_function(const std::string& s);

}  // namespace boardkit
