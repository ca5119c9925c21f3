#include "boardkit/format/parked_body.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "boardkit/format/failure.h"
#include "boardkit/format/scratch_file.h"

namespace boardkit {

namespace {

constexpr std::size_t kHugePage = 2 << 20;
static_assert(ParkedBody::kHeldBody <= kHugePage);

// The room of the held bytes, aligned to a huge page. For an input that
// will fill it (a plot or drill file of half a megabyte or more) the
// system is asked to give it as one huge page at the first write, in place
// of some 400 pages each taken when first written and given back one by
// one at the end: a tenth of the run of a 100,000-hole drill file.
char* held_room(const std::string& input) {
    void* room = std::aligned_alloc(kHugePage, kHugePage);
    if (!room) throw std::bad_alloc();
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size >= static_cast<off_t>(ParkedBody::kHeldBody / 3))
        ::madvise(room, kHugePage, MADV_HUGEPAGE);  // a hint: without it, the pages are small
    return static_cast<char*>(room);
}

}  // namespace

ParkedBody::ParkedBody(const std::string& scratch_folder, const std::string& input)
    : scratch_folder_(scratch_folder), input_(input), bytes_(held_room(input)) {}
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
    if (parked_ > kLongestBody)
        throw Failure(input_ + ": the output's body would be longer than " + std::to_string(kLongestBody) +
                      " bytes (256 MiB), the most boardkit holds of one input");
    if (!scratch_) scratch_ = ScratchFile::create(scratch_folder_);
    if (!scratch_) throw Failure(std::string("cannot make a scratch file: ") + std::strerror(errno));
    scratch_->writer().write(bytes_.get(), held_);
    scratch_->writer().flush();
    if (scratch_->writer().lost_data())
        throw Failure(std::string("cannot write the scratch file: ") + std::strerror(scratch_->writer().write_error()));
    held_ = 0;
}

void ParkedBody::copy_to(ByteWriter& out) {
    if (!scratch_) {
        out.write(bytes_.get(), held_);
        return;
    }
    park();  // then the bytes held are the buffer that reads the file back
    ByteReader* in = scratch_->read_back();
    if (!in) {
        const int why = scratch_->writer().write_error();
        throw Failure(std::string("cannot write the scratch file: ") + std::strerror(why != 0 ? why : errno));
    }
    const long long length = in->length();
    if (length < 0) throw Failure(std::string("cannot read the scratch file back: ") + std::strerror(errno));
    for (long long left = length; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<long long>(left, kHeldBody));
        if (!in->read(bytes_.get(), n))
            throw Failure(std::string("cannot read the scratch file back: ") +
                          (in->lost_data() ? std::strerror(errno) : "it is shorter than was written"));
        out.write(bytes_.get(), n);
        left -= static_cast<long long>(n);
    }
}

}  // namespace boardkit
