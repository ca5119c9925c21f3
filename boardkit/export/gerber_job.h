// A Gerber job file (.gbrjob): the JSON that tells a board house's form
// what the set is: the software that wrote it and when, the project, the
// board's size, copper layers, thickness, finish and stack-up, and each
// file with its function and polarity.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "boardkit/format/file_stream.h"

namespace boardkit {

struct JobFile {
    std::string path;      // the file's name beside the job file
    std::string function;  // its X2 file function: "Copper,L1,Top"
    std::string polarity;  // "Positive" or "Negative"; empty for a file that is no image
};

struct JobBoardSize {
    long x = 0, y = 0;  // mils
};

struct JobSpecs {
    std::string project;   // the project's name: the set's base name
    std::string guid;      // the project's GUID, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
    std::string revision;
    long created = 0;      // seconds since 1970, UTC
    std::optional<JobBoardSize> size;
    int copper_layers = 2;
    double thickness_mm = 1.6;
    std::string finish;    // the surface finish as the format names it ("None": not said)
    std::vector<JobFile> files;
};

void write_gerber_job(const JobSpecs& job, ByteWriter& out);

// `text` as a JSON string, quotes included; control bytes and bytes from
// 0x80 up as \u00XX escapes, so that any file name makes valid JSON.
std::string json_quoted(std::string_view text);

}  // namespace boardkit
