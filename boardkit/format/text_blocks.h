// The text of an export (a picture, a KiCad board, a JSON text, a Gerber
// plot) formed in a buffer of its own and handed to the output in blocks of
// four of the output's buffers, which the output writes without a copy:
// such a text is millions of short pieces, so each piece is a bounds check
// and a copy, and a text of megabytes goes to its file in writes of 256 KB,
// each of which costs the system less a byte than four of 64 KB.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "boardkit/format/file_stream.h"

namespace boardkit {

class TextBlocks {
public:
    static constexpr std::size_t kBlock = 4 * kStreamBufferSize;
    // The longest piece that is always copied into the buffer; a longer
    // text goes to the output as it stands.
    static constexpr std::size_t kRoom = 1 << 12;

    explicit TextBlocks(ByteWriter& out)
        : out_(out), buffer_(new char[kBlock + kRoom]), end_(buffer_.get() + kBlock + kRoom) {}
    ~TextBlocks() { flush(); }
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    // Room for n bytes (n up to kBlock) at the end of the text; wrote()
    // tells where the bytes put there end.
    char* room(std::size_t n) {
        if (n > static_cast<std::size_t>(end_ - next_)) drain();
        return next_;
    }
    void wrote(char* end) { next_ = end; }

    void text(std::string_view s) {
        if (s.size() > kRoom) {
            flush();
            out_.write(s.data(), s.size());
            return;
        }
        char* at = room(s.size());
        if (!s.empty()) std::memcpy(at, s.data(), s.size());  // an empty view may have no data
        next_ = at + s.size();
    }
    // A literal: its length is known here, so the copy is a few moves.
    template <std::size_t N>
    void text(const char (&s)[N]) {
        static_assert(N - 1 <= kBlock);
        char* at = room(N - 1);
        std::memcpy(at, s, N - 1);
        next_ = at + N - 1;
    }
    void put(char c) { *room(1) = c, ++next_; }

    // Everything so far to the output.
    void flush() {
        out_.write(buffer_.get(), static_cast<std::size_t>(next_ - buffer_.get()));
        next_ = buffer_.get();
    }

private:
    // Room for a piece of up to kBlock bytes: a whole block goes to the
    // output when there is one, else everything gathered. Out of line: it
    // runs once a block, the pieces millions of times.
    [[gnu::noinline]] void drain() {
        const std::size_t used = static_cast<std::size_t>(next_ - buffer_.get());
        if (used < kBlock) return flush();
        out_.write(buffer_.get(), kBlock);
        std::memmove(buffer_.get(), buffer_.get() + kBlock, used - kBlock);
        next_ = buffer_.get() + (used - kBlock);
    }

    ByteWriter& out_;
    std::unique_ptr<char[]> buffer_;
    char* const end_;
    char* next_ = buffer_.get();
};

}  // namespace boardkit
