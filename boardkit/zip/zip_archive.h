// A zip archive of files, through libzip: the upload form of a board house
// takes a fabrication set as one file. Kept out of the board library, so
// that only the boardkit command links libzip.
#pragma once

#include <string>
#include <vector>

#include "boardkit/format/diagnostics.h"

namespace boardkit {

// Packs `files` (paths) into an archive in memory under their own names,
// without folders, each entry dated 1 January 1980 so that the same set
// makes the same archive; the caller writes `archive` where it goes, by the
// output rules (libzip's own file and rename would go around them).
// Answers the archive or the error.
Expected<std::string> make_zip_archive(const std::vector<std::string>& files);

}  // namespace boardkit
