// The body of an output whose heading is known only when the whole input
// has been read (the apertures a plot selects, the tools a drill file
// uses). Its last kHeldBody bytes stay in memory, what came before them
// waits in a scratch file beside the output (so it fills only the disk the
// output will), in the temporary folder when the output is standard output
// or its folder takes no new file: a body of a few holes or flashes never
// touches a file, and a plot of any length takes the same memory. A body
// longer than kLongestBody fails the run: an endless input cannot fill the disk.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "boardkit/format/file_stream.h"

namespace boardkit {

class ScratchFile;

class ParkedBody {
public:
    static constexpr std::size_t kHeldBody = 3 << 19;  // 1.5 MiB: the holes of a 100,000-hole drill file
    static constexpr long long kLongestBody = 256LL << 20;  // 256 MiB: 20 million flashes
    // `scratch_folder` takes the scratch file ("": the temporary folder),
    // `input` is the file the body comes from.
    ParkedBody(const std::string& scratch_folder, const std::string& input);
    ~ParkedBody();
    ParkedBody(const ParkedBody&) = delete;
    ParkedBody& operator=(const ParkedBody&) = delete;

    // Room for n bytes (a line, far less than kHeldBody) at the body's end;
    // wrote() tells where the bytes put there end. A scratch file that
    // cannot be made or read back throws Failure.
    char* room(std::size_t n) {
        if (n > kHeldBody - held_) park();
        return bytes_.get() + held_;
    }
    void wrote(const char* end) { held_ = static_cast<std::size_t>(end - bytes_.get()); }
    void write(std::string_view s);
    // Writes the whole body to `out`.
    void copy_to(ByteWriter& out);

private:
    void park();  // the bytes held go to the scratch file
    std::string scratch_folder_, input_;
    struct FreeBytes {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, FreeBytes> bytes_;
    std::size_t held_ = 0;
    long long parked_ = 0;
    std::unique_ptr<ScratchFile> scratch_;
};

}  // namespace boardkit
