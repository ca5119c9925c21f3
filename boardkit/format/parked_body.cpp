#include "boardkit/format/parked_body.h"

#include <algorithm>
#include <cstring>

#include "boardkit/format/failure.h"
#include "boardkit/format/scratch_file.h"

namespace boardkit {

ParkedBody::ParkedBody() : bytes_(new char[kHeldBody]) {}
ParkedBody::~ParkedBody() = default;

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
    if (!scratch_) scratch_ = ScratchFile::create();
    if (!scratch_) throw Failure("cannot make a scratch file");
    scratch_->writer().write(bytes_.get(), held_);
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
    for (long long left = length; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<long long>(left, kHeldBody));
        if (!in->read(bytes_.get(), n)) throw Failure("cannot read the scratch file back");
        out.write(bytes_.get(), n);
        left -= static_cast<long long>(n);
    }
}

}  // namespace boardkit
