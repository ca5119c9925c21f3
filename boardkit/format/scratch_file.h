// An anonymous scratch file for records parked during a walk: it has no name
// in any folder, so two runs never share one, nobody can plant a file in its
// place, a read-only working folder does no harm, and nothing is left behind
// when the run ends, however it ends. Records go through the byte streams,
// never through the C library per record.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "boardkit/format/file_stream.h"

namespace boardkit {

class ScratchFile {
public:
    // In the temporary folder ($TMPDIR, else /tmp); nullptr when no scratch
    // file can be made.
    static std::unique_ptr<ScratchFile> create();
    // In `folder` (the folder of the output it is for), else in the
    // temporary folder; nullptr when none takes one.
    static std::unique_ptr<ScratchFile> create(const std::string& folder);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    ByteWriter& writer() { return *writer_; }
    // Ends the writing and reads the file again from its start; nullptr when
    // a write failed or the file cannot be read again.
    ByteReader* read_back();

private:
    ScratchFile(std::FILE* file, int write_fd);
    std::FILE* file_;  // keeps the nameless file alive until the end
    std::unique_ptr<ByteWriter> writer_;
    std::unique_ptr<ByteReader> reader_;
};

}  // namespace boardkit
