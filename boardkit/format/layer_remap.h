// A copy of a board in which every free text and every track point is moved
// to another layer by one rule applied to its layer byte (`text_layer`,
// `ltc`). Module blocks, edges and every other byte are carried through
// unchanged; the header keeps its layer count unless the program sets one.
// The layer swap and the board flatten are this walk with their own rule.
#pragma once

#include <cstdint>
#include <optional>

#include "boardkit/format/section_walk.h"

namespace boardkit {

// Maps a layer byte to the byte it becomes.
using LayerRule = std::uint8_t (*)(std::uint8_t layer_byte);

// A bad header, a bad module mark and a corrupt board all stop the copy;
// the program ends on any non-zero result.
inline constexpr WalkRules kLayerRemapRules{kNotABoard, 1, 1};

class LayerRemap : public SectionWalk {
public:
    // `layer_top`: the header's number of layers - 1 in the output, when the
    // rule changes how many layers the board has.
    LayerRemap(ByteReader& in, ByteWriter& output, LayerRule rule, std::optional<std::uint8_t> layer_top = {})
        : SectionWalk(in, output, kLayerRemapRules), rule_(rule), layer_top_(layer_top) {}

private:
    void on_header(BoardHeader& header) override {
        if (layer_top_) header.set_layer_top(*layer_top_);
    }
    void on_text(TextRecord& text, std::uint8_t*) override { text.set_text_layer(rule_(text.text_layer())); }
    bool on_track(TrackRecord& track) override {
        track.set_ltc(rule_(track.ltc()));
        return true;
    }

    LayerRule rule_;
    std::optional<std::uint8_t> layer_top_;
};

}  // namespace boardkit
