/*
 * Streams a board from input to output in file order: header, modules, texts, edges, tracks. Each
 * step reads a record, hands its image to a virtual change point and writes what comes back, so a
 * program sees the data before it reaches the output. The steps share the input position and the
 * section ends taken from the header, so read_header() must come first and the sections must
 * follow in order. A non-zero result ends run() at once.
 */
#include "boardkit/format/section_walk.h"

#include <cstring>

namespace boardkit {

namespace {
// The module section holds at most 65,535 words, so no block is longer.
constexpr std::uint32_t kMaxBlock = 2u * 65535u;
}  // namespace

SectionWalk::SectionWalk(ByteReader& in, ByteWriter& output, WalkRules rules)
    : in_(in), output_(output), rules_(rules), block_(new std::uint8_t[kMaxBlock]) {}

SectionWalk::~SectionWalk() = default;

const char* SectionWalk::error_text() const {
    switch (error_) {
        case WalkError::none: break;
        case WalkError::not_a_board: return rules_.bad_header;
        case WalkError::not_a_module: return kNotAModule;
        case WalkError::corrupt: return kCorrupt;
    }
    return "";
}

// Sets the error and gives the result together, so a caller can write return corrupt() and
// error_text() will agree with it.
int SectionWalk::corrupt() {
    error_ = WalkError::corrupt;
    return kCorruptResult;
}

int SectionWalk::run() {
    if (int r = read_header()) return r;
    write_header();
    if (int r = walk_modules()) return r;
    if (int r = walk_texts()) return r;
    if (int r = walk_edges()) return r;
    if (int r = walk_tracks()) return r;
    return on_end();
}

int SectionWalk::read_header() {
    // A file shorter than a header is not a board either.
    if (!in_.read(header_.data(), header_.size) || !header_.is_board()) {
        error_ = WalkError::not_a_board;
        return rules_.bad_header_result;
    }
    // Taken before on_header() can change the header: the ends describe the input, whatever counts
    // are written to the output.
    ends_ = header_.section_ends();
    return on_header_read(header_);
}

void SectionWalk::write_header() {
    on_header(header_);
    output_.write(header_.data(), header_.size);
}

int SectionWalk::walk_modules() {
    if (int r = on_section(Section::modules)) return r;
    while (in_.position() < ends_.modules) {
        if (int r = walk_module()) return r;
    }
    return on_section_end(Section::modules);
}

// One module block: the header is checked by its mark, then the block its
// counts announce must fit the module section; it is read whole, its change
// points run in file order, and it is written whole.
int SectionWalk::walk_module() {
    const std::uint32_t start = in_.position();
    ModuleHeader module;
    if (!in_.read(module.data(), module.size)) return corrupt();
    if (!module.is_module()) {
        error_ = WalkError::not_a_module;
        return rules_.bad_module_result;
    }
    // Copied before on_module() may change the header, so the block is still taken apart by the
    // counts it was read with.
    const BlockCounts counts = module.counts();
    // Bytes of the records after the module header: 4 outlines, 2 names and 14 pads make 24 + 48 +
    // 336 = 408.
    const std::uint32_t body = 6u * counts.outlines + 24u * counts.names + 24u * counts.pads;
    // The first test keeps the read inside block_, the second keeps the module inside its section,
    // so the loop in walk_modules() cannot step over the section's end.
    if (body > kMaxBlock || start + module.size + body > ends_.modules) return corrupt();
    std::uint8_t* at = block_.get();
    if (!in_.read(at, body)) return corrupt();

    record_position_ = start;
    on_module(module, counts);
    // The whole block has been read, so in_.position() is already past it; the position of each
    // record is counted along by hand for record_position() and net_id_at().
    std::uint32_t position = start + static_cast<std::uint32_t>(module.size);
    OutlineRecord outline;
    for (std::uint16_t i = 0; i < counts.outlines; ++i, at += outline.size, position += outline.size) {
        std::memcpy(outline.data(), at, outline.size);
        record_position_ = position;
        on_outline(outline);
        // The change point worked on a copy; its bytes go back into the block, which is written in
        // one piece below.
        std::memcpy(at, outline.data(), outline.size);
    }
    NameRecord name;
    for (std::uint16_t i = 0; i < counts.names; ++i, at += name.size, position += name.size) {
        std::memcpy(name.data(), at, name.size);
        record_position_ = position;
        on_name(name, i + 1, module);
        std::memcpy(at, name.data(), name.size);
    }
    PadRecord pad;
    for (std::uint16_t i = 0; i < counts.pads; ++i, at += pad.size, position += pad.size) {
        std::memcpy(pad.data(), at, pad.size);
        record_position_ = position;
        // A pad's NetId is derived from where the pad lies in the input, so it does not shift when
        // the output differs in length.
        on_pad(pad, net_id_at(position), module);
        std::memcpy(at, pad.data(), pad.size);
    }
    on_module_end(module);
    // The header waits until the names have run, because on_name() may still change it.
    output_.write(module.data(), module.size);
    output_.write(block_.get(), body);
    return 0;
}

int SectionWalk::walk_texts() {
    if (int r = on_section(Section::texts)) return r;
    TextRecord text;
    std::uint8_t chars[TextRecord::kMaxChars];
    while (in_.position() < ends_.texts) {
        record_position_ = in_.position();
        if (!in_.read(text.data(), text.size)) return corrupt();
        if (record_position_ + text.size + text.length() > ends_.texts) return corrupt();
        if (!in_.read(chars, text.length())) return corrupt();
        on_text(text, chars);
        output_.write(text.data(), text.size);
        // The length is asked again after on_text(), so the characters written follow the record
        // as it was left; a longer text must still fit in chars.
        output_.write(chars, text.length());
    }
    return on_section_end(Section::texts);
}

int SectionWalk::walk_edges() {
    if (int r = on_section(Section::edges)) return r;
    EdgeRecord edge;
    while (in_.position() < ends_.edges) {
        record_position_ = in_.position();
        if (!in_.read(edge.data(), edge.size)) return corrupt();
        on_edge(edge);
        output_.write(edge.data(), edge.size);
    }
    return on_section_end(Section::edges);
}

int SectionWalk::walk_tracks() {
    if (int r = on_section(Section::tracks)) return r;
    TrackRecord track;
    while (in_.position() < ends_.tracks) {
        record_position_ = in_.position();
        if (!in_.read(track.data(), track.size)) return corrupt();
        // A refused track leaves no gap in the output; a program that drops or adds tracks has to
        // correct the header's count, which has already been written.
        if (on_track(track)) output_.write(track.data(), track.size);
    }
    return on_section_end(Section::tracks);
}

// Counts additions, not distinct ids: adding 5 twice gives a count of 2 with 5 as both first and
// second. Zero means no NetId and is ignored.
void NetIdList::add(NetId id) {
    if (id == 0) return;
    if (count_ == 0) first_ = id;
    if (count_ == 1) second_ = id;
    members_.set(id);
    ++count_;
}

// Needed because the header goes out before the tracks, when their final number may not be known.
void patch_track_count(ByteWriter& output, std::uint16_t track_count) {
    output.patch_word(BoardHeader::kTrackCount, track_count);
}

}  // namespace boardkit
