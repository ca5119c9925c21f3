// A zip archive of files, through libzip: the upload form of a board house
// takes a fabrication set as one file. Kept out of the board library, so
// that only the boardkit command links libzip.
#pragma once

#include <string>
#include <vector>

namespace boardkit {

// Packs `files` (paths) into the archive at `zip_path` under their own
// names, without folders, each entry dated 1 January 1980 so that the same
// set makes the same archive. The archive is written beside its name and
// takes its place only when complete. False with `error` set on a failure.
bool write_zip_archive(const std::string& zip_path, const std::vector<std::string>& files, std::string& error);

}  // namespace boardkit
