// A Gerber job file (.gbrjob): the JSON that tells a board house's form
// what the set is: the software that wrote it, the board's size, its
// copper layers and each file with its function and polarity.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "boardkit/format/file_stream.h"

namespace boardkit {

struct JobFile {
    std::string path;      // the file's name beside the job file
    std::string function;  // its X2 file function: "Copper,L1,Top"
    std::string polarity;  // "Positive" or "Negative"
};

struct JobBoardSize {
    long x = 0, y = 0;  // mils
};

void write_gerber_job(std::string_view project, const std::optional<JobBoardSize>& size, int copper_layers,
                      const std::vector<JobFile>& files, ByteWriter& out);

// `text` as a JSON string, quotes included; control bytes and bytes from
// 0x80 up as \u00XX escapes, so that any file name makes valid JSON.
std::string json_quoted(std::string_view text);

}  // namespace boardkit
