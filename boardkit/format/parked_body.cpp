/*
 * Gathers a body in one block of memory, spills the block to a scratch file when more bytes need
 * its room, and plays everything back in order. copy_to comes last, because it parks the tail and
 * reuses the block for reading.
 */
#include "boardkit/format/parked_body.h"

#include <algorithm>
#include <cstring>

#include "boardkit/format/failure.h"
#include "boardkit/format/scratch_file.h"

namespace boardkit {

ParkedBody::ParkedBody(const std::string& scratch_folder, const std::string& input)
    : scratch_folder_(scratch_folder), input_(input), bytes_(new char[kHeldBody]) {}
// Defined here because destroying scratch_ needs the complete ScratchFile type.
ParkedBody::~ParkedBody() = default;

// A full block is parked only when more bytes follow, so a body of exactly kHeldBody bytes stays
// in memory.
void ParkedBody::write(std::string_view s) {
    while (!s.empty()) {
        if (held_ == kHeldBody) park();
        const std::size_t n = std::min(s.size(), kHeldBody - held_);
        std::memcpy(bytes_.get() + held_, s.data(), n);
        held_ += n;
        s.remove_prefix(n);
    }
}

void ParkedBody::park() {
    parked_ += static_cast<long long>(held_);
    // Checked before the block is written, so the excess never reaches the scratch file.
    if (parked_ > kLongestBody)
        throw Failure(input_ + ": the output's body would be longer than " + std::to_string(kLongestBody) +
                      " bytes (256 MiB), the most boardkit holds of one input");
    if (!scratch_) scratch_ = ScratchFile::create(scratch_folder_);
    if (!scratch_) throw Failure("cannot make a scratch file");
    scratch_->writer().write(bytes_.get(), held_);
    if (scratch_->writer().lost_data()) throw Failure("cannot write the scratch file");
    held_ = 0;
}

void ParkedBody::copy_to(ByteWriter& out) {
    if (!scratch_) {
        out.write(bytes_.get(), held_);
        return;
    }
    park();  // then the bytes held are the buffer that reads the file back
    ByteReader* in = scratch_->read_back();
    const long long length = in ? in->length() : -1;
    if (length < 0) throw Failure("cannot read the scratch file back");
    // The last read is cut to what is left: 4 MiB comes back as 1.5, 1.5 and 1 MiB.
    for (long long left = length; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<long long>(left, kHeldBody));
        if (!in->read(bytes_.get(), n)) throw Failure("cannot read the scratch file back");
        out.write(bytes_.get(), n);
        left -= static_cast<long long>(n);
    }
}

}  // namespace boardkit
